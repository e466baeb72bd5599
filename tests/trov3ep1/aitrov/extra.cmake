# The game's code and the generated walker the Trov is made of.
target_link_libraries(${target} PRIVATE trov3game trovgenlib gaitgenlib)
if(TARGET qnodelib)
  add_dependencies(${target} qnodelib)
endif()
# The walkers' skin archives are drawn by texgen from the chassis listing.
add_dependencies(${target} texgen)
target_include_directories(${target} PRIVATE ${CMAKE_CURRENT_LIST_DIR}/../trovbody)
