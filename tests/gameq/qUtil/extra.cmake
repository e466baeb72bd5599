# The message texts test loads the built library; the tool tests run the tools.
foreach(dep trov3Msg qbdtool qrdrc qimgtool mksettings)
  if(TARGET ${dep})
    add_dependencies(${target} ${dep})
  endif()
endforeach()
