# mbedTLS's big-number arithmetic (bignum.c with the constant-time helpers
# and the platform layer it calls), compiled from Debian's `mbedtls`
# source package that script/get-mbedtls unpacks into the cache outside the
# clone. It gives the RSA public-key operation that checks the signed
# configuration document, the same code in every build; the configuration
# header next to this file turns on nothing else.
if(DEFINED ENV{ZENTREL_DEPS_CACHE})
  set(_zentrel_deps_cache "$ENV{ZENTREL_DEPS_CACHE}")
else()
  set(_zentrel_deps_cache "$ENV{HOME}/.cache/zentrel-deps")
endif()
set(ZENTREL_MBEDTLS_SOURCE "${_zentrel_deps_cache}/src/mbedtls/current"
    CACHE PATH "Debian's mbedtls source package (script/get-mbedtls)")

set(_mbedtls_sources)
foreach(f bignum.c constant_time.c platform.c platform_util.c)
  if(NOT EXISTS "${ZENTREL_MBEDTLS_SOURCE}/library/${f}")
    message(FATAL_ERROR "mbedTLS source missing at ${ZENTREL_MBEDTLS_SOURCE}/library/${f}; run script/bootstrap (or script/get-mbedtls)")
  endif()
  list(APPEND _mbedtls_sources "${ZENTREL_MBEDTLS_SOURCE}/library/${f}")
endforeach()

add_library(mbedtls_bignum STATIC ${_mbedtls_sources})
# Its headers are included as <mbedtls/bignum.h>; warnings are the upstream's
# business, not this project's.
target_include_directories(mbedtls_bignum SYSTEM PUBLIC "${ZENTREL_MBEDTLS_SOURCE}/include"
                                                        "${CMAKE_CURRENT_LIST_DIR}/mbedtls")
target_include_directories(mbedtls_bignum PRIVATE "${ZENTREL_MBEDTLS_SOURCE}/library")
target_compile_definitions(mbedtls_bignum PUBLIC MBEDTLS_CONFIG_FILE="zentrel_mbedtls_config.h")
target_compile_options(mbedtls_bignum PRIVATE -w)
set_target_properties(mbedtls_bignum PROPERTIES C_STANDARD 99)
if(WIN32)
  # As for the 7-Zip decoder: nothing unwinds through it, and on Windows every
  # function with an unwind entry stays in the executable.
  target_compile_options(mbedtls_bignum PRIVATE -fno-asynchronous-unwind-tables -fno-unwind-tables)
endif()
target_compile_options(mbedtls_bignum PRIVATE ${ZENTREL_LTO_COMPILE})
