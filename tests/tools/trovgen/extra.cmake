# The test runs the tool and builds the walker with its library.
add_dependencies(${target} trovgen)
target_link_libraries(${target} PRIVATE trovgenlib)
