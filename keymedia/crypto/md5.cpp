/*
 * Computes the MD5 digest of a byte stream, either step by step through the Md5 context or in one
 * call through md5. update gathers input in a 64-byte buffer and passes each full block to
 * md5_blocks, which folds it into the four-word state. bytes_ counts all input so far, so it also
 * shows how much of the buffer is filled. finish adds the standard padding and bit length by
 * calling update itself, writes the state out little-endian, then clears the buffer and resets the
 * context for a new message.
 */
#include <cstring>

#include "keymedia/crypto/digest.hpp"

namespace qnd::crypto {
namespace {

using U32 = std::uint32_t;

// Left rotation. Every step passes a shift between 4 and 23, so neither shift reaches 32.
inline U32 rotl(U32 x, int n) { return (x << n) | (x >> (32 - n)); }

inline U32 load_le(const std::uint8_t* p) {
    return U32{p[0]} | (U32{p[1]} << 8) | (U32{p[2]} << 16) | (U32{p[3]} << 24);
}
inline void store_le(U32 v, std::uint8_t* p) {
    p[0] = static_cast<std::uint8_t>(v);
    p[1] = static_cast<std::uint8_t>(v >> 8);
    p[2] = static_cast<std::uint8_t>(v >> 16);
    p[3] = static_cast<std::uint8_t>(v >> 24);
}

// One MD5 step: adds the round function, the message word and the constant into a, rotates it,
// then adds b. Each call names the four registers in a rotated order, so they take turns being
// updated without any copying.
#define QND_MD5_STEP(f, a, b, c, d, x, t, s) \
    a += f(b, c, d) + (x) + (t);             \
    a = rotl(a, s) + b;

// md5_f and md5_g are bitwise selections with one fewer operation than the usual and/or form.
// md5_f takes y where x is set and z elsewhere; md5_g takes x where z is set and y elsewhere.
inline U32 md5_f(U32 x, U32 y, U32 z) { return z ^ (x & (y ^ z)); }
inline U32 md5_g(U32 x, U32 y, U32 z) { return y ^ (z & (x ^ y)); }
inline U32 md5_h(U32 x, U32 y, U32 z) { return x ^ y ^ z; }
inline U32 md5_i(U32 x, U32 y, U32 z) { return y ^ (x | ~z); }

// Compresses `blocks` consecutive 64-byte blocks from data into state. Each block runs 64 steps,
// in four rounds of sixteen, on a copy of the state. The copy is then added back word by word, so
// the new state depends on the state before the block as well as on the block.
void md5_blocks(U32 state[4], const std::uint8_t* data, std::size_t blocks) {
    for (; blocks > 0; --blocks, data += 64) {
        U32 x[16];
        for (int i = 0; i < 16; ++i) x[i] = load_le(data + 4 * i);
        U32 a = state[0], b = state[1], c = state[2], d = state[3];

        QND_MD5_STEP(md5_f, a, b, c, d, x[0], 0xd76aa478, 7)
        QND_MD5_STEP(md5_f, d, a, b, c, x[1], 0xe8c7b756, 12)
        QND_MD5_STEP(md5_f, c, d, a, b, x[2], 0x242070db, 17)
        QND_MD5_STEP(md5_f, b, c, d, a, x[3], 0xc1bdceee, 22)
        QND_MD5_STEP(md5_f, a, b, c, d, x[4], 0xf57c0faf, 7)
        QND_MD5_STEP(md5_f, d, a, b, c, x[5], 0x4787c62a, 12)
        QND_MD5_STEP(md5_f, c, d, a, b, x[6], 0xa8304613, 17)
        QND_MD5_STEP(md5_f, b, c, d, a, x[7], 0xfd469501, 22)
        QND_MD5_STEP(md5_f, a, b, c, d, x[8], 0x698098d8, 7)
        QND_MD5_STEP(md5_f, d, a, b, c, x[9], 0x8b44f7af, 12)
        QND_MD5_STEP(md5_f, c, d, a, b, x[10], 0xffff5bb1, 17)
        QND_MD5_STEP(md5_f, b, c, d, a, x[11], 0x895cd7be, 22)
        QND_MD5_STEP(md5_f, a, b, c, d, x[12], 0x6b901122, 7)
        QND_MD5_STEP(md5_f, d, a, b, c, x[13], 0xfd987193, 12)
        QND_MD5_STEP(md5_f, c, d, a, b, x[14], 0xa679438e, 17)
        QND_MD5_STEP(md5_f, b, c, d, a, x[15], 0x49b40821, 22)

        QND_MD5_STEP(md5_g, a, b, c, d, x[1], 0xf61e2562, 5)
        QND_MD5_STEP(md5_g, d, a, b, c, x[6], 0xc040b340, 9)
        QND_MD5_STEP(md5_g, c, d, a, b, x[11], 0x265e5a51, 14)
        QND_MD5_STEP(md5_g, b, c, d, a, x[0], 0xe9b6c7aa, 20)
        QND_MD5_STEP(md5_g, a, b, c, d, x[5], 0xd62f105d, 5)
        QND_MD5_STEP(md5_g, d, a, b, c, x[10], 0x02441453, 9)
        QND_MD5_STEP(md5_g, c, d, a, b, x[15], 0xd8a1e681, 14)
        QND_MD5_STEP(md5_g, b, c, d, a, x[4], 0xe7d3fbc8, 20)
        QND_MD5_STEP(md5_g, a, b, c, d, x[9], 0x21e1cde6, 5)
        QND_MD5_STEP(md5_g, d, a, b, c, x[14], 0xc33707d6, 9)
        QND_MD5_STEP(md5_g, c, d, a, b, x[3], 0xf4d50d87, 14)
        QND_MD5_STEP(md5_g, b, c, d, a, x[8], 0x455a14ed, 20)
        QND_MD5_STEP(md5_g, a, b, c, d, x[13], 0xa9e3e905, 5)
        QND_MD5_STEP(md5_g, d, a, b, c, x[2], 0xfcefa3f8, 9)
        QND_MD5_STEP(md5_g, c, d, a, b, x[7], 0x676f02d9, 14)
        QND_MD5_STEP(md5_g, b, c, d, a, x[12], 0x8d2a4c8a, 20)

        QND_MD5_STEP(md5_h, a, b, c, d, x[5], 0xfffa3942, 4)
        QND_MD5_STEP(md5_h, d, a, b, c, x[8], 0x8771f681, 11)
        QND_MD5_STEP(md5_h, c, d, a, b, x[11], 0x6d9d6122, 16)
        QND_MD5_STEP(md5_h, b, c, d, a, x[14], 0xfde5380c, 23)
        QND_MD5_STEP(md5_h, a, b, c, d, x[1], 0xa4beea44, 4)
        QND_MD5_STEP(md5_h, d, a, b, c, x[4], 0x4bdecfa9, 11)
        QND_MD5_STEP(md5_h, c, d, a, b, x[7], 0xf6bb4b60, 16)
        QND_MD5_STEP(md5_h, b, c, d, a, x[10], 0xbebfbc70, 23)
        QND_MD5_STEP(md5_h, a, b, c, d, x[13], 0x289b7ec6, 4)
        QND_MD5_STEP(md5_h, d, a, b, c, x[0], 0xeaa127fa, 11)
        QND_MD5_STEP(md5_h, c, d, a, b, x[3], 0xd4ef3085, 16)
        QND_MD5_STEP(md5_h, b, c, d, a, x[6], 0x04881d05, 23)
        QND_MD5_STEP(md5_h, a, b, c, d, x[9], 0xd9d4d039, 4)
        QND_MD5_STEP(md5_h, d, a, b, c, x[12], 0xe6db99e5, 11)
        QND_MD5_STEP(md5_h, c, d, a, b, x[15], 0x1fa27cf8, 16)
        QND_MD5_STEP(md5_h, b, c, d, a, x[2], 0xc4ac5665, 23)

        QND_MD5_STEP(md5_i, a, b, c, d, x[0], 0xf4292244, 6)
        QND_MD5_STEP(md5_i, d, a, b, c, x[7], 0x432aff97, 10)
        QND_MD5_STEP(md5_i, c, d, a, b, x[14], 0xab9423a7, 15)
        QND_MD5_STEP(md5_i, b, c, d, a, x[5], 0xfc93a039, 21)
        QND_MD5_STEP(md5_i, a, b, c, d, x[12], 0x655b59c3, 6)
        QND_MD5_STEP(md5_i, d, a, b, c, x[3], 0x8f0ccc92, 10)
        QND_MD5_STEP(md5_i, c, d, a, b, x[10], 0xffeff47d, 15)
        QND_MD5_STEP(md5_i, b, c, d, a, x[1], 0x85845dd1, 21)
        QND_MD5_STEP(md5_i, a, b, c, d, x[8], 0x6fa87e4f, 6)
        QND_MD5_STEP(md5_i, d, a, b, c, x[15], 0xfe2ce6e0, 10)
        QND_MD5_STEP(md5_i, c, d, a, b, x[6], 0xa3014314, 15)
        QND_MD5_STEP(md5_i, b, c, d, a, x[13], 0x4e0811a1, 21)
        QND_MD5_STEP(md5_i, a, b, c, d, x[4], 0xf7537e82, 6)
        QND_MD5_STEP(md5_i, d, a, b, c, x[11], 0xbd3af235, 10)
        QND_MD5_STEP(md5_i, c, d, a, b, x[2], 0x2ad7d2bb, 15)
        QND_MD5_STEP(md5_i, b, c, d, a, x[9], 0xeb86d391, 21)

        state[0] += a;
        state[1] += b;
        state[2] += c;
        state[3] += d;
    }
}

#undef QND_MD5_STEP

}  // namespace

void Md5::reset() {
    state_[0] = 0x67452301;
    state_[1] = 0xefcdab89;
    state_[2] = 0x98badcfe;
    state_[3] = 0x10325476;
    bytes_ = 0;
}

// If the buffer is partly filled, it is topped up first. If the input runs out before the buffer
// reaches 64 bytes, the call returns. Otherwise that block is compressed, whole blocks are taken
// straight from data, and the remainder, under 64 bytes, is kept at the start of the buffer.
void Md5::update(const std::uint8_t* data, std::size_t length) {
    if (length == 0) return;
    // Read before bytes_ grows: the number of bytes already waiting in the buffer.
    std::size_t used = static_cast<std::size_t>(bytes_ % 64);
    bytes_ += length;
    if (used != 0) {
        const std::size_t take = length < 64 - used ? length : 64 - used;
        std::memcpy(buffer_ + used, data, take);
        data += take;
        length -= take;
        if (used + take < 64) return;
        md5_blocks(state_, buffer_, 1);
    }
    md5_blocks(state_, data, length / 64);
    data += length / 64 * 64;
    // Example: with 10 bytes waiting and 150 new ones, 54 complete the buffer and 96 remain. One
    // block goes straight through and 32 bytes are kept.
    std::memcpy(buffer_, data, length % 64);
}

void Md5::finish(std::uint8_t out[16]) {
    const std::uint64_t bits = bytes_ * 8;
    std::uint8_t pad[72] = {0x80};
    const std::size_t used = static_cast<std::size_t>(bytes_ % 64);
    // Padding stops 8 bytes short of a block boundary. With 20 bytes held it adds 36 (0x80, then
    // zeros) to reach 56; with 60 held it adds 60 to reach 120. The 8-byte length then completes
    // the block. The bit count is taken before the padding changes bytes_.
    const std::size_t pad_length = used < 56 ? 56 - used : 120 - used;
    std::uint8_t length_le[8];
    for (int i = 0; i < 8; ++i) length_le[i] = static_cast<std::uint8_t>(bits >> (8 * i));
    update(pad, pad_length);
    update(length_le, 8);
    for (int i = 0; i < 4; ++i) store_le(state_[i], out + 4 * i);
    std::memset(buffer_, 0, sizeof buffer_);
    reset();
}

void md5(const std::uint8_t* data, std::size_t length, std::uint8_t out[16]) {
    Md5 context;
    context.update(data, length);
    context.finish(out);
}

}  // namespace qnd::crypto
