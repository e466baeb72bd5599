# The test runs the tool.
add_dependencies(${target} hudgen)
