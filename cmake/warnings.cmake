# The warnings every target of the project is compiled with. Each target
# links them PRIVATE, so that they reach no other target through its link;
# tobrevin_check_warnings makes sure that none was left out.
add_library(tobrevin_warnings INTERFACE)
if(MSVC)
  target_compile_options(tobrevin_warnings INTERFACE /W4)
else()
  target_compile_options(tobrevin_warnings INTERFACE -Wall -Wextra -Wpedantic)
endif()

# Sets RESULT to whether a target that links LIBRARY is compiled with the
# warnings: LIBRARY is tobrevin_warnings, or an interface library (a bundle
# of settings) that carries it.
function(tobrevin_carries_warnings library result)
  set(carries FALSE)
  if(library STREQUAL "tobrevin_warnings")
    set(carries TRUE)
  elseif(TARGET ${library})
    get_target_property(type ${library} TYPE)
    if(type STREQUAL "INTERFACE_LIBRARY")
      get_target_property(linked ${library} INTERFACE_LINK_LIBRARIES)
      foreach(item IN LISTS linked)
        tobrevin_carries_warnings("${item}" carries)
        if(carries)
          break()
        endif()
      endforeach()
    endif()
  endif()
  set(${result} ${carries} PARENT_SCOPE)
endfunction()

# Fails the configuration unless every target compiled from the project's
# sources, in DIRECTORY and below, links the warnings, and links them
# PRIVATE (an interface library passes them on by design).
function(tobrevin_check_warnings directory)
  get_property(targets DIRECTORY ${directory} PROPERTY BUILDSYSTEM_TARGETS)
  foreach(target IN LISTS targets)
    get_target_property(type ${target} TYPE)
    if(NOT type MATCHES "^(EXECUTABLE|STATIC_LIBRARY|SHARED_LIBRARY|MODULE_LIBRARY|OBJECT_LIBRARY)$")
      continue()
    endif()
    get_target_property(linked ${target} LINK_LIBRARIES)
    set(warned FALSE)
    foreach(library IN LISTS linked)
      tobrevin_carries_warnings("${library}" warned)
      if(warned)
        break()
      endif()
    endforeach()
    if(NOT warned)
      message(FATAL_ERROR "${target} (${directory}) is compiled without the warnings: "
                          "target_link_libraries(${target} PRIVATE tobrevin_warnings)")
    endif()
    get_target_property(passed_on ${target} INTERFACE_LINK_LIBRARIES)
    if("tobrevin_warnings" IN_LIST passed_on)
      message(FATAL_ERROR "${target} (${directory}) passes the warnings on to what links it: "
                          "link tobrevin_warnings PRIVATE")
    endif()
  endforeach()
  get_property(folders DIRECTORY ${directory} PROPERTY SUBDIRECTORIES)
  foreach(folder IN LISTS folders)
    cmake_path(IS_PREFIX PROJECT_SOURCE_DIR "${folder}" NORMALIZE inside)
    if(inside)
      tobrevin_check_warnings(${folder})
    endif()
  endforeach()
endfunction()
