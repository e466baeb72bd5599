# The game's code.
target_link_libraries(${target} PRIVATE trov3game)
# The library test writes its vehicle library with the node-library writer.
if(TARGET qnodelib)
  add_dependencies(${target} qnodelib)
endif()
# The motion and type-data tests make their scripts with the gait generator's library.
target_link_libraries(${target} PRIVATE gaitgenlib)
# The type data's effect tests make their animation file with the animation writer's code.
target_link_libraries(${target} PRIVATE qanimtext)
