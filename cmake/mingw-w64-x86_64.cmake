# Cross-compiles the tool as a 64-bit Windows console program with Debian's
# MinGW-w64, linked statically so that tobrevin.exe needs no DLL beside it.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

# Stop at once, naming the package, when the cross compiler is missing.
find_program(TOBREVIN_MINGW_CXX x86_64-w64-mingw32-g++)
if(NOT TOBREVIN_MINGW_CXX)
  message(FATAL_ERROR "The MinGW-w64 cross compiler x86_64-w64-mingw32-g++ is not "
                      "installed. On Debian: apt-get install g++-mingw-w64-x86-64")
endif()
set(CMAKE_C_COMPILER x86_64-w64-mingw32-gcc)
set(CMAKE_CXX_COMPILER ${TOBREVIN_MINGW_CXX})
set(CMAKE_RC_COMPILER x86_64-w64-mingw32-windres)

set(CMAKE_FIND_ROOT_PATH /usr/x86_64-w64-mingw32)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# No link time in the PE header, so that every build gives the same bytes.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static -Wl,--no-insert-timestamp")
