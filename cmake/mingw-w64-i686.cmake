# Cross-compiling for 32-bit Windows with Debian's mingw-w64 (POSIX thread model). Only the
# DLLs are built for it: the host's object table layout is checked there.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR i686)
set(KIT_MINGW_TRIPLE i686-w64-mingw32)
include(${CMAKE_CURRENT_LIST_DIR}/mingw-w64-common.cmake)
