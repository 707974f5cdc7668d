# GoogleTest for every build that has GoogleTest suites (this host's, and
# the DOS build's tests of its layer on this system): the installed
# libgtest-dev when there is one, otherwise built here from the sources
# Debian's googletest package keeps in /usr/src/googletest. Either way,
# GTest::gtest_main is what the test programs link, and
# gtest_discover_tests is at hand. The top folder includes this once.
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

# tobrevin_add_unit_tests(TARGET SOURCE... LIBRARIES LIBRARY... [LABELS
# LABEL...]): the GoogleTest suites of one folder, in the sources beside
# its code, as the program TARGET with GoogleTest's main; each of its tests
# is a ctest test with the labels LABELS, or unit when none are given.
function(tobrevin_add_unit_tests target)
  cmake_parse_arguments(PARSE_ARGV 1 arg "" "" "LIBRARIES;LABELS")
  if(NOT arg_LABELS)
    set(arg_LABELS unit)
  endif()
  add_executable(${target} ${arg_UNPARSED_ARGUMENTS})
  target_link_libraries(${target} PRIVATE ${arg_LIBRARIES} tobrevin_warnings GTest::gtest_main)
  gtest_discover_tests(${target})
  # The labels, set once the tests are known: a list given to the discovery
  # itself loses all but its first label.
  set(settings ${CMAKE_CURRENT_BINARY_DIR}/${target}_labels.cmake)
  file(GENERATE OUTPUT ${settings} CONTENT
    "set_tests_properties(\${${target}_TESTS} PROPERTIES LABELS \"${arg_LABELS}\")\n")
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES ${settings})
endfunction()
