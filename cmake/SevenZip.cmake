# The C decoder of 7-Zip (7z archive reader, LZMA, LZMA2, BCJ, BCJ2 and the
# other branch filters, CRC-32), compiled from Debian's `7zip` source package
# that script/get-7zip unpacks into the cache outside the clone. Every build
# compiles the same files with its own compiler and flags (sanitizers on the
# sim, coverage for the fuzzers, size options for the shipped build).
if(DEFINED ENV{ZENTREL_DEPS_CACHE})
  set(_zentrel_deps_cache "$ENV{ZENTREL_DEPS_CACHE}")
else()
  set(_zentrel_deps_cache "$ENV{HOME}/.cache/zentrel-deps")
endif()
set(ZENTREL_7ZIP_SOURCE "${_zentrel_deps_cache}/src/7zip/current/C"
    CACHE PATH "The C folder of Debian's 7zip source package (script/get-7zip)")

set(_sevenzip_files
    7zArcIn.c 7zBuf.c 7zCrc.c 7zCrcOpt.c 7zDec.c 7zStream.c
    Bcj2.c Bra.c Bra86.c BraIA64.c CpuArch.c Delta.c Lzma2Dec.c LzmaDec.c)
set(_sevenzip_sources)
foreach(f ${_sevenzip_files})
  if(NOT EXISTS "${ZENTREL_7ZIP_SOURCE}/${f}")
    message(FATAL_ERROR "7-Zip decoder source missing at ${ZENTREL_7ZIP_SOURCE}/${f}; run script/bootstrap (or script/get-7zip)")
  endif()
  list(APPEND _sevenzip_sources "${ZENTREL_7ZIP_SOURCE}/${f}")
endforeach()

add_library(sevenzip STATIC ${_sevenzip_sources})
# Its headers are included as <7z.h>, <7zCrc.h>, ...; warnings are the
# upstream's business, not this project's.
target_include_directories(sevenzip SYSTEM PUBLIC "${ZENTREL_7ZIP_SOURCE}")
target_compile_options(sevenzip PRIVATE -w)
# Single-threaded decoding only; no multi-threaded LZMA2 decoder is built.
target_compile_definitions(sevenzip PUBLIC Z7_ST)
set_target_properties(sevenzip PROPERTIES C_STANDARD 99)
if(WIN32)
  # No unwind tables: nothing unwinds through the decoder (the callbacks it is
  # handed are noexcept), and on Windows every function with an unwind entry
  # stays in the executable whether it is called or not. Its 12 KB CRC table
  # is zero until filled at run time; in a section of its own it would be
  # written out as data, so it goes to the shared .bss instead.
  target_compile_options(sevenzip PRIVATE -fno-asynchronous-unwind-tables -fno-unwind-tables
                                          -fno-data-sections)
endif()
target_compile_options(sevenzip PRIVATE ${ZENTREL_LTO_COMPILE})
if(ZENTREL_SANITIZE OR ZENTREL_FUZZ)
  # On x86 the decoder reads little-endian words at any address, by design;
  # every other check of the sanitizers stays on.
  target_compile_options(sevenzip PRIVATE -fno-sanitize=alignment)
endif()
