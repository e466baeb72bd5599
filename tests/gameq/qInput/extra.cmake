# The key-name tests read the built message library.
if(TARGET trov3Msg)
  add_dependencies(${target} trov3Msg)
endif()
