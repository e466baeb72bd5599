# The game's code and the generated walker the frame's tests drive.
target_link_libraries(${target} PRIVATE trov3game trovgenlib gaitgenlib)
if(TARGET qnodelib)
  add_dependencies(${target} qnodelib)
endif()
