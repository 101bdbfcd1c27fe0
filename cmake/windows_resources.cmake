# The version resource and the manifest of each Windows program, made from
# src/version/program_win32.rc.in and program_win32.manifest.in by the
# toolchain's resource compiler (windres). The numbers come from
# MORVIK_VERSION_TEXT: "1.3a" is 1.3.1.0, the letter counted from a = 1.
if(NOT MORVIK_VERSION_TEXT MATCHES "^([0-9]+)\\.([0-9]+)([a-z]?)$")
  message(FATAL_ERROR "MORVIK_VERSION_TEXT \"${MORVIK_VERSION_TEXT}\" is not major.minor with a letter or none")
endif()
set(MORVIK_RC_MAJOR ${CMAKE_MATCH_1})
set(MORVIK_RC_MINOR ${CMAKE_MATCH_2})
set(MORVIK_RC_PATCH 0)
if(CMAKE_MATCH_3)
  string(FIND "abcdefghijklmnopqrstuvwxyz" "${CMAKE_MATCH_3}" letter)
  math(EXPR MORVIK_RC_PATCH "${letter} + 1")
endif()

# morvik_windows_resources(TARGET DESCRIPTION): TARGET.exe gets its resource.
function(morvik_windows_resources target description)
  set(MORVIK_RC_NAME ${target})
  set(MORVIK_RC_FILE ${target}.exe)
  set(MORVIK_RC_DESCRIPTION ${description})
  set(MORVIK_RC_NUMBERS "${MORVIK_RC_MAJOR},${MORVIK_RC_MINOR},${MORVIK_RC_PATCH},0")
  set(MORVIK_RC_DOTTED "${MORVIK_RC_MAJOR}.${MORVIK_RC_MINOR}.${MORVIK_RC_PATCH}.0")
  set(folder ${CMAKE_BINARY_DIR}/resources/${target})
  set(MORVIK_RC_MANIFEST ${folder}/${target}.manifest)
  configure_file(${CMAKE_SOURCE_DIR}/src/version/program_win32.manifest.in ${MORVIK_RC_MANIFEST} @ONLY)
  configure_file(${CMAKE_SOURCE_DIR}/src/version/program_win32.rc.in ${folder}/${target}.rc @ONLY)
  target_sources(${target} PRIVATE ${folder}/${target}.rc)
  set_source_files_properties(${folder}/${target}.rc PROPERTIES OBJECT_DEPENDS ${MORVIK_RC_MANIFEST})
endfunction()
