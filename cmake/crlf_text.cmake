# Copies a text file with every line ended in CR LF, as DOS and Windows text
# files are: cmake -DIN=<file> -DOUT=<file> -P crlf_text.cmake
# Blanks at line ends are dropped; the last line gets its line end too.
file(READ "${IN}" text)
string(REPLACE "\r\n" "\n" text "${text}")
string(REGEX REPLACE "[ \t]+\n" "\n" text "${text}")
string(REGEX REPLACE "[ \t]+$" "" text "${text}")
if(NOT text MATCHES "\n$")
  string(APPEND text "\n")
endif()
string(REPLACE "\n" "\r\n" text "${text}")
file(WRITE "${OUT}" "${text}")
