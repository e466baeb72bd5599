# The game's code and the generated walker the Trov's messages are read from.
target_link_libraries(${target} PRIVATE trov3game trovgenlib gaitgenlib)
if(TARGET qnodelib)
  add_dependencies(${target} qnodelib)
endif()
# The walkers' skin archives are drawn by texgen from the chassis listing.
add_dependencies(${target} texgen)
# The chat window's prompts come from the message library.
if(TARGET trov3Msg)
  add_dependencies(${target} trov3Msg)
endif()
