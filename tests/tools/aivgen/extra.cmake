# The test runs the record maker and the net writer, and reads what they
# write with the game's own record, net and vehicle type readers.
add_dependencies(${target} aivgen ainetwrite)
target_link_libraries(${target} PRIVATE trov3game battlelayout)
