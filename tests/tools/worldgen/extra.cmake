# The test runs the world maker and loads its database through the engine's
# interpreter and scene-archive reader.
# The battle maps' scripts read the field base's model that trovgen makes.
add_dependencies(${target} worldgen trovgen)
target_link_libraries(${target} PRIVATE worldshape)
# The map test reads the map descriptions with the game's reader.
target_link_libraries(${target} PRIVATE trov3game)
