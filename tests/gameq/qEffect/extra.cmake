# The animation files of the tests are made with the animation writer's code,
# and the writer's own test runs it.
foreach(lib qanimtext toolkit)
  if(TARGET ${lib})
    target_link_libraries(${target} PRIVATE ${lib})
  endif()
endforeach()
if(TARGET qanimtool)
  add_dependencies(${target} qanimtool)
endif()
