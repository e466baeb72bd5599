add_dependencies(${target} netpeer)
