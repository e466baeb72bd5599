# The checker runs as its own program.
add_dependencies(${target} aicheck)
