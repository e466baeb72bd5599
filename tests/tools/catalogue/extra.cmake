# The test reads the table with the tool's own reader and the generators'
# listing reader, runs the tool, and compares with the tables the game links.
target_link_libraries(${target} PRIVATE cataloguetable datagen trov3game)
add_dependencies(${target} catalogue)
