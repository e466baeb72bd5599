# The tool test runs the image tool.
if(TARGET qimgtool)
  add_dependencies(${target} qimgtool)
endif()
