# C code that every build compiles from a Debian source package unpacked by
# a script/get-* fetcher into the cache outside the clone
# (${ZENTREL_DEPS_CACHE:-~/.cache/zentrel-deps}/src/<package>/current): the
# same files with each build's own compiler and flags (sanitizers on the sim,
# coverage for the fuzzers, size options for the shipped build).
if(DEFINED ENV{ZENTREL_DEPS_CACHE})
  set(ZENTREL_DEPS_SOURCE_ROOT "$ENV{ZENTREL_DEPS_CACHE}/src")
else()
  set(ZENTREL_DEPS_SOURCE_ROOT "$ENV{HOME}/.cache/zentrel-deps/src")
endif()

# zentrel_debian_c_library(<target> DIR <folder> FETCHER <script> FILES <file>...)
# A static library of FILES (relative to DIR), which must all be there.
# Warnings are the upstream's business, not this project's. On Windows no
# unwind tables: nothing unwinds through this C code (the callbacks it is
# handed are noexcept), and there every function with an unwind entry stays
# in the executable whether it is called or not.
function(zentrel_debian_c_library target)
  cmake_parse_arguments(arg "" "DIR;FETCHER" "FILES" ${ARGN})
  set(sources)
  foreach(f ${arg_FILES})
    if(NOT EXISTS "${arg_DIR}/${f}")
      message(FATAL_ERROR "${target}: source missing at ${arg_DIR}/${f}; run script/bootstrap (or ${arg_FETCHER})")
    endif()
    list(APPEND sources "${arg_DIR}/${f}")
  endforeach()
  add_library(${target} STATIC ${sources})
  target_compile_options(${target} PRIVATE -w ${ZENTREL_LTO_COMPILE})
  set_target_properties(${target} PROPERTIES C_STANDARD 99)
  if(WIN32)
    target_compile_options(${target} PRIVATE -fno-asynchronous-unwind-tables -fno-unwind-tables)
  endif()
endfunction()
