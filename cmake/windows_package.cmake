# The Windows zip (cpack): kithost.exe with the four DLLs beside it, where it looks for its
# plug-ins. The runtimes are linked in, so nothing else is needed on the machine.
install(TARGETS hostkit tweakdock meshgate polymark RUNTIME DESTINATION . LIBRARY DESTINATION .)
if(TARGET kithost)
  install(TARGETS kithost RUNTIME DESTINATION .)
endif()
set(CPACK_GENERATOR ZIP)
set(CPACK_PACKAGE_NAME kit)
set(CPACK_PACKAGE_VERSION 1.0)
set(CPACK_SYSTEM_NAME windows-${CMAKE_SYSTEM_PROCESSOR})
set(CPACK_INCLUDE_TOPLEVEL_DIRECTORY ON)
include(CPack)
