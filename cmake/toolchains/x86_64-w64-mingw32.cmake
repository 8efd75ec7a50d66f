# Cross build for x86_64 Windows with the mingw-w64 POSIX-thread compilers
# (the tests use std::thread), linked statically.
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(ZENTREL_TRIPLE x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${ZENTREL_TRIPLE}-gcc-posix)
set(CMAKE_CXX_COMPILER ${ZENTREL_TRIPLE}-g++-posix)
include(${CMAKE_CURRENT_LIST_DIR}/mingw-common.cmake)
