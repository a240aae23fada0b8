// Our stand-in for the key-media interface library: the transmission passes
// the media number where the kit takes the address of its media descriptor;
// everything else goes through unchanged.
#include "outside/qx_med32/qx_med32.h"

#include "platform/export.hpp"
#include "platform/loader.hpp"

QND_EXPORT uint32_t qxmed_on(uint32_t* handle_out, uint32_t media_number, const char* key_file_path) {
    const uint32_t* descriptor = get_media_struct_addr(static_cast<int32_t>(media_number));
    if (descriptor == nullptr) return QX_E_BAD_MEDIA;
    return qx_on(handle_out, descriptor, key_file_path);
}

QND_EXPORT uint32_t qxmed_off(uint32_t handle) { return qx_off(handle); }

QND_EXPORT uint32_t qxmed_RSA_decrypt(uint32_t handle, const uint8_t* in, uint8_t* out, const char* password) {
    // The kit writes the whole RSA result from out[0]; the transmission's
    // caller drops out[0] (the leading zero byte), so in its terms the raw
    // result R has the CRC text at R bytes 1-10 and S at R bytes 11-26.
    return qx_RSA_decrypt(handle, in, out, password);
}

QND_EXPORT uint32_t qxmed_RSA_encrypt(uint32_t handle, const uint8_t* in, uint8_t* out, const rsa_public_key* key) {
    return qx_RSA_encrypt(handle, in, out, key);
}

QND_EXPORT uint32_t qxmed_get_random(uint32_t handle, uint8_t* buffer, uint32_t length) {
    return qx_get_random(handle, buffer, length);
}

QND_ORDINAL_TABLE(
    {1, "qxmed_on"},
    {2, "qxmed_off"},
    {10, "qxmed_RSA_decrypt"},
    {11, "qxmed_RSA_encrypt"},
    {20, "qxmed_get_random"},
    {0, nullptr}
)
