#pragma once
// The block-cipher mode engine shared by the key-media kit and the DES
// library: one context, driven by init_encrypt / cont_encrypt / end_encrypt.
//
// Each library keeps one engine per process (a static object). In the kit the
// engine's mode word also carries the running digest type, so a digest and a
// cipher run never interleave: the digest calls live here for that reason.
#include <cstdint>

#include "keymedia/crypto/des.hpp"
#include "keymedia/crypto/digest.hpp"

namespace qnd::crypto {

// Modes; the numbers are part of the libraries' interface.
inline constexpr std::uint32_t kModeStream = 2;
inline constexpr std::uint32_t kModeEcb = 1000;
inline constexpr std::uint32_t kModeCbc = 1001;
inline constexpr std::uint32_t kModeStreamToo = 1004;

// Digest types.
inline constexpr std::uint32_t kDigestMd5 = 1;
inline constexpr std::uint32_t kDigestMdc2 = 2;
inline constexpr std::uint32_t kDigestKitHash = 3;
inline constexpr std::uint32_t kDigestFingerprint = 4;

// Kit result codes these routines give.
inline constexpr std::uint32_t kResultBadDigest = 0xA017;
inline constexpr std::uint32_t kResultBadMode = 0xA021;

class ModeEngine {
public:
    // The CBC starting value is zero, as in the DES library until set_IV.
    ModeEngine() = default;
    // An engine whose CBC runs start from `initial_chain` (the kit's, which
    // has no set_IV, start from MDC-2's first initial value).
    explicit ModeEngine(const std::uint8_t initial_chain[8]);

    ModeEngine(const ModeEngine&) = delete;
    ModeEngine& operator=(const ModeEngine&) = delete;
    ~ModeEngine();

    // 0, or kResultBadMode for a mode not in the table (left in the mode word).
    std::uint32_t init_encrypt(std::uint32_t mode, const std::uint8_t key[8], std::int32_t decrypt);
    // 0, or kResultBadMode when no cipher mode runs. ECB and CBC process
    // length / 8 whole blocks and leave the tail of out untouched. in and out
    // may be the same buffer. With append_check (stream modes only) four
    // check bytes follow the data: written after out when enciphering;
    // compared with those after in when deciphering, giving 1 on a mismatch.
    std::uint32_t cont_encrypt(const std::uint8_t* in, std::uint8_t* out, std::uint32_t length,
                               bool append_check = false);
    // Ends a cipher run and wipes its key schedule and state; returns the
    // mode word as it was.
    std::uint32_t end_encrypt();
    // Copies at most 8 bytes into the CBC starting value; returns how many.
    std::uint32_t set_IV(const std::uint8_t* iv, std::uint32_t length);

    // Digests (types 1..4); kResultBadDigest for another type, or from
    // update/finish when no digest type is current. finish ends the digest.
    std::uint32_t digest_start(std::uint32_t type);
    std::uint32_t digest_update(const std::uint8_t* data, std::uint32_t length);
    std::uint32_t digest_finish(std::uint8_t out[16]);

    std::int32_t mode_word() const { return mode_; }

private:
    void wipe_cipher_state();
    std::uint32_t stream(const std::uint8_t* in, std::uint8_t* out, std::uint32_t length, bool append_check);

    std::int32_t mode_ = 0;
    std::int32_t decrypt_ = 0;
    DesKeySchedule schedule_{};
    std::uint8_t iv_[8]{};
    std::uint32_t chain_left_ = 0, chain_right_ = 0;
    std::uint8_t feedback_plain_[8]{};
    std::uint8_t register_[8]{};
    std::uint16_t position_ = 0;

    Md5 md5_;
    Mdc2 mdc2_;
    KitHash kit_hash_;
};

}  // namespace qnd::crypto
