# kit_add_plugin(NAME SOURCES...): a plug-in shared library with the frame and its own
# allocation unit compiled in. Only the three entry points leave the library.
# The module entry point: the loader's attach notification of each system.
if(WIN32)
  set(KIT_FRAME_DLLMAIN ${PROJECT_SOURCE_DIR}/frame/win32/dllmain.cpp)
else()
  set(KIT_FRAME_DLLMAIN ${PROJECT_SOURCE_DIR}/frame/dllmain.cpp)
endif()

function(kit_add_plugin name)
  add_library(${name} SHARED ${ARGN}
    ${PROJECT_SOURCE_DIR}/frame/exports.cpp
    ${PROJECT_SOURCE_DIR}/frame/unit.cpp
    ${KIT_FRAME_DLLMAIN}
    ${PROJECT_SOURCE_DIR}/frame/sysnew.cpp)
  target_link_libraries(${name} PRIVATE hostkit kit_warnings)
  if(WIN32)
    kit_plugin_windows_exports(${name})
    return()
  endif()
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

# Windows: the .def file names the three exports, undecorated; nothing else leaves the DLL.
# A PE image binds its own calls inside itself, so the allocation operators stay local.
function(kit_plugin_windows_exports name)
  target_sources(${name} PRIVATE ${PROJECT_SOURCE_DIR}/frame/exports.def)
  set_target_properties(${name} PROPERTIES LINK_DEPENDS ${PROJECT_SOURCE_DIR}/frame/exports.def)
endfunction()

# kit_reaches_plugin_classes(TARGET): a program that loads a plug-in and reaches the objects
# it makes through their classes' headers. The classes' type information stays inside the
# plug-in (hidden visibility), so the sanitizer's vptr check, which compares it, cannot run
# in such a program; every such program says so here, not with a flag of its own.
function(kit_reaches_plugin_classes target)
  if(KIT_SANITIZE OR KIT_FUZZ)
    target_compile_options(${target} PRIVATE -fno-sanitize=vptr)
  endif()
endfunction()
