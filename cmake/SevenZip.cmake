# The C decoder of 7-Zip (7z archive reader, LZMA, LZMA2, BCJ, BCJ2 and the
# other branch filters, CRC-32), compiled from Debian's `7zip` source package
# that script/get-7zip unpacks (cmake/DebianSource.cmake).
set(ZENTREL_7ZIP_SOURCE "${ZENTREL_DEPS_SOURCE_ROOT}/7zip/current/C"
    CACHE PATH "The C folder of Debian's 7zip source package (script/get-7zip)")

zentrel_debian_c_library(sevenzip DIR "${ZENTREL_7ZIP_SOURCE}" FETCHER script/get-7zip
  FILES 7zArcIn.c 7zBuf.c 7zCrc.c 7zCrcOpt.c 7zDec.c 7zStream.c
        Bcj2.c Bra.c Bra86.c BraIA64.c CpuArch.c Delta.c Lzma2Dec.c LzmaDec.c)
# Its headers are included as <7z.h>, <7zCrc.h>, ...
target_include_directories(sevenzip SYSTEM PUBLIC "${ZENTREL_7ZIP_SOURCE}")
# Single-threaded decoding only; no multi-threaded LZMA2 decoder is built.
target_compile_definitions(sevenzip PUBLIC Z7_ST)
if(WIN32)
  # Its 12 KB CRC table is zero until filled at run time; in a section of its
  # own it would be written out as data, so it goes to the shared .bss instead.
  target_compile_options(sevenzip PRIVATE -fno-data-sections)
endif()
if(ZENTREL_SANITIZE OR ZENTREL_FUZZ)
  # On x86 the decoder reads little-endian words at any address, by design;
  # every other check of the sanitizers stays on.
  target_compile_options(sevenzip PRIVATE -fno-sanitize=alignment)
endif()
