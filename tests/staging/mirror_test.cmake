# The stage's data mirror over a small tree:
#   cmake -DMIRROR=<mirror_tree.cmake> -DWORK=<scratch folder> -P mirror_test.cmake
# A removed source file (and the folder it emptied) leaves the stage, a file
# a generator wrote there stays, an unchanged tree copies nothing, and a stage
# without its manifest is made anew with the stamps gone.
cmake_minimum_required(VERSION 3.25)
set(src ${WORK}/source)
set(dst ${WORK}/stage/data)
set(manifest ${WORK}/stage/.stamps/data.manifest)
set(stamps ${WORK}/stage/.stamps)
file(REMOVE_RECURSE ${WORK})

function(expect what)
  if(NOT (${ARGN}))
    message(FATAL_ERROR "expected: ${what}")
  endif()
endfunction()

# Runs the mirror; `output` gets what it said.
function(mirror)
  execute_process(COMMAND ${CMAKE_COMMAND} -DSOURCE=${src} -DDEST=${dst} -DMANIFEST=${manifest} -DRESET=${stamps}
    -P ${MIRROR} RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE err)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "the mirror failed: ${out}${err}")
  endif()
  set(output "${out}${err}" PARENT_SCOPE)
endfunction()

file(WRITE ${src}/common/qrdr/a.qrd "a\n")
file(WRITE ${src}/common/qrdr/b.qrd "b\n")
file(WRITE ${src}/c1/qrdr/aipath/ia1/waynet.qrd "w\n")
file(WRITE ${src}/old/only.qrd "o\n")
file(MAKE_DIRECTORY ${src}/empty)
mirror()
expect("every file copied" output MATCHES "4 copied, 0 removed")
expect("the empty folder made" IS_DIRECTORY ${dst}/empty)
foreach(f common/qrdr/a.qrd common/qrdr/b.qrd c1/qrdr/aipath/ia1/waynet.qrd old/only.qrd)
  expect("${f} staged" EXISTS ${dst}/${f})
endforeach()

# What the generators write beside the copies.
file(WRITE ${dst}/common/qrdr/hud.qrd "made\n")
file(WRITE ${dst}/c1/qrdr/aipath/ia1/aiv.qrd "made\n")
file(WRITE ${stamps}/images.stamp "")

mirror()
expect("an unchanged tree copies nothing" NOT output)

file(REMOVE ${src}/common/qrdr/b.qrd ${src}/c1/qrdr/aipath/ia1/waynet.qrd)
file(REMOVE_RECURSE ${src}/old)
file(WRITE ${src}/common/qrdr/a.qrd "a changed\n")
mirror()
expect("the changed file copied, three removed" output MATCHES "1 copied, 3 removed")
expect("the removed file gone" NOT EXISTS ${dst}/common/qrdr/b.qrd)
expect("the folder it emptied gone" NOT EXISTS ${dst}/old)
file(READ ${dst}/common/qrdr/a.qrd a)
expect("the changed file's new text" a STREQUAL "a changed\n")
expect("a generated file stays" EXISTS ${dst}/common/qrdr/hud.qrd)
expect("a folder a generator fills stays" EXISTS ${dst}/c1/qrdr/aipath/ia1/aiv.qrd)
expect("the stamps stay" EXISTS ${stamps}/images.stamp)

# A stage from before the manifest: nothing there can be trusted.
file(REMOVE ${manifest})
mirror()
expect("a stage without its manifest made anew" NOT EXISTS ${dst}/common/qrdr/hud.qrd)
expect("its stamps removed" NOT EXISTS ${stamps}/images.stamp)
expect("the source staged again" EXISTS ${dst}/common/qrdr/a.qrd)
expect("the manifest written again" EXISTS ${manifest})

execute_process(COMMAND ${CMAKE_COMMAND} -DSOURCE=${WORK}/missing -DDEST=${dst} -DMANIFEST=${manifest} -P ${MIRROR}
  RESULT_VARIABLE status OUTPUT_QUIET ERROR_VARIABLE err)
expect("a missing source fails" NOT status EQUAL 0)
# CMake wraps long messages.
string(REGEX REPLACE "[ \n]+" " " err "${err}")
expect("and says why" err MATCHES "is not a folder")
expect("leaving the stage alone" EXISTS ${dst}/common/qrdr/a.qrd)
file(REMOVE_RECURSE ${WORK})
