# Cross build for i686 Windows, linked statically: the shipped build. The
# mingw-w64 compilers of the Win32 thread model carry no POSIX thread layer
# (winpthreads); the installer's threads and locks are the system's own
# (platform/threads.h). Their C++ library has no std::thread, std::mutex or
# std::condition_variable, so this build makes the installer only, not the
# tests or tools (which use them).
set(CMAKE_SYSTEM_PROCESSOR i686)
set(ZENTREL_TRIPLE i686-w64-mingw32)
set(CMAKE_C_COMPILER ${ZENTREL_TRIPLE}-gcc-win32)
set(CMAKE_CXX_COMPILER ${ZENTREL_TRIPLE}-g++-win32)
include(${CMAKE_CURRENT_LIST_DIR}/mingw-common.cmake)
