# Run by cpack before it packs: a Debian package built without the tools
# that find its shared library dependencies would have none at all.
cmake_policy(SET CMP0109 NEW)
if(CPACK_GENERATOR STREQUAL "DEB")
  foreach(tool dpkg-shlibdeps:dpkg-dev file:file)
    string(REPLACE ":" ";" tool ${tool})
    list(GET tool 0 program)
    list(GET tool 1 package)
    find_program(found_${program} ${program})
    if(NOT found_${program})
      message(FATAL_ERROR "${program} not found: the package's dependencies cannot be worked out. "
                          "Install it (Debian: apt-get install ${package}) and run cpack again.")
    endif()
  endforeach()
endif()
