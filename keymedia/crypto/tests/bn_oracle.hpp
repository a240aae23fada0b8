/*
 * Moves numbers between little-endian word vectors and OpenSSL BIGNUMs by way of big-endian byte
 * strings. It also holds BIGNUMs and BN_CTXs in unique_ptrs whose deleters free them.
 */
#pragma once
// Moving numbers between the kit's internal form and OpenSSL's BIGNUM.
#include <openssl/bn.h>

#include <cstdint>
#include <memory>
#include <random>
#include <vector>

#include "keymedia/crypto/bignum.hpp"

namespace qnd::crypto::testing {

using Words = std::vector<std::uint32_t>;

struct BnFree {
    void operator()(BIGNUM* b) const { BN_free(b); }
};
using Bn = std::unique_ptr<BIGNUM, BnFree>;

struct CtxFree {
    void operator()(BN_CTX* c) const { BN_CTX_free(c); }
};
using BnCtx = std::unique_ptr<BN_CTX, CtxFree>;

inline Bn to_bn(const Words& w) {
    std::vector<std::uint8_t> be(w.size() * 4);
    // The byte string spans the whole vector, leading zero words included.
    bn_export(static_cast<int>(be.size()), w.data(), be.data());
    return Bn(BN_bin2bn(be.data(), static_cast<int>(be.size()), nullptr));
}

inline Words from_bn(const BIGNUM* b, int length) {
    std::vector<std::uint8_t> be(static_cast<std::size_t>(length));
    // BN_bn2binpad pads with leading zeros up to length bytes, and length must be a multiple of 4
    // to fill whole words.
    BN_bn2binpad(b, be.data(), length);
    Words w(static_cast<std::size_t>(length / 4));
    bn_import(length, be.data(), w.data());
    return w;
}

// A random number of `length` bytes whose top `zero_words` words are zero.
inline Words random_words(std::mt19937& rng, int length, int zero_words = 0) {
    Words w(static_cast<std::size_t>(length / 4));
    // Zeroed top words never call rng, so zero_words changes which values later draws receive. For
    // example, length 16 with zero_words 1 leaves w[3] zero.
    for (std::size_t i = 0; i < w.size(); ++i) w[i] = i + zero_words >= w.size() ? 0 : static_cast<std::uint32_t>(rng());
    return w;
}

}  // namespace qnd::crypto::testing
