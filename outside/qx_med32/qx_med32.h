/* The key-media interface library QX_MED32, as the transmission binds it: by
 * ordinal only (platform/loader.hpp), through these five functions.
 *
 *   ordinal 1   qxmed_on           open the key medium: media number 2, key-file path
 *   ordinal 2   qxmed_off          close it
 *   ordinal 10  qxmed_RSA_decrypt  private-key operation on one 128-byte block
 *   ordinal 11  qxmed_RSA_encrypt  public-key operation with the given key
 *   ordinal 20  qxmed_get_random   random bytes
 *
 * Each returns 0 or a kit result code (keymedia/qxsoft32.h). It forwards to
 * the key-media kit QXSOFT32 and exports no name of the kit's own.
 */
#ifndef QND_OUTSIDE_QX_MED32_H
#define QND_OUTSIDE_QX_MED32_H

#include <stdint.h>

#include "keymedia/qxsoft32.h"

#ifdef __cplusplus
extern "C" {
#endif

/* The key file at `key_file_path` (at most 4095 characters); media_number 2
 * is the software key file. *handle_out gets 1. */
uint32_t qxmed_on(uint32_t* handle_out, uint32_t media_number, const char* key_file_path);
uint32_t qxmed_off(uint32_t handle);
/* out[0..L-1] = in^d mod n with the key file's private key, L its modulus
 * length (128 for the transmission's key); logs on with `password` when the
 * handle is not logged on, and leaves no key material behind. The result is
 * the raw RSA block: out[0] is its leading (zero) byte. */
uint32_t qxmed_RSA_decrypt(uint32_t handle, const uint8_t* in, uint8_t* out, const char* password);
/* out[0..L-1] = in^e mod n with `key` (L = key->modulus_length); reads the
 * first L bytes of `in`, refuses an input above the modulus (0xA027). */
uint32_t qxmed_RSA_encrypt(uint32_t handle, const uint8_t* in, uint8_t* out, const rsa_public_key* key);
/* `length` bytes from the system's random source. */
uint32_t qxmed_get_random(uint32_t handle, uint8_t* buffer, uint32_t length);

typedef uint32_t (*qxmed_on_fn)(uint32_t*, uint32_t, const char*);
typedef uint32_t (*qxmed_off_fn)(uint32_t);
typedef uint32_t (*qxmed_RSA_decrypt_fn)(uint32_t, const uint8_t*, uint8_t*, const char*);
typedef uint32_t (*qxmed_RSA_encrypt_fn)(uint32_t, const uint8_t*, uint8_t*, const rsa_public_key*);
typedef uint32_t (*qxmed_get_random_fn)(uint32_t, uint8_t*, uint32_t);

#ifdef __cplusplus
}
#endif

#endif
