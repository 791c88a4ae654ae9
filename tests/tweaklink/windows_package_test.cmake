# Makes the tweaklink zip, unpacks it into a fresh folder, and builds against it alone, with
# the mingw-w64 toolchain: the C game (C only) on the DLL and the C++ game on the static
# library (both linked -static, so Wine needs no runtime DLLs); each runs under Wine and must
# say it linked. Arguments: BUILD (the Windows build),
# ZIP and NAME (the zip and its top folder), TOOLCHAIN, RUNNER (tools/wine-run.sh), SOURCE and
# SOURCE_C (the game projects), WORK (a scratch folder).
file(REMOVE_RECURSE ${WORK})
function(run what)
  execute_process(COMMAND ${ARGN} RESULT_VARIABLE result OUTPUT_VARIABLE out ERROR_VARIABLE out)
  if(NOT result EQUAL 0)
    message(FATAL_ERROR "${what} failed (${result}):\n${out}")
  endif()
  set(output "${out}" PARENT_SCOPE)
endfunction()
run("the zip" ${CMAKE_COMMAND} --build ${BUILD} --target tweaklink_zip)
file(MAKE_DIRECTORY ${WORK})
run("unpacking" ${CMAKE_COMMAND} -E chdir ${WORK} ${CMAKE_COMMAND} -E tar xf ${ZIP})
set(prefix ${WORK}/${NAME})
foreach(file bin/tweaklink.dll lib/libtweaklink.a lib/libtweaklink.dll.a include/tweaklink/tweaklink_c.h
             lib/cmake/tweaklink/tweaklinkConfigVersion.cmake lib/pkgconfig/tweaklink.pc)
  if(NOT EXISTS ${prefix}/${file})
    message(FATAL_ERROR "not in the zip: ${file}")
  endif()
endforeach()
run("the DLL's exports" x86_64-w64-mingw32-objdump -p ${prefix}/bin/tweaklink.dll)
if(NOT output MATCHES "tl_link_new" OR output MATCHES "_ZN9tweaklink")
  message(FATAL_ERROR "the DLL must export the C interface alone:\n${output}")
endif()

function(game name source target program text)
  run("configure ${name}" ${CMAKE_COMMAND} -S ${source} -B ${WORK}/${name} -G Ninja -DCMAKE_BUILD_TYPE=Release
      -DCMAKE_TOOLCHAIN_FILE=${TOOLCHAIN} -Dtweaklink_DIR=${prefix}/lib/cmake/tweaklink
      -DTWEAKLINK_TARGET=${target} -DCMAKE_EXE_LINKER_FLAGS=-static)
  run("build ${name}" ${CMAKE_COMMAND} --build ${WORK}/${name})
  run("${name} under Wine" ${RUNNER} ${BUILD} ${WORK}/${name}/${program})
  if(NOT output MATCHES "${text}")
    message(FATAL_ERROR "${name} said: ${output}")
  endif()
endfunction()
game(c-on-dll ${SOURCE_C} tweaklink::dll cgame.exe "c game linked tweaklink")
run("the C game's imports" x86_64-w64-mingw32-objdump -p ${WORK}/c-on-dll/cgame.exe)
if(NOT output MATCHES "DLL Name: tweaklink.dll")
  message(FATAL_ERROR "the C game does not use the DLL:\n${output}")
endif()
game(cxx-on-static ${SOURCE} tweaklink::tweaklink game.exe "game linked tweaklink")
run("the C++ game's imports" x86_64-w64-mingw32-objdump -p ${WORK}/cxx-on-static/game.exe)
if(output MATCHES "DLL Name: tweaklink.dll")
  message(FATAL_ERROR "the C++ game should hold the static library")
endif()
file(REMOVE_RECURSE ${WORK})
