# Runs the net writer over every net source of a folder:
#   cmake -DWRITER=<ainetwrite> -DFROM=<source folder> -DTO=<net folder> -P write_nets.cmake
# Each net_NN.qrd is read as the game reads it and written in the game's own
# form, as a behaviour program (version 106); any failure stops the build.
file(GLOB sources ${FROM}/net_*.qrd)
if(NOT sources)
  message(FATAL_ERROR "no net sources in ${FROM}")
endif()
foreach(source ${sources})
  get_filename_component(name ${source} NAME)
  execute_process(COMMAND ${WRITER} --version 106 ${source} ${TO}/${name}
    RESULT_VARIABLE status ERROR_VARIABLE errors)
  if(NOT status EQUAL 0 OR errors)
    message(FATAL_ERROR "${name}: ${errors}")
  endif()
endforeach()
