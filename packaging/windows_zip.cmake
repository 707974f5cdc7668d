# tobrevin_windows_zip(ZIP WINDOWS_BUILD [DEPENDS...]): the rule that writes
# ZIP, the one Windows zip there is: the .exe of every program, from the
# folder WINDOWS_BUILD of a build made by the windows preset, and the
# Windows player's README.txt from the players' guide, in one folder,
# tobrevin-<version>-windows/, written by the kit's zip writer
# (tobrevin_pack) at the build's one time. The release ships it (packaging/)
# and the tests under Wine unpack and run it (tests/): the same bytes for
# the same commit. DEPENDS names what makes the .exe files.
include(${CMAKE_CURRENT_LIST_DIR}/player_text.cmake)

function(tobrevin_windows_zip zip windows_build)
  set(readme ${CMAKE_CURRENT_BINARY_DIR}/windows_zip/README.txt)
  tobrevin_player_text(windows-zip ${readme})
  set(programs "")
  set(entries 644:${readme})
  foreach(program IN LISTS TOBREVIN_PROGRAMS)
    list(APPEND programs ${windows_build}/${program}.exe)
    list(APPEND entries 755:${windows_build}/${program}.exe)
  endforeach()
  get_filename_component(name ${zip} NAME)
  add_custom_command(OUTPUT ${zip}
    COMMAND tobrevin_pack ${zip} ${TOBREVIN_SOURCE_DATE_EPOCH}
            tobrevin-${PROJECT_VERSION}-windows/ ${entries}
    DEPENDS tobrevin_pack ${programs} ${readme} ${ARGN}
    COMMENT "Packing ${name}" VERBATIM)
endfunction()
