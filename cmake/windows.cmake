# Settings of the Windows build (mingw-w64): the real Windows headers, one output folder for
# the program and its DLLs, and runtimes linked in, so the folder runs on a bare machine.
if(NOT MINGW)
  message(FATAL_ERROR "The Windows build is made with mingw-w64: configure with the windows preset")
endif()

# The program finds its plug-ins beside itself, so everything lands in one folder.
set(CMAKE_RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/bin)
set(CMAKE_LIBRARY_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/bin)
set(CMAKE_ARCHIVE_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/lib)
set(KIT_PLUGIN_DIR ${CMAKE_BINARY_DIR}/bin)
# DLLs are named as the host asks for them: tweakdock.dll, not libtweakdock.dll.
set(CMAKE_SHARED_LIBRARY_PREFIX "")
set(CMAKE_POSITION_INDEPENDENT_CODE OFF)

# Windows 7 API level; min and max stay the standard library's.
add_compile_definitions(_WIN32_WINNT=0x0601 WINVER=0x0601 NOMINMAX WIN32_LEAN_AND_MEAN
                        __USE_MINGW_ANSI_STDIO=1)
# libgcc, libstdc++ and winpthread inside every binary: no runtime DLLs to ship or find.
add_link_options(-static)

find_program(KIT_OBJDUMP NAMES ${CMAKE_OBJDUMP} ${KIT_MINGW_TRIPLE}-objdump REQUIRED)

# nlohmann-json is header-only: the build machine's copy, through a folder that holds nothing
# else, so no other header of the build machine comes along.
set(KIT_JSON_INCLUDE ${CMAKE_BINARY_DIR}/json-include)
if(NOT EXISTS ${KIT_JSON_INCLUDE}/nlohmann/json.hpp)
  if(NOT EXISTS /usr/include/nlohmann/json.hpp)
    message(FATAL_ERROR "nlohmann-json is missing: apt-get install nlohmann-json3-dev")
  endif()
  file(MAKE_DIRECTORY ${KIT_JSON_INCLUDE})
  file(CREATE_LINK /usr/include/nlohmann ${KIT_JSON_INCLUDE}/nlohmann SYMBOLIC)
endif()
add_library(nlohmann_json::nlohmann_json INTERFACE IMPORTED GLOBAL)
target_include_directories(nlohmann_json::nlohmann_json SYSTEM INTERFACE ${KIT_JSON_INCLUDE})
