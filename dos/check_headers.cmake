# Fails unless every header the DOS objects were compiled with is the
# project's own or one of the compiler's freestanding headers: no C library
# and no C++ library header. Runs each DOS object's own compile command
# again, from the build's compile_commands.json (which the Makefile and
# Ninja generators both write), with -M, so that the compiler lists every
# header it reads instead of compiling.
# Usage: cmake -DCOMMANDS=<the build's compile_commands.json>
#        -DSOURCE=<project folder> -DCOMPILER_INCLUDE=<the compiler's own
#        include folder> -P check_headers.cmake
# The DOS objects are those of the targets named tobrevin_dos_objects*.
file(READ "${COMMANDS}" entries)
string(JSON count LENGTH "${entries}")
set(checked 0)
if(count GREATER 0)
  math(EXPR last "${count} - 1")
  foreach(i RANGE ${last})
    string(JSON command GET "${entries}" ${i} command)
    string(JSON directory GET "${entries}" ${i} directory)
    string(JSON source GET "${entries}" ${i} file)
    # The command without its output (-o and the object), since -M writes
    # the list to standard output.
    separate_arguments(words UNIX_COMMAND "${command}")
    set(arguments "")
    set(object "")
    set(after_o FALSE)
    foreach(word IN LISTS words)
      if(after_o)
        set(object "${word}")
        set(after_o FALSE)
      elseif(word STREQUAL "-o")
        set(after_o TRUE)
      else()
        list(APPEND arguments "${word}")
      endif()
    endforeach()
    if(NOT object MATCHES "(^|/)tobrevin_dos_objects[^/]*\\.dir/")
      continue()
    endif()
    execute_process(COMMAND ${arguments} -M WORKING_DIRECTORY "${directory}"
                    OUTPUT_VARIABLE text ERROR_VARIABLE errors RESULT_VARIABLE status)
    if(NOT status EQUAL 0)
      message(FATAL_ERROR "${source}: the compiler could not list its headers:\n${errors}")
    endif()
    string(REGEX REPLACE "\\\\\n" " " text "${text}")
    string(REGEX MATCHALL "[^ \t\n]+" paths "${text}")
    foreach(path IN LISTS paths)
      if(path MATCHES ":$")
        continue()
      endif()
      get_filename_component(path "${path}" ABSOLUTE BASE_DIR "${directory}")
      if(NOT (path MATCHES "^${SOURCE}/" OR path MATCHES "^${COMPILER_INCLUDE}/"))
        message(FATAL_ERROR "${source}: the DOS build saw ${path}")
      endif()
    endforeach()
    math(EXPR checked "${checked} + 1")
  endforeach()
endif()
if(checked EQUAL 0)
  message(FATAL_ERROR "no DOS object in ${COMMANDS}")
endif()
message(STATUS "${checked} objects, each built from the project's and the compiler's own headers")
