# The game's code.
target_link_libraries(${target} PRIVATE trov3game)
# The terrain run and its golden image use the shared reference scene.
if(TARGET refscene)
  target_link_libraries(${target} PRIVATE refscene)
  target_compile_definitions(${target} PRIVATE TROV_VEHICLE_GOLDEN_DIR="${CMAKE_CURRENT_LIST_DIR}/golden")
endif()
