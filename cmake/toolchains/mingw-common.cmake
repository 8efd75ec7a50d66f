# What both mingw-w64 cross builds share; the triple's own toolchain file
# sets ZENTREL_TRIPLE and the compilers, then includes this.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_RC_COMPILER ${ZENTREL_TRIPLE}-windres)

# Windows dependencies are built from Debian source packages by
# script/build-win-deps into a cache outside the clone.
if(DEFINED ENV{ZENTREL_DEPS_CACHE})
  set(ZENTREL_DEPS_ROOT "$ENV{ZENTREL_DEPS_CACHE}/${ZENTREL_TRIPLE}/current")
else()
  set(ZENTREL_DEPS_ROOT "$ENV{HOME}/.cache/zentrel-deps/${ZENTREL_TRIPLE}/current")
endif()
# The dependencies come first so that nothing from the mingw-w64 runtime
# folder (which may hold Debian's DLL builds of the same libraries) shadows them.
set(CMAKE_FIND_ROOT_PATH "${ZENTREL_DEPS_ROOT}" /usr/${ZENTREL_TRIPLE})
list(APPEND CMAKE_PREFIX_PATH "${ZENTREL_DEPS_ROOT}")

set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
