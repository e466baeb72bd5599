# Removes the files of a folder that match a pattern, before a generator
# writes their set again (a file it no longer makes must not stay behind):
#   cmake -DFOLDER=<folder> -DPATTERN=<glob below it> -P remove_matching.cmake
cmake_minimum_required(VERSION 3.25)
if(NOT DEFINED FOLDER OR NOT DEFINED PATTERN)
  message(FATAL_ERROR "remove_matching: -DFOLDER=... and -DPATTERN=... are needed")
endif()
file(GLOB doomed LIST_DIRECTORIES false "${FOLDER}/${PATTERN}")
if(doomed)
  file(REMOVE ${doomed})
endif()
