# The game's code, the generated walker and gaits (through the Trov body
# tests' walker helpers).
target_link_libraries(${target} PRIVATE trov3game trovgenlib gaitgenlib)
if(TARGET qnodelib)
  add_dependencies(${target} qnodelib)
endif()
target_include_directories(${target} PRIVATE ${CMAKE_CURRENT_LIST_DIR}/../trovbody)
# The walkers' skins come from the staged skin archive.
add_dependencies(${target} stage)
target_compile_definitions(${target} PRIVATE TROV_SKINS_DIR="${CMAKE_BINARY_DIR}/stage/game/qbd")
