# Third-party libraries. On Linux they are Debian's development packages; for
# Windows, script/build-win-deps builds them from Debian source packages into
# the cache named by the toolchain file (ZENTREL_DEPS_ROOT), as static
# libraries only.
if(WIN32)
  if(NOT EXISTS "${ZENTREL_DEPS_ROOT}")
    message(FATAL_ERROR "Windows dependencies missing at ${ZENTREL_DEPS_ROOT}; run script/bootstrap")
  endif()
  # Only the cache's .pc files, never the build machine's.
  set(ENV{PKG_CONFIG_LIBDIR} "${ZENTREL_DEPS_ROOT}/lib/pkgconfig")
  set(ENV{PKG_CONFIG_PATH} "")
  set(ENV{PKG_CONFIG_SYSROOT_DIR} "")
  # Every pkg-config call gets --static, so the PkgConfig:: targets carry the
  # full static link line (Libs.private, Requires.private: the Windows system
  # libraries) and the static-use defines in Cflags
  # (CURL_STATICLIB). pkg_check_modules'
  # IMPORTED_TARGET is built from the plain (non --static) query, so the
  # _STATIC_ variables alone would not reach the targets.
  set(PKG_CONFIG_ARGN --static)
  set(ZLIB_USE_STATIC_LIBS ON)
endif()
find_package(PkgConfig REQUIRED)

find_package(ZLIB REQUIRED)
find_package(GTest REQUIRED)
pkg_check_modules(CURL REQUIRED IMPORTED_TARGET libcurl)
pkg_check_modules(JSONCPP REQUIRED IMPORTED_TARGET jsoncpp)
if(WIN32)
  # libcurl's system libraries that Windows would look for beside the
  # installer come through delay-load libraries (DelayImports.cmake).
  include(${CMAKE_CURRENT_LIST_DIR}/DelayImports.cmake)
  zentrel_delay_imports(ZENTREL_DELAY_IMPORT_LIBRARIES ${ZENTREL_DELAY_IMPORTS})
  get_target_property(curl_libraries PkgConfig::CURL INTERFACE_LINK_LIBRARIES)
  set(kept "")
  foreach(library ${curl_libraries})
    get_filename_component(library_name "${library}" NAME_WE)
    string(REGEX REPLACE "^(lib|-l)" "" library_name "${library_name}")
    string(TOLOWER "${library_name}" library_name)
    if(NOT library_name IN_LIST ZENTREL_DELAY_IMPORTS)
      list(APPEND kept "${library}")
    endif()
  endforeach()
  set_target_properties(PkgConfig::CURL PROPERTIES INTERFACE_LINK_LIBRARIES
                        "${kept};${ZENTREL_DELAY_IMPORT_LIBRARIES}")
endif()
if(NOT WIN32)
  # Cairo and Pango: the simulated machine's canvas and PNG reader; libjpeg
  # its JPEG reader (GDI+ decodes JPEG on Windows, so no JPEG library goes
  # into the Windows builds).
  pkg_check_modules(CAIRO REQUIRED IMPORTED_TARGET cairo)
  pkg_check_modules(PANGOCAIRO REQUIRED IMPORTED_TARGET pangocairo)
  pkg_check_modules(LIBJPEG REQUIRED IMPORTED_TARGET libjpeg)
  find_package(benchmark QUIET)
endif()

include(${CMAKE_CURRENT_LIST_DIR}/DebianSource.cmake)
include(${CMAKE_CURRENT_LIST_DIR}/SevenZip.cmake)
include(${CMAKE_CURRENT_LIST_DIR}/MbedTls.cmake)
include(${CMAKE_CURRENT_LIST_DIR}/TinyXml2.cmake)
