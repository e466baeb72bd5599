# The game's code and the generated walker the frame's tests drive.
target_link_libraries(${target} PRIVATE trov3game trovgenlib gaitgenlib)
if(TARGET qnodelib)
  add_dependencies(${target} qnodelib)
endif()
# The golden image of the headless battle.
target_compile_definitions(${target} PRIVATE TROV_FRAME_GOLDEN_DIR="${CMAKE_CURRENT_LIST_DIR}/golden")
