# Compiles the page with Emscripten: finds em++ on the PATH, or takes
# Emscripten's own setting EMSCRIPTEN_ROOT_PATH for its folder, and hands
# over to the toolchain file that Emscripten keeps in that folder.
if(NOT EMSCRIPTEN_ROOT_PATH)
  find_program(TOBREVIN_EMXX em++)
  if(NOT TOBREVIN_EMXX)
    message(FATAL_ERROR "Emscripten's em++ is not installed. On Debian: apt-get install "
                        "emscripten (or give -DEMSCRIPTEN_ROOT_PATH=<Emscripten's folder>)")
  endif()
  # Debian's em++ is a link to a wrapper in Emscripten's folder.
  file(REAL_PATH ${TOBREVIN_EMXX} emxx)
  get_filename_component(EMSCRIPTEN_ROOT_PATH ${emxx} DIRECTORY)
endif()
include(${EMSCRIPTEN_ROOT_PATH}/cmake/Modules/Platform/Emscripten.cmake)
