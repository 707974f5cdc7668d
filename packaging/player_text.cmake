# tobrevin_player_text(TEXT OUTPUT): writes the player's text TEXT
# (windows-zip, windows-kit, dos-zip, dos-kit or linux-kit) to OUTPUT when
# the build is configured, from the players' guide docs/players.md by
# player_text.awk, under the C locale; OUTPUT is rewritten only when its
# bytes change, and a change to the guide or the script configures again.
find_program(TOBREVIN_AWK awk REQUIRED)

function(tobrevin_player_text text output)
  set(guide ${PROJECT_SOURCE_DIR}/docs/players.md)
  set(script ${PROJECT_SOURCE_DIR}/packaging/player_text.awk)
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${guide} ${script})
  get_filename_component(name ${output} NAME)
  set(written ${CMAKE_CURRENT_BINARY_DIR}/player_texts/${text}/${name})
  get_filename_component(folder ${written} DIRECTORY)
  file(MAKE_DIRECTORY ${folder})
  execute_process(
    COMMAND ${CMAKE_COMMAND} -E env LC_ALL=C ${TOBREVIN_AWK} -v text=${text}
            -v version=${PROJECT_VERSION} -v output=${written} -f ${script} ${guide}
    RESULT_VARIABLE status ERROR_VARIABLE errors)
  if(NOT status EQUAL 0)
    file(REMOVE ${written})
    message(FATAL_ERROR "docs/players.md gives no ${text} text:\n${errors}")
  endif()
  configure_file(${written} ${output} COPYONLY)
endfunction()
