# Fails unless every header the DOS objects were compiled with is the
# project's own or one of the compiler's freestanding headers: no C library
# and no C++ library header. Reads the compiler's dependency files.
# Usage: cmake -DOBJECTS=<the dos folder's CMakeFiles> -DSOURCE=<project folder>
#        -DCOMPILER_INCLUDE=<the compiler's own include folder> -P check_headers.cmake
# The DOS objects are those of the targets named tobrevin_dos_objects*; the
# dependency files are the Makefile generator's.
file(GLOB_RECURSE depfiles "${OBJECTS}/tobrevin_dos_objects*.dir/*.d")
if(NOT depfiles)
  message(FATAL_ERROR "no dependency files under ${OBJECTS}")
endif()
foreach(depfile IN LISTS depfiles)
  file(READ "${depfile}" text)
  string(REGEX REPLACE "\\\\\n" " " text "${text}")
  string(REGEX MATCHALL "[^ \t\n]+" words "${text}")
  foreach(path IN LISTS words)
    if(path MATCHES ":$" OR NOT path MATCHES "^/")
      continue()
    endif()
    if(NOT (path MATCHES "^${SOURCE}/" OR path MATCHES "^${COMPILER_INCLUDE}/"))
      message(FATAL_ERROR "${depfile}: the DOS build saw ${path}")
    endif()
  endforeach()
endforeach()
list(LENGTH depfiles count)
message(STATUS "${count} objects, each built from the project's and the compiler's own headers")
