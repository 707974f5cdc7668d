# tobrevin_headers(TARGET SCOPE): TARGET (SCOPE PRIVATE), or TARGET and what
# links it (PUBLIC or INTERFACE), include the headers of the folder this is
# called from, and only those, as "<folder>/<name>.h": the include folder is
# include/<folder> in the build folder, which holds nothing but a link named
# <folder> to that source folder. The repository itself is on no include
# path, so a header of another folder is seen only through a target of
# that folder's.
function(tobrevin_headers target scope)
  get_filename_component(folder ${CMAKE_CURRENT_SOURCE_DIR} NAME)
  set(root ${CMAKE_BINARY_DIR}/include/${folder})
  if(NOT IS_SYMLINK ${root}/${folder})
    file(MAKE_DIRECTORY ${root})
    file(CREATE_LINK ${CMAKE_CURRENT_SOURCE_DIR} ${root}/${folder} SYMBOLIC)
  endif()
  target_include_directories(${target} ${scope} ${root})
endfunction()
