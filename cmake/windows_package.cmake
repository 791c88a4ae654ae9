# The Windows zip (cpack): kithost.exe with the four DLLs beside it, where it looks for its
# plug-ins. The runtimes are linked in, so nothing else is needed on the machine.
install(TARGETS hostkit tweakdock meshgate polymark RUNTIME DESTINATION . COMPONENT kit
        LIBRARY DESTINATION . COMPONENT kit)
if(TARGET kithost)
  install(TARGETS kithost RUNTIME DESTINATION . COMPONENT kit)
endif()
# What a user unpacking it reads first: what each file is, the licence, and the notices of
# the runtimes linked into every binary (GCC's and mingw-w64's).
install(FILES ${PROJECT_SOURCE_DIR}/cmake/windows-README.txt DESTINATION . RENAME README.txt COMPONENT kit)
install(FILES ${PROJECT_SOURCE_DIR}/LICENSE DESTINATION . RENAME LICENSE.txt COMPONENT kit)
install(FILES /usr/share/doc/gcc-mingw-w64-base/copyright DESTINATION notices RENAME gcc-runtime.txt COMPONENT kit)
install(FILES /usr/share/doc/mingw-w64-common/copyright DESTINATION notices RENAME mingw-w64-runtime.txt
        COMPONENT kit)
# The binaries go stripped.
set(CPACK_STRIP_FILES ON)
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
