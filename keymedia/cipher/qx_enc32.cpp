/*
 * Exports the four C functions of the DES library, each forwarding to one process-wide ModeEngine
 * inside guarded, with a per-function value as the first argument. The ordinal table maps numbers
 * 1 to 4 to these exported names for lookup by number.
 */
#include "keymedia/cipher/qx_enc32.hpp"

#include "keymedia/crypto/mode_engine.hpp"
#include "platform/export.hpp"
#include "platform/loader.hpp"

namespace {

// The one engine of the process; its starting value is zero until set_IV.
qnd::crypto::ModeEngine& engine() {
    // A function-local static is built on first use, and C++ makes that construction thread-safe.
    static qnd::crypto::ModeEngine instance;
    return instance;
}

}  // namespace

QND_EXPORT std::uint32_t init_encrypt(std::uint32_t mode, const std::uint8_t* key, std::int32_t decrypt) {
    return qnd::guarded(qnd::crypto::kResultBadMode, [&] { return engine().init_encrypt(mode, key, decrypt); });
}

QND_EXPORT std::uint32_t cont_encrypt(const std::uint8_t* in, std::uint8_t* out, std::uint32_t length) {
    return qnd::guarded(qnd::crypto::kResultBadMode, [&] { return engine().cont_encrypt(in, out, length); });
}

QND_EXPORT std::uint32_t end_encrypt() {
    return qnd::guarded(std::uint32_t{0}, [] { return engine().end_encrypt(); });
}

QND_EXPORT std::uint32_t set_IV(const std::uint8_t* iv, std::uint32_t length) {
    return qnd::guarded(std::uint32_t{0}, [&] { return engine().set_IV(iv, length); });
}

// The {0, nullptr} entry ends the table.
QND_ORDINAL_TABLE(
    {1, "init_encrypt"},
    {2, "cont_encrypt"},
    {3, "end_encrypt"},
    {4, "set_IV"},
    {0, nullptr}
)
