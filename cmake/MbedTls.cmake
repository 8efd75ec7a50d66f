# mbedTLS's big-number arithmetic (bignum.c with the constant-time helpers
# and the platform layer it calls), compiled from Debian's `mbedtls` source
# package that script/get-mbedtls unpacks (cmake/DebianSource.cmake). It
# gives the RSA public-key operation that checks the signed configuration
# document, the same code in every build; the configuration header next to
# this file turns on nothing else.
set(ZENTREL_MBEDTLS_SOURCE "${ZENTREL_DEPS_SOURCE_ROOT}/mbedtls/current"
    CACHE PATH "Debian's mbedtls source package (script/get-mbedtls)")

zentrel_debian_c_library(mbedtls_bignum DIR "${ZENTREL_MBEDTLS_SOURCE}/library"
  FETCHER script/get-mbedtls
  FILES bignum.c constant_time.c platform.c platform_util.c)
# Its headers are included as <mbedtls/bignum.h>.
target_include_directories(mbedtls_bignum SYSTEM PUBLIC "${ZENTREL_MBEDTLS_SOURCE}/include"
                                                        "${CMAKE_CURRENT_LIST_DIR}/mbedtls")
target_include_directories(mbedtls_bignum PRIVATE "${ZENTREL_MBEDTLS_SOURCE}/library")
target_compile_definitions(mbedtls_bignum PUBLIC MBEDTLS_CONFIG_FILE="zentrel_mbedtls_config.h")
