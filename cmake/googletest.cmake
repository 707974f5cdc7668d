# GoogleTest for the builds with tests: the installed
# libgtest-dev when there is one, otherwise built here from the sources
# Debian's googletest package keeps in /usr/src/googletest. Either way,
# GTest::gtest_main is what the test programs link, through
# tobrevin_add_gtest_program below. The top folder includes this once.
find_package(GTest QUIET)
if(NOT GTest_FOUND)
  set(TOBREVIN_GOOGLETEST_SOURCES /usr/src/googletest CACHE PATH
      "GoogleTest's sources, built when no installed GoogleTest is found")
  if(NOT EXISTS ${TOBREVIN_GOOGLETEST_SOURCES}/CMakeLists.txt)
    message(FATAL_ERROR "GoogleTest is missing: apt-get install libgtest-dev "
                        "(or configure with -DTOBREVIN_BUILD_TESTS=OFF for the programs alone)")
  endif()
  message(STATUS "GoogleTest: built from ${TOBREVIN_GOOGLETEST_SOURCES}")
  set(BUILD_GMOCK OFF CACHE BOOL "" FORCE)
  set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
  add_subdirectory(${TOBREVIN_GOOGLETEST_SOURCES} ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL)
endif()
include(GoogleTest)

# tobrevin_add_gtest_program(TARGET SOURCE... [LIBRARIES LIBRARY...]
#                            [LABELS LABEL...] [ENVIRONMENT NAME=VALUE...]
#                            [PROPERTIES NAME VALUE...] [ONE_TEST NAME])
# Every GoogleTest program of the project, unit and end-to-end alike: the
# program TARGET, built from SOURCE with LIBRARIES and GoogleTest's main.
# Each of its tests becomes a ctest test with the labels LABELS (unit when
# none are given), the environment ENVIRONMENT and the other test
# properties PROPERTIES; with ONE_TEST, the whole program is the one ctest
# test NAME instead, for tests that share one costly session.
function(tobrevin_add_gtest_program target)
  cmake_parse_arguments(PARSE_ARGV 1 arg "" "ONE_TEST" "LIBRARIES;LABELS;ENVIRONMENT;PROPERTIES")
  if(NOT arg_LABELS)
    set(arg_LABELS unit)
  endif()
  add_executable(${target} ${arg_UNPARSED_ARGUMENTS})
  target_link_libraries(${target} PRIVATE ${arg_LIBRARIES} GTest::gtest_main)

  # The properties as written in a CMake file, each value in brackets so
  # that lists, spaces and escaped semicolons come through as they are.
  set(properties "LABELS [==[${arg_LABELS}]==]")
  if(arg_ENVIRONMENT)
    string(APPEND properties " ENVIRONMENT [==[${arg_ENVIRONMENT}]==]")
  endif()
  list(LENGTH arg_PROPERTIES count)
  if(count GREATER 0)
    math(EXPR last "${count} - 1")
    foreach(name_index RANGE 0 ${last} 2)
      math(EXPR value_index "${name_index} + 1")
      list(GET arg_PROPERTIES ${name_index} name)
      list(GET arg_PROPERTIES ${value_index} value)
      string(APPEND properties " ${name} [==[${value}]==]")
    endforeach()
  endif()

  if(arg_ONE_TEST)
    add_test(NAME ${arg_ONE_TEST} COMMAND ${target})
    cmake_language(EVAL CODE "set_tests_properties(${arg_ONE_TEST} PROPERTIES ${properties})")
    return()
  endif()
  # Set once the tests are known: a list given to the discovery itself
  # loses all but its first item.
  gtest_discover_tests(${target})
  set(settings ${CMAKE_CURRENT_BINARY_DIR}/${target}_settings.cmake)
  file(GENERATE OUTPUT ${settings} CONTENT
    "set_tests_properties(\${${target}_TESTS} PROPERTIES ${properties})\n")
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES ${settings})
endfunction()
