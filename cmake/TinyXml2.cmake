# TinyXML-2, the XML reader of the channel configuration, the layouts and the
# resource tables. Linux links Debian's package. The Windows builds compile
# its source from Debian's `tinyxml2` source package (script/get-tinyxml2)
# with the project's own flags: with link-time optimisation only what the
# installer calls stays in the shipped program (the prebuilt library kept
# every function, its printers and number converters with the C library's
# formatted input and output among them, through their unwind entries).
if(WIN32)
  set(ZENTREL_TINYXML2_SOURCE "${ZENTREL_DEPS_SOURCE_ROOT}/tinyxml2/current"
      CACHE PATH "Debian's tinyxml2 source package (script/get-tinyxml2)")
  if(NOT EXISTS "${ZENTREL_TINYXML2_SOURCE}/tinyxml2.cpp")
    message(FATAL_ERROR "tinyxml2: source missing at ${ZENTREL_TINYXML2_SOURCE}; run script/bootstrap (or script/get-tinyxml2)")
  endif()
  add_library(tinyxml2_source STATIC "${ZENTREL_TINYXML2_SOURCE}/tinyxml2.cpp")
  target_compile_options(tinyxml2_source PRIVATE -w ${ZENTREL_LTO_COMPILE} -include
                         "${CMAKE_CURRENT_LIST_DIR}/tinyxml2/zentrel_tinyxml2_stdio.h")
  target_include_directories(tinyxml2_source SYSTEM PUBLIC "${ZENTREL_TINYXML2_SOURCE}")
  add_library(zentrel::tinyxml2 ALIAS tinyxml2_source)
else()
  pkg_check_modules(TINYXML2 REQUIRED IMPORTED_TARGET tinyxml2)
  add_library(zentrel::tinyxml2 ALIAS PkgConfig::TINYXML2)
endif()
