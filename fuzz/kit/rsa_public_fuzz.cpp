// The public operation over a peer's key: any modulus, exponent and block
// the input spells out. The result must be reduced whenever the input was.
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "keymedia/crypto/bignum.hpp"
#include "keymedia/crypto/rsa.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 2) return 0;
    const int length = 4 * (1 + data[0] % 32);
    const int exponent_length = 1 + data[1] % 8;
    if (size < 2 + 2 * static_cast<std::size_t>(length) + static_cast<std::size_t>(exponent_length)) return 0;
    const std::uint8_t* modulus = data + 2;
    const std::uint8_t* block = modulus + length;
    const std::uint8_t* exponent = block + length;
    std::vector<std::uint8_t> out(static_cast<std::size_t>(length));
    if (qnd::crypto::rsa_public_operation(block, out.data(), modulus, length, exponent, exponent_length) != 0) {
        return 0;
    }
    std::vector<std::uint32_t> m(static_cast<std::size_t>(length / 4)), in(m.size()), r(m.size());
    qnd::crypto::bn_import(length, modulus, m.data());
    qnd::crypto::bn_import(length, block, in.data());
    qnd::crypto::bn_import(length, out.data(), r.data());
    // Below the modulus in, below it out; an all-zero exponent gives 1
    // whatever the modulus.
    bool zero_exponent = true;
    for (int i = 0; i < exponent_length; ++i) zero_exponent = zero_exponent && exponent[i] == 0;
    if (!zero_exponent && qnd::crypto::bn_compare(length, in.data(), m.data()) == 1 &&
        qnd::crypto::bn_compare(length, r.data(), m.data()) != 1) {
        std::abort();
    }
    return 0;
}
