# The test runs the tool and measures the same faces with the platform's text.
add_dependencies(${target} qfontstrip)
