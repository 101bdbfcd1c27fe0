@ECHO OFF
REM SETCLOCK.BAT: sets the clock of the TNC. Run it in the folder that holds
REM TNC.INI (the first run makes that file). morvik writes MORVIK.BAT;
REM morvik-send, when it stands beside this file, sends its DAY line on
REM time, with the arguments given here; without it MORVIK.BAT itself is
REM run. SETCLOCK --help tells more.
SETLOCAL
SET SC_HELP=
SET SC_GIVEN=
SET SC_PAUSE=

REM Started by a double click, cmd's command line names this file with
REM its full path after /c, and the window closes at the end: then the
REM report waits for a key. From a prompt the line is the prompt's own.
SET "SC_LINE=%CMDCMDLINE%"
IF DEFINED SC_LINE SET "SC_LINE=%SC_LINE:"=%"
SET "SC_SELF=%~f0"
IF DEFINED SC_LINE CALL SET "SC_REST=%%SC_LINE:%SC_SELF%=%%"
IF DEFINED SC_LINE IF NOT "%SC_REST%"=="%SC_LINE%" SET SC_PAUSE=1

REM A request for help among the arguments (a slash or a dash and a
REM question mark, or --help): the help, and nothing is run.
REM SHIFT leaves %* as it was.
:ARGUMENT
IF "%~1"=="" GOTO ARGUMENTS_READ
SET SC_GIVEN=1
IF "%~1"=="/?" SET SC_HELP=1
IF "%~1"=="-?" SET SC_HELP=1
IF /I "%~1"=="--help" SET SC_HELP=1
SHIFT
GOTO ARGUMENT
:ARGUMENTS_READ
IF DEFINED SC_HELP GOTO HELP

REM The arguments are morvik-send's: without it they cannot be followed.
IF EXIST "%~dp0morvik-send.exe" GOTO ARGUMENTS_TAKEN
IF NOT DEFINED SC_GIVEN GOTO ARGUMENTS_TAKEN
SET "SC_SAY=SETCLOCK: the arguments are for morvik-send.exe, which is"
SET "SC_SAY=%SC_SAY% not beside SETCLOCK.BAT: put it back from the"
SET "SC_SAY=%SC_SAY% archive, or run SETCLOCK alone; nothing run"
>&2 ECHO %SC_SAY%
SET SC_STATUS=2
GOTO FINISH
:ARGUMENTS_TAKEN

REM The old MORVIK.BAT goes, so that a declined setup leaves none to be
REM sent; a folder of that name is left alone.
IF NOT EXIST MORVIK.BAT\NUL GOTO NO_FOLDER
SET "SC_SAY=SETCLOCK: MORVIK.BAT is a folder, and morvik writes its"
SET "SC_SAY=%SC_SAY% command file under that name: rename or move"
SET "SC_SAY=%SC_SAY% the folder, then run SETCLOCK again; nothing run"
>&2 ECHO %SC_SAY%
SET SC_STATUS=1
GOTO FINISH
:NO_FOLDER
IF EXIST MORVIK.BAT DEL MORVIK.BAT

"%~dp0morvik.exe"
IF ERRORLEVEL 1 GOTO DONE
REM A declined setup writes no MORVIK.BAT: nothing is sent.
IF NOT EXIST MORVIK.BAT GOTO DONE
IF EXIST "%~dp0morvik-send.exe" GOTO SEND
CALL MORVIK.BAT
GOTO DONE
:SEND
"%~dp0morvik-send.exe" %*
:DONE
SET SC_STATUS=%ERRORLEVEL%

:FINISH
IF DEFINED SC_PAUSE PAUSE
EXIT /B %SC_STATUS%

:HELP
ECHO Usage: SETCLOCK [PORT] [OPTION...]
ECHO.
ECHO Sets the clock of the TNC. Run it in the folder of TNC.INI: it deletes an
ECHO old MORVIK.BAT, runs morvik.exe, which writes a new one from TNC.INI
ECHO (and asks for the settings when there is no TNC.INI), then
ECHO morvik-send.exe, which sends the TNC its DAY line at the second the
ECHO stamp names. Without morvik-send.exe it runs MORVIK.BAT, which sends
ECHO at once, and takes no arguments.
ECHO.
ECHO   SETCLOCK              the port of TNC.INI, or MORVIK_COMn when set
ECHO   SETCLOCK COM7         the TNC on COM7 (any port, also above COM4)
ECHO   SETCLOCK --verify     then read the TNC's clock back
ECHO   SETCLOCK --dry-run    say what would be sent; send nothing
ECHO.
ECHO Started by a double click, it waits for a key before its window closes.
ECHO The exit status is morvik's when it failed, else morvik-send's.
IF NOT EXIST "%~dp0morvik-send.exe" GOTO :EOF
ECHO.
ECHO PORT and the options are morvik-send's:
ECHO.
"%~dp0morvik-send.exe" --help
