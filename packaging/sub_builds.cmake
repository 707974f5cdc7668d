# The programs that another compiler makes, built from this same source
# tree in sub-builds of their own: tobrevin.exe and the companions with
# MinGW-w64, and the plain page with Emscripten. They are the kit's
# templates beside the static Linux tobrevin, TOBREVIN.COM and the players'
# texts, and the release's Windows zip and page. Every sub-build is a
# Release build without tests that builds only what ships, given this
# build's time and reproducibility, in TOBREVIN_SUB_BUILDS/<system>: the
# package and release presets name one folder for both, so that either
# finds the other's sub-builds up to date.
include(ExternalProject)

set(TOBREVIN_SUB_BUILDS ${CMAKE_BINARY_DIR}/sub CACHE PATH
    "Where the Windows and page sub-builds are made (shared by the package and release builds)")
set(TOBREVIN_EMSCRIPTEN_TOOLCHAIN /usr/share/emscripten/cmake/Modules/Platform/Emscripten.cmake
    CACHE FILEPATH "Emscripten's CMake toolchain file, for the page's sub-build")

set(sub_build_arguments
  -DCMAKE_BUILD_TYPE=Release
  -DTOBREVIN_BUILD_TESTS=OFF
  -DTOBREVIN_REPRODUCIBLE=${TOBREVIN_REPRODUCIBLE}
  -DTOBREVIN_SOURCE_DATE_EPOCH=${TOBREVIN_SOURCE_DATE_EPOCH})
# Under make, a sub-build's make shares this build's jobs.
if(CMAKE_GENERATOR MATCHES "Makefiles")
  set(sub_build_tool "$(MAKE)")
  set(sub_build_target "")
else()
  set(sub_build_tool ${CMAKE_COMMAND} --build .)
  set(sub_build_target --target)
endif()

# Windows: every program, stripped, configured by the windows preset itself,
# so that its .exe files are byte for byte those the tests under Wine run.
set(TOBREVIN_WINDOWS_BUILD ${TOBREVIN_SUB_BUILDS}/windows)
set(windows_files "")
foreach(program IN LISTS TOBREVIN_PROGRAMS)
  list(APPEND windows_files ${TOBREVIN_WINDOWS_BUILD}/${program}.exe)
endforeach()
ExternalProject_Add(tobrevin_windows_build
  SOURCE_DIR ${PROJECT_SOURCE_DIR}
  BINARY_DIR ${TOBREVIN_WINDOWS_BUILD}
  CONFIGURE_COMMAND ${CMAKE_COMMAND} -S ${PROJECT_SOURCE_DIR} -B ${TOBREVIN_WINDOWS_BUILD}
                    --preset windows -G ${CMAKE_GENERATOR}
  BUILD_COMMAND ${sub_build_tool} ${sub_build_target} ${TOBREVIN_PROGRAMS}
  BUILD_ALWAYS ON
  BUILD_BYPRODUCTS ${windows_files}
  INSTALL_COMMAND "")

# The plain page alone; its tests belong to the web workflow.
set(TOBREVIN_WEB_BUILD ${TOBREVIN_SUB_BUILDS}/web)
set(TOBREVIN_WEB_PAGE ${TOBREVIN_WEB_BUILD}/tobrevin.html)
ExternalProject_Add(tobrevin_web_build
  SOURCE_DIR ${PROJECT_SOURCE_DIR}
  BINARY_DIR ${TOBREVIN_WEB_BUILD}
  CMAKE_ARGS ${sub_build_arguments} -DCMAKE_TOOLCHAIN_FILE=${TOBREVIN_EMSCRIPTEN_TOOLCHAIN}
  BUILD_COMMAND ${sub_build_tool} ${sub_build_target} tobrevin_page
  BUILD_ALWAYS ON
  BUILD_BYPRODUCTS ${TOBREVIN_WEB_PAGE}
  INSTALL_COMMAND "")
