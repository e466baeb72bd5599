# The net writer runs as its own program.
add_dependencies(${target} ainetwrite)
