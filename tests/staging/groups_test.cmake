# The generator groups in a small project built again and again:
#   cmake -DGROUPS=<trov_gen_group.cmake> -DWORK=<scratch folder> -DGENERATOR=<cmake generator>
#         -P groups_test.cmake
# Each build must run exactly the groups whose input changed: nothing when
# nothing did, the group naming a changed file and those after it, the group
# whose recipe changed, the group with a missing output, and the last group
# for any data file changed, added or removed.
cmake_minimum_required(VERSION 3.25)
set(src ${WORK}/source)
set(bin ${WORK}/build)
set(log ${bin}/ran.txt)
file(REMOVE_RECURSE ${WORK})

file(WRITE ${src}/data/a.txt "a\n")
file(WRITE ${src}/data/b.txt "b\n")
file(WRITE ${src}/data/c.txt "c\n")
file(WRITE ${src}/word.cmake "set(word first)\n")
# Every group notes its name in the run log.
file(WRITE ${src}/note.cmake "file(APPEND \${LOG} \"\${NAME}\\n\")\n")
file(WRITE ${src}/CMakeLists.txt "cmake_minimum_required(VERSION 3.25)
project(groups NONE)
set(TROV_STAGE \${CMAKE_BINARY_DIR}/stage)
set(TROV_GEN_STAMPS \${TROV_STAGE}/.stamps)
include(${GROUPS})
include(\${CMAKE_SOURCE_DIR}/word.cmake)
function(note name)
  set(cmds \${cmds} COMMAND \${CMAKE_COMMAND} -DNAME=\${name} -DLOG=${log} -P \${CMAKE_SOURCE_DIR}/note.cmake PARENT_SCOPE)
endfunction()
set(cmds COMMAND \${CMAKE_COMMAND} -E copy \${CMAKE_SOURCE_DIR}/data/a.txt \${TROV_STAGE}/one.txt)
note(one)
trov_gen_group(NAME one OUTPUTS \${TROV_STAGE}/one.txt)
set(cmds COMMAND \${CMAKE_COMMAND} -E copy \${TROV_STAGE}/data/b.txt \${TROV_STAGE}/two.txt)
note(two)
trov_gen_group(NAME two AFTER one)
set(cmds COMMAND \${CMAKE_COMMAND} -E echo \${word} COMMAND \${CMAKE_COMMAND} -E touch \${TROV_STAGE}/three.txt)
note(three)
trov_gen_group(NAME three OUTPUTS \${TROV_STAGE}/three.txt)
note(last)
get_property(groups GLOBAL PROPERTY TROV_GEN_GROUP_NAMES)
trov_gen_group(NAME last ALL_DATA AFTER \${groups})
get_property(stamps GLOBAL PROPERTY TROV_GEN_GROUP_STAMPS)
add_custom_target(stage ALL DEPENDS \${stamps})
")
# The stage's data folder as the mirror leaves it.
file(WRITE ${bin}/stage/data/b.txt "b\n")

function(build expected why)
  file(REMOVE ${log})
  execute_process(COMMAND ${CMAKE_COMMAND} --build ${bin} RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE err)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "${why}: the build failed: ${out}${err}")
  endif()
  set(ran "")
  if(EXISTS ${log})
    file(STRINGS ${log} ran)
  endif()
  list(SORT ran)
  if(NOT "${ran}" STREQUAL "${expected}")
    message(FATAL_ERROR "${why}: ran [${ran}], expected [${expected}]")
  endif()
endfunction()

# The build tool tells files apart by their times: let each change come a
# few of the file system's clock ticks later.
function(later)
  execute_process(COMMAND ${CMAKE_COMMAND} -E sleep 0.05)
endfunction()

execute_process(COMMAND ${CMAKE_COMMAND} -G ${GENERATOR} -S ${src} -B ${bin} RESULT_VARIABLE status
  OUTPUT_QUIET ERROR_VARIABLE err)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "the project does not configure: ${err}")
endif()
build("last;one;three;two" "the first build")
build("" "nothing changed")

later()
file(WRITE ${src}/data/a.txt "a changed\n")
build("last;one;two" "a file one group names")

later()
file(WRITE ${src}/data/b.txt "b changed\n")
build("last;two" "a staged file's source")

later()
file(WRITE ${src}/word.cmake "set(word second)\n")
build("last;three" "a changed recipe")

file(REMOVE ${bin}/stage/one.txt)
build("last;one;two" "a missing output")

later()
file(WRITE ${src}/data/c.txt "c changed\n")
build("last" "a data file no group names")

file(WRITE ${src}/data/d.txt "d\n")
build("last" "a new data file")
file(REMOVE ${src}/data/d.txt)
build("last" "a removed data file")
build("" "nothing changed after all that")
file(REMOVE_RECURSE ${WORK})
