# Third-party libraries. On Linux they are Debian's development packages; for
# Windows, script/build-win-deps builds them from Debian source packages into
# the cache named by the toolchain file (ZENTREL_DEPS_ROOT).
find_package(PkgConfig REQUIRED)

if(WIN32)
  if(NOT EXISTS "${ZENTREL_DEPS_ROOT}")
    message(FATAL_ERROR "Windows dependencies missing at ${ZENTREL_DEPS_ROOT}; run script/bootstrap")
  endif()
  set(ENV{PKG_CONFIG_LIBDIR} "${ZENTREL_DEPS_ROOT}/lib/pkgconfig")
  set(ENV{PKG_CONFIG_SYSROOT_DIR} "")
  set(PKG_CONFIG_ARGN --static)
endif()

find_package(ZLIB REQUIRED)
find_package(GTest REQUIRED)
pkg_check_modules(CURL REQUIRED IMPORTED_TARGET libcurl)
pkg_check_modules(LIBARCHIVE REQUIRED IMPORTED_TARGET libarchive)
pkg_check_modules(JSONCPP REQUIRED IMPORTED_TARGET jsoncpp)
pkg_check_modules(TINYXML2 REQUIRED IMPORTED_TARGET tinyxml2)
if(NOT WIN32)
  find_package(benchmark QUIET)
endif()
