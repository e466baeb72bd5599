# The game's code and the generated walker the remote Trovs are made of.
target_link_libraries(${target} PRIVATE trov3game trovgenlib gaitgenlib)
if(TARGET qnodelib)
  add_dependencies(${target} qnodelib)
endif()
# The walkers' skins come from the staged skin archive.
add_dependencies(${target} stage)
target_compile_definitions(${target} PRIVATE TROV_SKINS_DIR="${CMAKE_BINARY_DIR}/stage/game/qbd")
# The golden image of a scripted stream from a remote player.
target_compile_definitions(${target} PRIVATE MP_REMOTE_GOLDEN_DIR="${CMAKE_CURRENT_LIST_DIR}/golden")
