/* The mbedTLS configuration of this project: only the big-number arithmetic,
 * for the public-key operation that checks the signed configuration document.
 * Portable C only (no inline assembly), the C library's calloc and free. */
#ifndef ZENTREL_MBEDTLS_CONFIG_H
#define ZENTREL_MBEDTLS_CONFIG_H

#define MBEDTLS_BIGNUM_C
/* The platform layer, which the library requires on Windows (its snprintf). */
#define MBEDTLS_PLATFORM_C

/* Moduli of up to 4096 bits. */
#define MBEDTLS_MPI_MAX_SIZE 512
/* Fewer precomputed powers: the key is public, the operation runs once per
 * block of a small document. */
#define MBEDTLS_MPI_WINDOW_SIZE 2

#include "mbedtls/check_config.h"

#endif
