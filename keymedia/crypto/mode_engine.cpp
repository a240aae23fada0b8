/*
 * Runs DES in ECB, CBC or a byte-wise feedback stream mode, and the four digests, from one context
 * whose mode word records the current run. init_encrypt sets the mode, the direction and the key
 * schedule, and for CBC loads the chain from iv_. cont_encrypt then processes data any number of
 * times, and end_encrypt clears a cipher mode and wipes the key material. The digest calls store
 * their type in the same word, so starting either kind of run replaces the other.
 */
#include "keymedia/crypto/mode_engine.hpp"

#include <cstring>

#include "keymedia/crypto/byte_order.hpp"
#include "keymedia/crypto/secure_zero.hpp"

namespace qnd::crypto {
namespace {

using U32 = std::uint32_t;

bool is_stream(std::int32_t mode) {
    return mode == static_cast<std::int32_t>(kModeStream) || mode == static_cast<std::int32_t>(kModeStreamToo);
}

bool is_digest(std::int32_t type) { return type >= 1 && type <= 4; }

}  // namespace

ModeEngine::ModeEngine(const std::uint8_t initial_chain[8]) { std::memcpy(iv_, initial_chain, 8); }

ModeEngine::~ModeEngine() { wipe_cipher_state(); }

void ModeEngine::wipe_cipher_state() {
    wipe(schedule_);
    secure_zero(&chain_left_, sizeof chain_left_);
    secure_zero(&chain_right_, sizeof chain_right_);
    secure_zero(feedback_plain_, sizeof feedback_plain_);
    secure_zero(register_, sizeof register_);
    position_ = 0;
}

// The mode and direction are stored before the switch, so an unknown mode still replaces the
// current one. iv_ is read only here, so set_IV takes effect at the next CBC init.
std::uint32_t ModeEngine::init_encrypt(std::uint32_t mode, const std::uint8_t key[8], std::int32_t decrypt) {
    mode_ = static_cast<std::int32_t>(mode);
    decrypt_ = decrypt;
    switch (mode) {
    case kModeCbc:
        chain_left_ = load_be(iv_);
        chain_right_ = load_be(iv_ + 4);
        [[fallthrough]];
    case kModeEcb:
        des_key_schedule(key, decrypt != 0, schedule_);
        return 0;
    case kModeStream:
    case kModeStreamToo:
        std::memset(feedback_plain_, 0, 8);
        std::memset(register_, 0, 8);
        position_ = 0;
        // The stream modes always schedule the key for enciphering, because both directions
        // produce the keystream by enciphering the register.
        des_key_schedule(key, false, schedule_);
        return 0;
    default:
        return kResultBadMode;
    }
}

std::uint32_t ModeEngine::cont_encrypt(const std::uint8_t* in, std::uint8_t* out, std::uint32_t length,
                                       bool append_check) {
    if (is_stream(mode_)) return stream(in, out, length, append_check);
    if (mode_ == static_cast<std::int32_t>(kModeEcb)) {
        for (std::uint32_t i = 0; i + 8 <= length; i += 8) des_block(schedule_, in + i, out + i);
        return 0;
    }
    if (mode_ != static_cast<std::int32_t>(kModeCbc)) return kResultBadMode;
    // The chain is held in locals and stored back at the end, so the next call carries on from the
    // last block. Enciphering gives C = E(P xor chain); deciphering gives P = D(C) xor chain.
    U32 c0 = chain_left_, c1 = chain_right_;
    for (std::uint32_t i = 0; i + 8 <= length; i += 8) {
        U32 l = load_be(in + i), r = load_be(in + i + 4);
        if (decrypt_ == 0) {
            l ^= c0;
            r ^= c1;
            des_block_words(schedule_, l, r);
            c0 = l;
            c1 = r;
        } else {
            // The ciphertext is saved before deciphering because in and out may be one buffer. It
            // becomes the next chain value.
            const U32 cl = l, cr = r;
            des_block_words(schedule_, l, r);
            l ^= c0;
            r ^= c1;
            c0 = cl;
            c1 = cr;
        }
        store_be(l, out + i);
        store_be(r, out + i + 4);
    }
    chain_left_ = c0;
    chain_right_ = c1;
    return 0;
}

std::uint32_t ModeEngine::stream(const std::uint8_t* in, std::uint8_t* out, std::uint32_t length,
                                 bool append_check) {
    // position_ keeps the byte offset within the 8-byte register across calls, so data may arrive
    // in chunks of any size. At offset 0 the register, which then holds the last eight cipher
    // bytes, is enciphered and XORed with the last eight plaintext bytes to give the next
    // keystream. Both start at zero after init.
    for (std::uint32_t i = 0; i < length; ++i) {
        const unsigned j = position_;
        if (j == 0) {
            des_block(schedule_, register_, register_);
            for (int k = 0; k < 8; ++k) register_[k] ^= feedback_plain_[k];
        }
        std::uint8_t plain, cipher;
        if (decrypt_ == 0) {
            plain = in[i];
            cipher = static_cast<std::uint8_t>(register_[j] ^ plain);
        } else {
            cipher = in[i];
            plain = static_cast<std::uint8_t>(register_[j] ^ cipher);
        }
        feedback_plain_[j] = plain;
        register_[j] = cipher;
        out[i] = decrypt_ == 0 ? cipher : plain;
        position_ = static_cast<std::uint16_t>((j + 1) & 7);
    }
    if (!append_check) return 0;
    // The check value is the encipherment of the register after the last byte. Enciphering writes
    // its first four bytes at out + length, so out must hold length + 4 bytes.
    std::uint8_t check[8];
    des_block(schedule_, register_, check);
    if (decrypt_ == 0) {
        std::memcpy(out + length, check, 4);
        return 0;
    }
    return std::memcmp(in + length, check, 4) == 0 ? 0 : 1;
}

std::uint32_t ModeEngine::end_encrypt() {
    const std::int32_t previous = mode_;
    // A digest type in the mode word is left in place, so ending a cipher run does not cancel a
    // digest. The cipher state is wiped in every case.
    if (is_stream(mode_) || mode_ == static_cast<std::int32_t>(kModeEcb) ||
        mode_ == static_cast<std::int32_t>(kModeCbc)) {
        mode_ = 0;
    }
    wipe_cipher_state();
    return static_cast<std::uint32_t>(previous);
}

std::uint32_t ModeEngine::set_IV(const std::uint8_t* iv, std::uint32_t length) {
    const std::uint32_t taken = length < 8 ? length : 8;
    std::memcpy(iv_, iv, taken);
    return taken;
}

std::uint32_t ModeEngine::digest_start(std::uint32_t type) {
    mode_ = static_cast<std::int32_t>(type);
    switch (type) {
    case kDigestMd5: md5_.reset(); return 0;
    case kDigestMdc2: mdc2_.reset(); return 0;
    case kDigestKitHash:
    case kDigestFingerprint: kit_hash_.reset(); return 0;
    default: return kResultBadDigest;
    }
}

std::uint32_t ModeEngine::digest_update(const std::uint8_t* data, std::uint32_t length) {
    switch (mode_) {
    case kDigestMd5: md5_.update(data, length); return 0;
    case kDigestMdc2: mdc2_.update(data, length); return 0;
    case kDigestKitHash:
    case kDigestFingerprint: kit_hash_.update(data, length); return 0;
    default: return kResultBadDigest;
    }
}

std::uint32_t ModeEngine::digest_finish(std::uint8_t out[16]) {
    if (!is_digest(mode_)) return kResultBadDigest;
    switch (mode_) {
    case kDigestMd5: md5_.finish(out); break;
    case kDigestMdc2: mdc2_.finish(out); break;
    default: kit_hash_.finish(out); break;
    }
    mode_ = 0;
    return 0;
}

}  // namespace qnd::crypto
