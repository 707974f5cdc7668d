# GoogleTest for every build that has unit tests (tests/, and dos/ for the
# DOS layer's tests on this system): the installed libgtest-dev when there
# is one, otherwise built here from the sources Debian's googletest package
# keeps in /usr/src/googletest. Either way, GTest::gtest_main is what the
# test programs link, and gtest_discover_tests is at hand.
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
