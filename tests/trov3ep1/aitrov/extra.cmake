# The game's code and the generated walker the Trov is made of.
target_link_libraries(${target} PRIVATE trov3game trovgenlib gaitgenlib)
if(TARGET qnodelib)
  add_dependencies(${target} qnodelib)
endif()
# The walkers' skins come from the staged skin archive.
add_dependencies(${target} stage)
target_compile_definitions(${target} PRIVATE TROV_SKINS_DIR="${CMAKE_BINARY_DIR}/stage/game/qbd")
target_include_directories(${target} PRIVATE ${CMAKE_CURRENT_LIST_DIR}/../trovbody)
