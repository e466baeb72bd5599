# The message texts test loads the built library; the archive tool's test runs the tool.
foreach(dep trov3Msg qbdtool)
  if(TARGET ${dep})
    add_dependencies(${target} ${dep})
  endif()
endforeach()
