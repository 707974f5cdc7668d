# tobrevin_player_text(TEXT OUTPUT): the rule that writes the player's text
# TEXT (windows-zip or dos-zip, the release's zips' texts) to OUTPUT at
# build time, from the players' guide docs/players.md by the text maker
# (texts/, tobrevin_make_text), which tobrevin-kit shares; OUTPUT is
# rewritten only when its bytes change.
function(tobrevin_player_text text output)
  get_filename_component(name ${output} NAME)
  get_filename_component(folder ${output} DIRECTORY)
  file(MAKE_DIRECTORY ${folder})
  add_custom_command(OUTPUT ${output}
    COMMAND tobrevin_make_text ${text} ${PROJECT_VERSION} ${TOBREVIN_GUIDE} ${output}
    DEPENDS tobrevin_make_text ${TOBREVIN_GUIDE}
    COMMENT "Making the ${text} text ${name} from the players' guide" VERBATIM)
endfunction()
