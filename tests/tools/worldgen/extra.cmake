# The test runs the world maker and loads its database through the engine's
# interpreter and scene-archive reader.
add_dependencies(${target} worldgen)
target_link_libraries(${target} PRIVATE worldshape)
# The map test reads the map descriptions with the game's reader.
target_link_libraries(${target} PRIVATE trov3game)
