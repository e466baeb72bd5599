# The game's code and the generated walker the frame's tests drive.
target_link_libraries(${target} PRIVATE trov3game trovgenlib gaitgenlib)
if(TARGET qnodelib)
  add_dependencies(${target} qnodelib)
endif()
# The walkers' skins come from the staged skin archive.
add_dependencies(${target} stage)
target_compile_definitions(${target} PRIVATE TROV_SKINS_DIR="${CMAKE_BINARY_DIR}/stage/game/qbd")
# The nuke is known by the message library's text.
add_dependencies(${target} trov3Msg)
# The golden image of the headless battle.
target_compile_definitions(${target} PRIVATE TROV_FRAME_GOLDEN_DIR="${CMAKE_CURRENT_LIST_DIR}/golden")
