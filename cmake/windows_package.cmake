# The Windows zip (cpack): kithost.exe with the four DLLs beside it, where it looks for its
# plug-ins. The runtimes are linked in, so nothing else is needed on the machine.
install(TARGETS hostkit tweakdock meshgate polymark RUNTIME DESTINATION . COMPONENT kit
        LIBRARY DESTINATION . COMPONENT kit)
if(TARGET kithost)
  install(TARGETS kithost RUNTIME DESTINATION . COMPONENT kit)
endif()
# Only those: the game's library (tweaklink) installs for game builds, not into the zip.
set(CPACK_ARCHIVE_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_ALL kit)
set(CPACK_COMPONENTS_GROUPING ALL_COMPONENTS_IN_ONE)
set(CPACK_GENERATOR ZIP)
set(CPACK_PACKAGE_NAME kit)
set(CPACK_PACKAGE_VERSION 1.0)
set(CPACK_SYSTEM_NAME windows-${CMAKE_SYSTEM_PROCESSOR})
set(CPACK_INCLUDE_TOPLEVEL_DIRECTORY ON)
set(CPACK_COMPONENT_INCLUDE_TOPLEVEL_DIRECTORY ON)
include(CPack)
