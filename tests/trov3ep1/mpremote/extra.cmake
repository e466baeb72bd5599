# The game's code and the generated walker the remote Trovs are made of.
target_link_libraries(${target} PRIVATE trov3game trovgenlib gaitgenlib)
if(TARGET qnodelib)
  add_dependencies(${target} qnodelib)
endif()
