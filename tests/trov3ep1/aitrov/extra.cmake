# The game's code and the generated walker the Trov is made of.
target_link_libraries(${target} PRIVATE trov3game trovgenlib gaitgenlib)
if(TARGET qnodelib)
  add_dependencies(${target} qnodelib)
endif()
target_include_directories(${target} PRIVATE ${CMAKE_CURRENT_LIST_DIR}/../trovbody)
