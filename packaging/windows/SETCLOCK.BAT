@ECHO OFF
REM SETCLOCK.BAT: sets the clock of the TNC. Run it in the folder that holds
REM TNC.INI (the first run makes that file). morvik writes MORVIK.BAT;
REM morvik-send, when it stands beside this file, sends its DAY line on
REM time; without it MORVIK.BAT itself is run.
IF EXIST MORVIK.BAT DEL MORVIK.BAT
"%~dp0morvik.exe"
IF ERRORLEVEL 1 GOTO END
REM A declined setup writes no MORVIK.BAT: nothing is sent.
IF NOT EXIST MORVIK.BAT GOTO END
IF EXIST "%~dp0morvik-send.exe" GOTO SEND
CALL MORVIK.BAT
GOTO END
:SEND
"%~dp0morvik-send.exe"
:END
