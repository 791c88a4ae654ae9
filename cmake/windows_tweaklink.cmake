# The game's library for Windows games, in a zip of its own (installed from its own folder of
# the build, which the top-level install leaves out): the static library (C++ and C),
# the DLL whose interface is the C one with its import library, the headers, the CMake
# package and the pkg-config file. `cmake --build --preset windows --target tweaklink_zip`
# makes build/windows/tweaklink-1.0.0-windows-<processor>.zip.
set(TWEAKLINK_ZIP_NAME tweaklink-${TWEAKLINK_VERSION}-windows-${CMAKE_SYSTEM_PROCESSOR})
set(TWEAKLINK_ZIP ${CMAKE_BINARY_DIR}/${TWEAKLINK_ZIP_NAME}.zip)
set(stage ${CMAKE_BINARY_DIR}/tweaklink_zip)
add_custom_target(tweaklink_zip
  COMMAND ${CMAKE_COMMAND} -E rm -rf ${stage}
  COMMAND ${CMAKE_COMMAND} --install ${CMAKE_CURRENT_BINARY_DIR} --component tweaklink --prefix ${stage}/${TWEAKLINK_ZIP_NAME}
  COMMAND ${CMAKE_COMMAND} --install ${CMAKE_CURRENT_BINARY_DIR} --component tweaklink-dll
          --prefix ${stage}/${TWEAKLINK_ZIP_NAME}
  COMMAND ${CMAKE_COMMAND} -E chdir ${stage} ${CMAKE_COMMAND} -E tar cf ${TWEAKLINK_ZIP} --format=zip
          ${TWEAKLINK_ZIP_NAME}
  DEPENDS tweaklink tweaklink_dll
  COMMENT "the tweaklink zip"
  VERBATIM)

# Under Wine: a C game on the DLL and a C++ game on the static library, each its own CMake
# project built from the unpacked zip alone.
if(KIT_TESTS)
  enable_testing()  # this folder comes before the top level turns testing on
  add_test(NAME windows_tweaklink_package_test COMMAND ${CMAKE_COMMAND}
    -DBUILD=${CMAKE_BINARY_DIR} -DZIP=${TWEAKLINK_ZIP} -DNAME=${TWEAKLINK_ZIP_NAME}
    -DTOOLCHAIN=${CMAKE_TOOLCHAIN_FILE} -DRUNNER=${PROJECT_SOURCE_DIR}/tools/wine-run.sh
    -DSOURCE=${PROJECT_SOURCE_DIR}/tests/tweaklink/consumer -DSOURCE_C=${PROJECT_SOURCE_DIR}/tests/tweaklink/consumer_c
    -DWORK=${CMAKE_BINARY_DIR}/tweaklink_package_test
    -P ${PROJECT_SOURCE_DIR}/tests/tweaklink/windows_package_test.cmake)
  set_tests_properties(windows_tweaklink_package_test PROPERTIES FIXTURES_REQUIRED wine TIMEOUT 600)
endif()
