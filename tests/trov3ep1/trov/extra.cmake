# The game's code.
target_link_libraries(${target} PRIVATE trov3game)
# The library test writes its vehicle library with the node-library writer.
if(TARGET qnodelib)
  add_dependencies(${target} qnodelib)
endif()
