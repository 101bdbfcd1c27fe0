# POSIX: bin/morvik (and bin/morvik-send where it is built), their manual
# pages, and the documents in share/doc/morvik; debian/ packages them.
# Windows: `cpack -G ZIP` makes morvik-<version>-win64.zip with morvik.exe,
# morvik-send.exe, SETCLOCK.BAT and the documents as CR LF text.
include(GNUInstallDirs)

set(MORVIK_PROGRAMS morvik)
if(TARGET morvik-send)
  list(APPEND MORVIK_PROGRAMS morvik-send)
endif()
set(MORVIK_MANUAL_PAGES ${MORVIK_PROGRAMS})

# The manual pages, build/docs/<program>.1, with the version filled in.
set(VERSION ${MORVIK_VERSION_TEXT})
foreach(page ${MORVIK_MANUAL_PAGES})
  configure_file(${CMAKE_SOURCE_DIR}/docs/${page}.1.in ${CMAKE_BINARY_DIR}/docs/${page}.1 @ONLY)
endforeach()

# TNC.DOC, the manual the settings file refers to: the manual page as plain
# text (no overstriking, no hyphenation, lines of at most 78 columns) with
# CR LF line ends, readable on DOS and Windows as well.
find_program(MORVIK_GROFF groff)
set(MORVIK_TEXT_DOCUMENTS)
if(WIN32)
  # Windows has a TNC.DOC of its own, below.
elseif(MORVIK_GROFF)
  add_custom_command(
    OUTPUT ${CMAKE_BINARY_DIR}/TNC.DOC
    COMMAND ${MORVIK_GROFF} -man -Tascii -P-cbou -rHY=0 -rLL=78n
            ${CMAKE_BINARY_DIR}/docs/morvik.1 > ${CMAKE_BINARY_DIR}/TNC.DOC.lf
    COMMAND ${CMAKE_COMMAND} -DIN=${CMAKE_BINARY_DIR}/TNC.DOC.lf -DOUT=${CMAKE_BINARY_DIR}/TNC.DOC
            -P ${CMAKE_SOURCE_DIR}/cmake/crlf_text.cmake
    DEPENDS ${CMAKE_BINARY_DIR}/docs/morvik.1 ${CMAKE_SOURCE_DIR}/cmake/crlf_text.cmake
    VERBATIM)
  list(APPEND MORVIK_TEXT_DOCUMENTS ${CMAKE_BINARY_DIR}/TNC.DOC)
  if(MORVIK_TESTS AND CMAKE_HOST_UNIX)
    # Every line ends in CR LF, holds at most 80 columns of printable
    # characters and no overstriking or escape sequence.
    add_test(NAME TncDoc.PlainTextWithCrLfAtMost80Columns
      COMMAND sh -c "LC_ALL=C awk 'BEGIN { RS = \"\\n\" } !/\\r$/ || length($0) > 81 || /[^ -~\\r]/ { print FILENAME \": line \" NR \": \" $0; bad = 1 } END { exit bad || NR < 50 }' \"$1\"" sh
              ${CMAKE_BINARY_DIR}/TNC.DOC)
  endif()
else()
  message(WARNING "groff not found (Debian: groff-base): TNC.DOC is not made and not installed")
endif()

