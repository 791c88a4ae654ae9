# Cross-compiling for 64-bit Windows with Debian's mingw-w64 (POSIX thread model, so
# std::thread and std::mutex work). Programs run under wine64 for the tests.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(KIT_MINGW_TRIPLE x86_64-w64-mingw32)
include(${CMAKE_CURRENT_LIST_DIR}/mingw-w64-common.cmake)
