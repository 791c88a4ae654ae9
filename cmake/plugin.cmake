# kit_add_plugin(NAME SOURCES...): a plug-in shared library with the frame and its own
# allocation unit compiled in. Only the three entry points leave the library.
function(kit_add_plugin name)
  add_library(${name} SHARED ${ARGN}
    ${PROJECT_SOURCE_DIR}/frame/exports.cpp
    ${PROJECT_SOURCE_DIR}/frame/unit.cpp
    ${PROJECT_SOURCE_DIR}/frame/dllmain.cpp
    ${PROJECT_SOURCE_DIR}/hostkit/sysNew.cpp)
  target_link_libraries(${name} PRIVATE hostkit kit_warnings)
  target_compile_options(${name} PRIVATE -fvisibility=hidden -fvisibility-inlines-hidden)
  target_link_options(${name} PRIVATE
    -Wl,--version-script=${PROJECT_SOURCE_DIR}/frame/exports.map -Wl,-Bsymbolic)
  # clang leaves the sanitizer runtimes to the program, so a fuzz build's plug-ins keep
  # those symbols open; every other build checks that nothing is left undefined.
  if(NOT KIT_FUZZ)
    target_link_options(${name} PRIVATE -Wl,--no-undefined)
  endif()
  set_target_properties(${name} PROPERTIES LINK_DEPENDS ${PROJECT_SOURCE_DIR}/frame/exports.map)
endfunction()
