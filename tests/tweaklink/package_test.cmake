# Installs the library from the build into a fresh prefix, then configures, builds and runs a
# game project that finds it with find_package(tweaklink).
# Arguments: BUILD (the build folder), SOURCE (the game project), WORK (a scratch folder),
# CXX and C (the compilers), FLAGS (compile and link flags the library was built with).
file(REMOVE_RECURSE ${WORK})
function(run what)
  execute_process(COMMAND ${ARGN} RESULT_VARIABLE result OUTPUT_VARIABLE out ERROR_VARIABLE out)
  if(NOT result EQUAL 0)
    message(FATAL_ERROR "${what} failed (${result}):\n${out}")
  endif()
  set(output "${out}" PARENT_SCOPE)
endfunction()
run("install" ${CMAKE_COMMAND} --install ${BUILD} --component tweaklink --prefix ${WORK}/prefix)
foreach(file include/tweaklink/tweaklink.h include/tweaklink/tweaklink_c.h lib/cmake/tweaklink/tweaklinkConfig.cmake)
  if(NOT EXISTS ${WORK}/prefix/${file})
    message(FATAL_ERROR "not installed: ${file}")
  endif()
endforeach()
run("configure" ${CMAKE_COMMAND} -S ${SOURCE} -B ${WORK}/build -DCMAKE_PREFIX_PATH=${WORK}/prefix
    -DCMAKE_CXX_COMPILER=${CXX} -DCMAKE_C_COMPILER=${C} "-DCMAKE_CXX_FLAGS=${FLAGS}" "-DCMAKE_C_FLAGS=${FLAGS}"
    "-DCMAKE_EXE_LINKER_FLAGS=${FLAGS}")
run("build" ${CMAKE_COMMAND} --build ${WORK}/build)
run("the game" ${WORK}/build/game)
if(NOT output MATCHES "game linked tweaklink")
  message(FATAL_ERROR "the game said: ${output}")
endif()
file(REMOVE_RECURSE ${WORK})
