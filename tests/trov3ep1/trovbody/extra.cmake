# The game's code, the generated walker and gaits, and the library tool the
# tests turn the walker's scene into a vehicle library with.
target_link_libraries(${target} PRIVATE trov3game trovgenlib gaitgenlib)
if(TARGET qnodelib)
  add_dependencies(${target} qnodelib)
endif()
# The walkers' skins come from the staged skin archive.
add_dependencies(${target} stage)
target_compile_definitions(${target} PRIVATE TROV_SKINS_DIR="${CMAKE_BINARY_DIR}/stage/game/qbd")
# The golden image of a Trov standing on sloped ground.
target_compile_definitions(${target} PRIVATE TROV_BODY_GOLDEN_DIR="${CMAKE_CURRENT_LIST_DIR}/golden")
