# Installs the library from the build into fresh prefixes, then builds and runs games against
# them: a C++ project and a C-only project through find_package(tweaklink 1.0), a request for
# version 2 refused, and a C game built without CMake through pkg-config, static and shared.
# Arguments: BUILD (the build folder), SOURCE (the C++ game project), SOURCE_C (the C game
# project), WORK (a scratch folder), CXX and C (the compilers), FLAGS (compile and link flags
# the library was built with).
file(REMOVE_RECURSE ${WORK})
function(run what)
  execute_process(COMMAND ${ARGN} RESULT_VARIABLE result OUTPUT_VARIABLE out ERROR_VARIABLE out)
  if(NOT result EQUAL 0)
    message(FATAL_ERROR "${what} failed (${result}):\n${out}")
  endif()
  set(output "${out}" PARENT_SCOPE)
endfunction()
function(expect_output what text)
  if(NOT output MATCHES "${text}")
    message(FATAL_ERROR "${what} said: ${output}")
  endif()
endfunction()

set(static ${WORK}/static)
set(shared ${WORK}/shared)
run("install" ${CMAKE_COMMAND} --install ${BUILD} --component tweaklink --prefix ${static})
run("install" ${CMAKE_COMMAND} --install ${BUILD} --component tweaklink --prefix ${shared})
run("install" ${CMAKE_COMMAND} --install ${BUILD} --component tweaklink-shared --prefix ${shared})
foreach(file include/tweaklink/tweaklink.h include/tweaklink/tweaklink_c.h lib/cmake/tweaklink/tweaklinkConfig.cmake
             lib/cmake/tweaklink/tweaklinkConfigVersion.cmake lib/pkgconfig/tweaklink.pc lib/libtweaklink.a)
  if(NOT EXISTS ${static}/${file})
    message(FATAL_ERROR "not installed: ${file}")
  endif()
endforeach()
if(EXISTS ${static}/lib/libtweaklink.so OR NOT EXISTS ${shared}/lib/libtweaklink.so)
  message(FATAL_ERROR "the shared library belongs to the component tweaklink-shared alone")
endif()

function(cmake_game name source)
  run("configure ${name}" ${CMAKE_COMMAND} -S ${source} -B ${WORK}/${name} -DCMAKE_PREFIX_PATH=${static}
      -DCMAKE_CXX_COMPILER=${CXX} -DCMAKE_C_COMPILER=${C} "-DCMAKE_CXX_FLAGS=${FLAGS}" "-DCMAKE_C_FLAGS=${FLAGS}"
      "-DCMAKE_EXE_LINKER_FLAGS=${FLAGS}" ${ARGN})
  run("build ${name}" ${CMAKE_COMMAND} --build ${WORK}/${name})
endfunction()
cmake_game(cxx ${SOURCE})
run("the C++ game" ${WORK}/cxx/game)
expect_output("the C++ game" "game linked tweaklink")
cmake_game(c ${SOURCE_C})
run("the C game" ${WORK}/c/cgame)
expect_output("the C game" "c game linked tweaklink")

execute_process(COMMAND ${CMAKE_COMMAND} -S ${SOURCE_C} -B ${WORK}/c2 -DCMAKE_PREFIX_PATH=${static} -DWANTED=2.0
                        -DCMAKE_C_COMPILER=${C} RESULT_VARIABLE result OUTPUT_VARIABLE out ERROR_VARIABLE out)
if(result EQUAL 0 OR NOT out MATCHES "1\\.0\\.0")
  message(FATAL_ERROR "version 2.0 was not refused:\n${out}")
endif()

# Without CMake: the C compiler and pkg-config's flags only.
function(pkg_config_game name prefix)
  run("pkg-config" ${CMAKE_COMMAND} -E env PKG_CONFIG_PATH=${prefix}/lib/pkgconfig pkg-config --cflags --libs
      ${ARGN} tweaklink)
  string(STRIP "${output}" flags)
  separate_arguments(flags UNIX_COMMAND "${flags}")
  separate_arguments(extra UNIX_COMMAND "${FLAGS}")
  run("compile ${name}" ${C} ${extra} ${SOURCE_C}/game.c -o ${WORK}/${name} ${flags} ${extra})
endfunction()
pkg_config_game(pc-static ${static} --static)
run("the pkg-config static game" ${WORK}/pc-static)
expect_output("the pkg-config static game" "c game linked tweaklink")
pkg_config_game(pc-shared ${shared})
run("readelf" readelf -d ${WORK}/pc-shared)
expect_output("readelf" "NEEDED.*libtweaklink\\.so\\.1")
run("the pkg-config shared game" ${CMAKE_COMMAND} -E env LD_LIBRARY_PATH=${shared}/lib ${WORK}/pc-shared)
expect_output("the pkg-config shared game" "c game linked tweaklink")
file(REMOVE_RECURSE ${WORK})
