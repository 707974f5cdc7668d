# Builds that give the same bytes anywhere. TOBREVIN_SOURCE_DATE_EPOCH is the
# one time that every archive of the build carries; with
# TOBREVIN_REPRODUCIBLE, no object holds the path of the source or build
# folder either.

# The time of the build's archives: the cache's TOBREVIN_SOURCE_DATE_EPOCH
# when one is given (as the release build gives it to its sub-builds), else
# SOURCE_DATE_EPOCH when it is set, else the last commit's time in a git
# checkout of this source tree, else this release's date, the top entry's
# of packaging/changelog.
set(TOBREVIN_RELEASE_EPOCH 1798113600)
set(TOBREVIN_RELEASE_DATE "Thu, 24 Dec 2026 12:00:00 +0000")
file(STRINGS ${PROJECT_SOURCE_DIR}/packaging/changelog changelog_dates REGEX "^ -- ")
list(GET changelog_dates 0 changelog_date)
string(REGEX REPLACE "^.*>  " "" changelog_date "${changelog_date}")
if(NOT changelog_date STREQUAL TOBREVIN_RELEASE_DATE)
  message(FATAL_ERROR "packaging/changelog's top entry is not dated ${TOBREVIN_RELEASE_DATE}, "
                      "the date of TOBREVIN_RELEASE_EPOCH in cmake/reproducible.cmake")
endif()
# string(TIMESTAMP) writes SOURCE_DATE_EPOCH's time when it is set: the date
# above must be the epoch's.
set(saved_epoch "$ENV{SOURCE_DATE_EPOCH}")
set(ENV{SOURCE_DATE_EPOCH} ${TOBREVIN_RELEASE_EPOCH})
string(TIMESTAMP epoch_date "%a, %d %b %Y %H:%M:%S +0000" UTC)
set(ENV{SOURCE_DATE_EPOCH} "${saved_epoch}")
if(NOT epoch_date STREQUAL TOBREVIN_RELEASE_DATE)
  message(FATAL_ERROR "TOBREVIN_RELEASE_EPOCH is ${epoch_date}, not ${TOBREVIN_RELEASE_DATE}")
endif()

if(DEFINED CACHE{TOBREVIN_SOURCE_DATE_EPOCH})
  set(source_date_epoch "$CACHE{TOBREVIN_SOURCE_DATE_EPOCH}")
elseif(NOT "$ENV{SOURCE_DATE_EPOCH}" STREQUAL "")
  set(source_date_epoch "$ENV{SOURCE_DATE_EPOCH}")
else()
  set(source_date_epoch ${TOBREVIN_RELEASE_EPOCH})
  find_program(TOBREVIN_GIT git)
  if(TOBREVIN_GIT)
    # Only this tree's own history counts, not that of a checkout around it.
    execute_process(COMMAND ${TOBREVIN_GIT} rev-parse --show-toplevel
                    WORKING_DIRECTORY ${PROJECT_SOURCE_DIR}
                    OUTPUT_VARIABLE git_top OUTPUT_STRIP_TRAILING_WHITESPACE
                    RESULT_VARIABLE git_status ERROR_QUIET)
    if(git_status EQUAL 0)
      file(REAL_PATH "${git_top}" git_top)
      file(REAL_PATH "${PROJECT_SOURCE_DIR}" source_top)
    endif()
    if(git_status EQUAL 0 AND git_top STREQUAL source_top)
      execute_process(COMMAND ${TOBREVIN_GIT} log -1 --format=%ct
                      WORKING_DIRECTORY ${PROJECT_SOURCE_DIR}
                      OUTPUT_VARIABLE git_time OUTPUT_STRIP_TRAILING_WHITESPACE
                      RESULT_VARIABLE git_status ERROR_QUIET)
      if(git_status EQUAL 0 AND git_time MATCHES "^[0-9]+$")
        set(source_date_epoch ${git_time})
      endif()
    endif()
  endif()
endif()
if(NOT source_date_epoch MATCHES "^[0-9]+$")
  message(FATAL_ERROR "SOURCE_DATE_EPOCH is not a number of seconds: '${source_date_epoch}'")
endif()
# Found anew at every configure, so that a new commit gives its own time.
set(TOBREVIN_SOURCE_DATE_EPOCH ${source_date_epoch})
message(STATUS "The time of the build's archives (SOURCE_DATE_EPOCH): ${source_date_epoch}")

option(TOBREVIN_REPRODUCIBLE
       "Keep the source and build folders' paths out of every object, for what ships" OFF)
if(TOBREVIN_REPRODUCIBLE)
  add_compile_options(-ffile-prefix-map=${PROJECT_SOURCE_DIR}/=
                      -ffile-prefix-map=${CMAKE_BINARY_DIR}/=)
endif()

# The folders that `cmake --install` makes get these bits whatever the
# umask (packaging/make_release.sh sets them again on what it packs); files
# get theirs from install() itself.
set(CMAKE_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
    OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