if(WIN32)
  # The archive is written for Windows users: README.TXT, TNC.DOC (the
  # manual of both programs, without man or stty) and SETCLOCK.BAT from
  # packaging/windows/, with the version filled in, and LICENSE.TXT; all
  # CR LF text, checked by .ci/windows.sh.
  # Where README.TXT sends problems: the maintainer, as --help names him.
  if(MORVIK_MAINTAINER)
    set(MAINTAINER ${MORVIK_MAINTAINER})
  else()
    set(MAINTAINER "whoever supplied this archive")
  endif()
  foreach(document packaging/windows/README.TXT:README.TXT packaging/windows/TNC.DOC:TNC.DOC
                   packaging/windows/SETCLOCK.BAT:SETCLOCK.BAT LICENSE:LICENSE.TXT)
    string(REPLACE ":" ";" names ${document})
    list(GET names 0 source)
    list(GET names 1 target)
    set(VERSION ${MORVIK_VERSION_TEXT})
    configure_file(${CMAKE_SOURCE_DIR}/${source} ${CMAKE_BINARY_DIR}/windows/${target}.lf @ONLY)
    add_custom_command(
      OUTPUT ${CMAKE_BINARY_DIR}/${target}
      COMMAND ${CMAKE_COMMAND} -DIN=${CMAKE_BINARY_DIR}/windows/${target}.lf
              -DOUT=${CMAKE_BINARY_DIR}/${target} -P ${CMAKE_SOURCE_DIR}/cmake/crlf_text.cmake
      DEPENDS ${CMAKE_BINARY_DIR}/windows/${target}.lf ${CMAKE_SOURCE_DIR}/cmake/crlf_text.cmake
      VERBATIM)
    list(APPEND MORVIK_TEXT_DOCUMENTS ${CMAKE_BINARY_DIR}/${target})
  endforeach()
  add_custom_target(text_documents ALL DEPENDS ${MORVIK_TEXT_DOCUMENTS})

  install(TARGETS ${MORVIK_PROGRAMS} RUNTIME DESTINATION .)
  install(FILES ${MORVIK_TEXT_DOCUMENTS} DESTINATION .)

  set(CPACK_GENERATOR ZIP)
  set(CPACK_PACKAGE_FILE_NAME "morvik-${MORVIK_VERSION_TEXT}-win64")
  set(CPACK_INCLUDE_TOPLEVEL_DIRECTORY OFF)
