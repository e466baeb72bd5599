# The archive tool, which its test runs.
add_dependencies(${target} qbdtool)
