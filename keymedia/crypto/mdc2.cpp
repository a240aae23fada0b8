/*
 * Two 16-byte hashes built on single DES blocks. In Mdc2, two chaining values are each used as a
 * key to encipher every 8-byte input block, and then they swap halves. KitHash chains two pairs of
 * words through DES under one key schedule that is built once. Both pass input through the shared
 * feed helper. In both, finish zero-pads a partial last block into one more block, appends no
 * length, writes both chaining values and resets the context.
 */
#include <cstring>

#include "keymedia/crypto/byte_order.hpp"
#include "keymedia/crypto/digest.hpp"

namespace qnd::crypto {
namespace {

using U32 = std::uint32_t;

// Feeds bytes through a block function with an 8-byte buffer.
template <class Block>
void feed(std::uint8_t buffer[8], std::size_t& filled, const std::uint8_t* data, std::size_t length,
          Block&& block) {
    // Copies as much input as fits into the 8-byte buffer. Each time the buffer fills, it runs one
    // block and empties it. Bytes left over stay in the buffer across calls, tracked by filled.
    while (length > 0) {
        const std::size_t take = length < 8 - filled ? length : 8 - filled;
        std::memcpy(buffer + filled, data, take);
        filled += take;
        data += take;
        length -= take;
        if (filled == 8) {
            block(buffer);
            filled = 0;
        }
    }
}

}  // namespace

void Mdc2::reset() {
    std::memcpy(first_, kMdc2FirstInitialValue, 8);
    std::memcpy(second_, kMdc2SecondInitialValue, 8);
    filled_ = 0;
}

// After its adjustment, each chaining value becomes a DES key that enciphers the same input block.
// The input is XORed back into each result before the halves are exchanged.
void Mdc2::block(const std::uint8_t in[8]) {
    // The standard key adjustments: bits 2 and 3 of the first byte become
    // 10 for the first chain and 01 for the second.
    first_[0] = static_cast<std::uint8_t>((first_[0] & 0x9f) | 0x40);
    second_[0] = static_cast<std::uint8_t>((second_[0] & 0x9f) | 0x20);
    // The key schedules and results are wiped before return, so no key material from this block
    // stays on the stack.
    DesKeySchedule k1, k2;
    des_key_schedule(first_, false, k1);
    des_key_schedule(second_, false, k2);
    std::uint8_t v1[8], v2[8];
    des_block(k1, in, v1);
    des_block(k2, in, v2);
    for (int i = 0; i < 8; ++i) {
        v1[i] ^= in[i];
        v2[i] ^= in[i];
    }
    // Exchange the right halves.
    std::memcpy(first_, v1, 4);
    std::memcpy(first_ + 4, v2 + 4, 4);
    std::memcpy(second_, v2, 4);
    std::memcpy(second_ + 4, v1 + 4, 4);
    wipe(k1);
    wipe(k2);
    // The chaining values of a password key's last block are the key itself.
    volatile std::uint8_t* left = v1;
    volatile std::uint8_t* right = v2;
    for (int i = 0; i < 8; ++i) {
        left[i] = 0;
        right[i] = 0;
    }
}

void Mdc2::update(const std::uint8_t* data, std::size_t length) {
    feed(buffer_, filled_, data, length, [this](const std::uint8_t* b) { block(b); });
}

void Mdc2::finish(std::uint8_t out[16]) {
    if (filled_ != 0) {
        std::memset(buffer_ + filled_, 0, 8 - filled_);
        block(buffer_);
    }
    std::memcpy(out, first_, 8);
    std::memcpy(out + 8, second_, 8);
    std::memset(buffer_, 0, sizeof buffer_);
    reset();
}

void mdc2(const std::uint8_t* data, std::size_t length, std::uint8_t out[16]) {
    Mdc2 context;
    context.update(data, length);
    context.finish(out);
}

namespace {

// Built on the first call and kept for the life of the process. A function-local static is
// initialised only once, even when first calls run at the same time.
const DesKeySchedule& zero_key_schedule() {
    static const DesKeySchedule kSchedule = [] {
        DesKeySchedule s{};
        const std::uint8_t zero[8] = {};
        des_key_schedule(zero, false, s);
        return s;
    }();
    return kSchedule;
}

// MD5's first two initial words, each taken in little-endian byte order.
constexpr U32 kHashMaskLeft = 0x01234567;
constexpr U32 kHashMaskRight = 0x89abcdef;

}  // namespace

void KitHash::reset() {
    a_[0] = a_[1] = b_[0] = b_[1] = 0;
    filled_ = 0;
}

// a_ takes the previous b_. The new b_ is the encipherment of b_, a_, the message words and the
// masks XORed together, with the message XORed in once more afterwards. a_ followed by b_ forms
// the output.
void KitHash::block(const std::uint8_t in[8]) {
    const U32 m0 = load_be(in), m1 = load_be(in + 4);
    const U32 t0 = b_[0], t1 = b_[1];
    U32 x0 = b_[0] ^ a_[0] ^ m0 ^ kHashMaskLeft;
    U32 x1 = b_[1] ^ a_[1] ^ m1 ^ kHashMaskRight;
    a_[0] = t0;
    a_[1] = t1;
    des_block_words(zero_key_schedule(), x0, x1);
    b_[0] = x0 ^ m0;
    b_[1] = x1 ^ m1;
}

void KitHash::update(const std::uint8_t* data, std::size_t length) {
    feed(buffer_, filled_, data, length, [this](const std::uint8_t* b) { block(b); });
}

void KitHash::finish(std::uint8_t out[16]) {
    if (filled_ != 0) {
        std::memset(buffer_ + filled_, 0, 8 - filled_);
        block(buffer_);
    }
    store_be(a_[0], out);
    store_be(a_[1], out + 4);
    store_be(b_[0], out + 8);
    store_be(b_[1], out + 12);
    reset();
}

void kit_hash(const std::uint8_t* data, std::size_t length, std::uint8_t out[16]) {
    KitHash context;
    context.update(data, length);
    context.finish(out);
}

}  // namespace qnd::crypto