else()
  install(TARGETS ${MORVIK_PROGRAMS} RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
  set(manual_pages_gz)
  foreach(page ${MORVIK_MANUAL_PAGES})
    add_custom_command(
      OUTPUT ${CMAKE_BINARY_DIR}/${page}.1.gz
      COMMAND gzip -9 -n -c ${CMAKE_BINARY_DIR}/docs/${page}.1 > ${CMAKE_BINARY_DIR}/${page}.1.gz
      DEPENDS ${CMAKE_BINARY_DIR}/docs/${page}.1
      VERBATIM)
    list(APPEND manual_pages_gz ${CMAKE_BINARY_DIR}/${page}.1.gz)
  endforeach()
  install(FILES ${manual_pages_gz} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)

  # The Debian changelog's latest entry names the version being built.
  file(STRINGS ${CMAKE_SOURCE_DIR}/debian/changelog changelog_head LIMIT_COUNT 1)
  if(NOT changelog_head MATCHES "^morvik \\(${MORVIK_VERSION_TEXT}-[0-9]+\\) ")
    message(FATAL_ERROR "debian/changelog starts with \"${changelog_head}\": "
                        "add an entry for version ${MORVIK_VERSION_TEXT}-1 at its top")
  endif()
  configure_file(debian/copyright ${CMAKE_BINARY_DIR}/copyright COPYONLY)
  add_custom_command(
    OUTPUT ${CMAKE_BINARY_DIR}/changelog.gz
    COMMAND gzip -9 -n -c ${CMAKE_SOURCE_DIR}/debian/changelog > ${CMAKE_BINARY_DIR}/changelog.gz
    DEPENDS ${CMAKE_SOURCE_DIR}/debian/changelog
    VERBATIM)
  add_custom_target(documents ALL DEPENDS ${manual_pages_gz} ${CMAKE_BINARY_DIR}/changelog.gz
                                          ${MORVIK_TEXT_DOCUMENTS})
  install(FILES ${CMAKE_SOURCE_DIR}/README.md ${MORVIK_TEXT_DOCUMENTS} ${CMAKE_BINARY_DIR}/copyright
                ${CMAKE_BINARY_DIR}/changelog.gz
          DESTINATION ${CMAKE_INSTALL_DOCDIR})
  # Stripped as Debian strips: without the compilers' version notes either.
  foreach(program ${MORVIK_PROGRAMS})
    install(CODE "
      if(CMAKE_INSTALL_DO_STRIP)
        execute_process(COMMAND \"${CMAKE_STRIP}\" --remove-section=.comment --remove-section=.note
                        \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}/${program}\"
                        COMMAND_ERROR_IS_FATAL ANY)
      endif()")
  endforeach()

  # The bash completion, under each program's name, where bash-completion
  # looks for the installation prefix.
  find_package(PkgConfig QUIET)
  set(completions_dir ${CMAKE_INSTALL_DATADIR}/bash-completion/completions)
  if(PKG_CONFIG_FOUND)
    execute_process(COMMAND ${PKG_CONFIG_EXECUTABLE} --define-variable=prefix=${CMAKE_INSTALL_PREFIX}
                            --define-variable=datadir=${CMAKE_INSTALL_FULL_DATADIR}
                            --variable=completionsdir bash-completion
                    OUTPUT_VARIABLE found_dir OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
    if(found_dir)
      set(completions_dir ${found_dir})
    endif()
  endif()
  if(MORVIK_BASH_COMPLETION_DIR)  # the caller's choice
    set(completions_dir ${MORVIK_BASH_COMPLETION_DIR})
  endif()
  foreach(program ${MORVIK_PROGRAMS})
    install(FILES packaging/morvik.bash-completion DESTINATION ${completions_dir}
            RENAME ${program})
  endforeach()

  # The service that sets the TNC's clock at boot and daily (installed
  # disabled), its timer and the defaults file that names the device. Under
  # /usr the units go where the system's own are, elsewhere under the prefix
  # (systemd reads /usr/local/lib/systemd/system too).
  if(TARGET morvik-send)
    set(unit_dir ${CMAKE_INSTALL_PREFIX}/lib/systemd/system)
    if(CMAKE_INSTALL_PREFIX STREQUAL "/usr" AND PKG_CONFIG_FOUND)
      execute_process(COMMAND ${PKG_CONFIG_EXECUTABLE} --variable=systemdsystemunitdir systemd
                      OUTPUT_VARIABLE found_dir OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
      if(found_dir)
        set(unit_dir ${found_dir})
      endif()
    endif()
    if(MORVIK_SYSTEMD_UNIT_DIR)  # the caller's choice
      set(unit_dir ${MORVIK_SYSTEMD_UNIT_DIR})
    endif()
    set(MORVIK_BINDIR ${CMAKE_INSTALL_FULL_BINDIR})
    set(MORVIK_LIBEXECDIR ${CMAKE_INSTALL_FULL_LIBEXECDIR}/morvik)
    set(MORVIK_DEFAULTS_FILE ${CMAKE_INSTALL_FULL_SYSCONFDIR}/default/morvik)
    set(MORVIK_SETTINGS_FILE ${CMAKE_INSTALL_FULL_SYSCONFDIR}/morvik/TNC.INI)
    configure_file(packaging/morvik-send.service.in ${CMAKE_BINARY_DIR}/morvik-send.service @ONLY)
    install(FILES ${CMAKE_BINARY_DIR}/morvik-send.service packaging/morvik-send.timer
            DESTINATION ${unit_dir})
    install(PROGRAMS packaging/retry-note DESTINATION ${MORVIK_LIBEXECDIR})
    install(FILES packaging/morvik.default DESTINATION ${CMAKE_INSTALL_FULL_SYSCONFDIR}/default
            RENAME morvik)
    # The same units for the tests, running the programs of the build.
    set(MORVIK_BINDIR ${CMAKE_BINARY_DIR})
    set(MORVIK_LIBEXECDIR ${CMAKE_SOURCE_DIR}/packaging)
    configure_file(packaging/morvik-send.service.in ${CMAKE_BINARY_DIR}/units-of-build/morvik-send.service
                   @ONLY)
    configure_file(packaging/morvik-send.timer ${CMAKE_BINARY_DIR}/units-of-build/morvik-send.timer
                   COPYONLY)
  endif()
endif()

if(WIN32)
  set(CPACK_PACKAGE_NAME morvik)
  set(CPACK_PACKAGE_VERSION ${MORVIK_VERSION_TEXT})
  set(CPACK_RESOURCE_FILE_LICENSE ${CMAKE_SOURCE_DIR}/LICENSE)
  set(CPACK_STRIP_FILES ON)
  include(CPack)
endif()
