# Generated content as build rules: the commands of a recipe collected in the
# list `cmds` become one rule, a "group", that runs again only when something
# it reads changed. Its stamp lives in the stage itself, so a removed stage is
# made again whole.
#
#   trov_gen_group(NAME <name> [DEPENDS <files or targets>...]
#                  [OUTPUTS <files>...] [AFTER <groups>...] [ALL_DATA])
#
# takes the commands gathered in `cmds` since the last group and empties it.
# The group runs again when
#   - its commands or dependencies differ from the last configuration (each
#     group's recipe is recorded in a file the rule depends on),
#   - a tool it runs ($<TARGET_FILE:tool>) was built again,
#   - a file of the source tree named by one of its arguments changed (a
#     folder counts with everything in it; a path into the staged data folder
#     counts as its source under data/), or a file the build makes for the
#     generators that it names (the global property TROV_GEN_MADE_INPUTS),
#   - a file of DEPENDS changed, a file of OUTPUTS is missing, or a group of
#     AFTER ran again (AFTER also orders the groups),
#   - with ALL_DATA, any file under data/ or any tool of TROV_DATA_TOOLS.
# Groups without AFTER between them may run at once: a group makes the
# folders it writes in (those of its OUTPUTS, and the recipes' scratch folder
# `gen` when set, are made for it).
# Expects TROV_STAGE and TROV_GEN_STAMPS (the stamp folder) to be set.

set(TROV_GEN_RECORDS ${CMAKE_CURRENT_BINARY_DIR}/gen_groups)

# The source files a command argument names, for the group's dependencies.
function(_trov_gen_sources arg out)
  set(found)
  # -DNAME=path and name=path both name a path.
  string(REGEX REPLACE "^-D[A-Za-z0-9_]+=" "" path "${arg}")
  string(REGEX REPLACE "^[A-Za-z0-9_.]+=" "" path "${path}")
  string(FIND "${path}/" "${TROV_STAGE}/data/" at)
  if(at EQUAL 0)
    string(LENGTH "${TROV_STAGE}/data" skip)
    string(SUBSTRING "${path}" ${skip} -1 rest)
    set(path "${PROJECT_SOURCE_DIR}/data${rest}")
  endif()
  # Files the build makes for the generators (the chassis listing).
  get_property(made GLOBAL PROPERTY TROV_GEN_MADE_INPUTS)
  if(path IN_LIST made)
    set(${out} "${path}" PARENT_SCOPE)
    return()
  endif()
  # The build folder may lie inside the source tree: what it holds is no source.
  string(FIND "${path}/" "${CMAKE_BINARY_DIR}/" in_build)
  string(FIND "${path}" "${PROJECT_SOURCE_DIR}/" at)
  if(at EQUAL 0 AND NOT in_build EQUAL 0 AND EXISTS "${path}")
    if(IS_DIRECTORY "${path}")
      file(GLOB_RECURSE found CONFIGURE_DEPENDS "${path}/*")
    else()
      set(found "${path}")
    endif()
  endif()
  set(${out} ${found} PARENT_SCOPE)
endfunction()

function(trov_gen_group)
  cmake_parse_arguments(PARSE_ARGV 0 G "ALL_DATA" "NAME" "DEPENDS;OUTPUTS;AFTER")
  if(NOT G_NAME)
    message(FATAL_ERROR "trov_gen_group: a group needs a NAME")
  endif()
  get_property(known GLOBAL PROPERTY TROV_GEN_GROUP_NAMES)
  if(G_NAME IN_LIST known)
    message(FATAL_ERROR "trov_gen_group: a group named ${G_NAME} exists already")
  endif()
  if(NOT cmds)
    return()
  endif()
  set(commands ${cmds})
  set(cmds "" PARENT_SCOPE)

  set(depends ${G_DEPENDS})
  foreach(arg ${commands})
    string(REGEX MATCHALL "\\$<TARGET_FILE:[A-Za-z0-9_]+>" tools "${arg}")
    foreach(t ${tools})
      string(REGEX REPLACE "^\\$<TARGET_FILE:(.*)>$" "\\1" t "${t}")
      list(APPEND depends ${t})
    endforeach()
    if(NOT arg MATCHES "^\\$<")
      _trov_gen_sources("${arg}" files)
      list(APPEND depends ${files})
    endif()
  endforeach()
  if(G_ALL_DATA)
    file(GLOB_RECURSE data_files CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/data/*)
    list(APPEND depends ${data_files} ${TROV_DATA_TOOLS})
  endif()
  foreach(g ${G_AFTER})
    if(NOT g IN_LIST known)
      message(FATAL_ERROR "trov_gen_group(${G_NAME}): AFTER ${g}, which is no group (yet)")
    endif()
    list(APPEND depends ${TROV_GEN_STAMPS}/${g}.stamp)
  endforeach()
  list(REMOVE_DUPLICATES depends)

  # The recipe as configured; rewritten only when it differs, so that a
  # changed command line, or a list of inputs that lost a file (which no
  # build tool sees), runs the group.
  set(record ${TROV_GEN_RECORDS}/${G_NAME}.txt)
  string(REPLACE ";" "\n" text "${commands}\n--\n${depends}\n--\n${G_OUTPUTS}")
  file(WRITE ${record}.new "${text}\n")
  file(COPY_FILE ${record}.new ${record} ONLY_IF_DIFFERENT)
  file(REMOVE ${record}.new)

  # Groups run side by side: each makes the folders of its own outputs.
  set(folders ${gen})
  foreach(o ${G_OUTPUTS})
    get_filename_component(folder ${o} DIRECTORY)
    list(APPEND folders ${folder})
  endforeach()
  set(prepare)
  if(folders)
    list(REMOVE_DUPLICATES folders)
    set(prepare COMMAND ${CMAKE_COMMAND} -E make_directory ${folders})
  endif()

  set(stamp ${TROV_GEN_STAMPS}/${G_NAME}.stamp)
  add_custom_command(OUTPUT ${stamp} ${G_OUTPUTS}
    ${prepare}
    ${commands}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${TROV_GEN_STAMPS}
    COMMAND ${CMAKE_COMMAND} -E touch ${stamp}
    DEPENDS ${record} ${depends}
    COMMENT "Generating ${G_NAME}" VERBATIM)
  set_property(GLOBAL APPEND PROPERTY TROV_GEN_GROUP_NAMES ${G_NAME})
  set_property(GLOBAL APPEND PROPERTY TROV_GEN_GROUP_STAMPS ${stamp})
endfunction()
