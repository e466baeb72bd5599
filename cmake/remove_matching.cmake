# Removes the files of a folder that match a pattern, before a generator
# writes their set again (a file it no longer makes must not stay behind):
#   cmake -DFOLDER=<folder> -DPATTERN=<glob below it> [-DKEEP_FROM=<folder>] -P remove_matching.cmake
# A file that KEEP_FROM holds at the same place below it stays (the mirror
# copied it from the source).
cmake_minimum_required(VERSION 3.25)
if(NOT DEFINED FOLDER OR NOT DEFINED PATTERN)
  message(FATAL_ERROR "remove_matching: -DFOLDER=... and -DPATTERN=... are needed")
endif()
file(GLOB doomed LIST_DIRECTORIES false RELATIVE "${FOLDER}" "${FOLDER}/${PATTERN}")
foreach(f ${doomed})
  if(NOT DEFINED KEEP_FROM OR NOT EXISTS "${KEEP_FROM}/${f}")
    file(REMOVE "${FOLDER}/${f}")
  endif()
endforeach()
