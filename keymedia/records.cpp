/*
 * Lays out the records of the key file and converts them to and from the kit's structures. User
 * details are tagged, length-prefixed fields; the public key is a length-prefixed modulus and
 * exponent; the private key is an enciphered record checked against the public key; there are also
 * certificate, password-expiry, attempt-counter and protection records. Checked records go through
 * read_checked_slot and write_checked_slot, and the private key goes through read_enciphered and
 * write_enciphered under an 8-byte key. The other records use plain file_read and file_write.
 * read_private_key depends on read_public_key, since the unwrapped primes are validated against
 * the published modulus.
 */
#include "keymedia/records.hpp"

#include <algorithm>
#include <cstring>

#include "keymedia/bytes.hpp"
#include "keymedia/crypto_bridge.hpp"
#include "keymedia/key_file.hpp"
#include "keymedia/kit_state.hpp"
#include "keymedia/last_error.hpp"
#include "keymedia/masking.hpp"

namespace qnd::keymedia {
namespace {

// Bytes of the slot that the user-details fields may occupy; with both names at 32 characters, the
// five fields total 36 + 36 + 12 + 6 + 10 = 100.
constexpr std::size_t kUserDetailsSize = 100;
// Bytes the public-key record may occupy: two 2-byte lengths plus the modulus and the exponent.
constexpr std::size_t kPublicKeySize = 136;

// Appends tagged fields to a buffer: a 16-bit length, the two tag characters, then the value, so
// each field takes 4 + length bytes. The caller must supply the room, since no bound is checked
// here.
class Writer {
public:
    explicit Writer(std::uint8_t* p) : p_(p) {}
    void field(const char tag[2], const void* value, std::size_t length) {
        put_u16(p_ + n_, static_cast<std::uint32_t>(length));
        p_[n_ + 2] = static_cast<std::uint8_t>(tag[0]);
        p_[n_ + 3] = static_cast<std::uint8_t>(tag[1]);
        std::memcpy(p_ + n_ + 4, value, length);
        n_ += 4 + length;
    }
    std::size_t size() const { return n_; }

private:
    std::uint8_t* p_;
    std::size_t n_ = 0;
};

// Every private-key failure yields this one code and message, whether the record is damaged or was
// deciphered under a wrong key.
std::uint32_t unusable_private_key(std::uint32_t h) {
    return fail(QX_E_KEY_FILE, h, 0, "parse_privkey_buf", entry(h).key_file_path,
                "Unable to get the private key from the key file, either because the password is "
                "invalid, or because the file has been corrupted");
}

// The primes must be odd, make the modulus the medium publishes, and come
// with its exponent: then the private exponent the operations derive is the
// inverse of that exponent, and every result is the right one.
std::uint32_t check_key_pair(std::uint32_t h, const std::uint8_t* primes, std::uint32_t length,
                             const std::uint8_t* exponent, std::uint32_t exponent_length) {
    // The published key comes from the public-key record, and a failure reading it is returned
    // unchanged.
    rsa_public_key published{};
    if (const std::uint32_t rc = read_public_key(h, &published)) return rc;
    // The two primes are stored back to back, each length / 2 bytes long. For a 128-byte modulus,
    // the big-endian low bytes tested for oddness are primes[63] and primes[127].
    const std::uint32_t half = length / 2;
    if (length == 0 || length % 2 != 0 || published.modulus_length != length ||
        published.exponent_length != exponent_length ||
        std::memcmp(published.exponent, exponent, exponent_length) != 0 || (primes[half - 1] & 1) == 0 ||
        (primes[length - 1] & 1) == 0)
        return unusable_private_key(h);
    // Held in a Secret, so the recomputed modulus is wiped on return.
    Secret<kMaxModulus> modulus;
    if (modulus_of(primes, modulus.data(), length) != 0 ||
        std::memcmp(modulus.data(), published.modulus, length) != 0)
        return unusable_private_key(h);
    return QX_OK;
}

// The detail carries the 1-based field number, so the last error shows which field failed.
std::uint32_t bad_user_info(std::uint32_t h, std::uint32_t field) {
    return fail(QX_E_BAD_FORMAT, h, field, "parse_user_buf", entry(h).key_file_path,
                "Badly formatted user-info file");
}

}  // namespace

// Each field keeps only its low byte: a year of 124 (counted from 1900) stays 124, while 300 would
// become 44.
void put_date6(std::uint8_t* p, const qx_date& d) {
    p[0] = static_cast<std::uint8_t>(d.year);
    p[1] = static_cast<std::uint8_t>(d.month);
    p[2] = static_cast<std::uint8_t>(d.day);
    p[3] = static_cast<std::uint8_t>(d.hour);
    p[4] = static_cast<std::uint8_t>(d.minute);
    p[5] = static_cast<std::uint8_t>(d.second);
}

qx_date get_date6(const std::uint8_t* p) {
    qx_date d{};
    d.year = p[0];
    d.month = p[1];
    d.day = p[2];
    d.hour = p[3];
    d.minute = p[4];
    d.second = p[5];
    return d;
}

// Fields must appear in the fixed order ID, NM, KD, KS, CT. For example, a 5-character ID takes
// bytes 0..8, so the NM header must start at byte 9.
std::uint32_t read_user_details(std::uint32_t h, user_details* out) {
    std::uint8_t slot[layout::kSlot];
    if (const std::uint32_t rc = read_checked_slot(h, layout::kUserDetails, slot)) return rc;
    user_details u{};
    static const char* const kTags[5] = {"ID", "NM", "KD", "KS", "CT"};
    std::size_t at = 0;
    for (std::uint32_t field = 1; field <= 5; ++field) {
        // Both the 4-byte header and the value must end within the 100-byte area, which is checked
        // before and after advancing.
        if (at + 4 > kUserDetailsSize) return bad_user_info(h, field);
        const std::size_t length = get_u16(slot + at);
        if (slot[at + 2] != kTags[field - 1][0] || slot[at + 3] != kTags[field - 1][1])
            return bad_user_info(h, field);
        const std::uint8_t* value = slot + at + 4;
        at += 4 + length;
        if (at > kUserDetailsSize) return bad_user_info(h, field);
        switch (field) {
            case 1:
                if (length > 32) return bad_user_info(h, field);
                std::memcpy(u.user_id, value, length);
                break;
            case 2:
                if (length > 32) return bad_user_info(h, field);
                std::memcpy(u.user_name, value, length);
                break;
            case 3:
                if (length != 8) return bad_user_info(h, field);
                std::memcpy(u.key_id, value, 8);
                break;
            case 4:
                if (length != 2) return bad_user_info(h, field);
                u.key_size = get_u16(value);
                break;
            default:
                if (length != 6) return bad_user_info(h, field);
                u.created = get_date6(value);
                break;
        }
    }
    // The output is written only when every field parses, so a format error leaves *out untouched;
    // a null out just validates the record.
    if (out) *out = u;
    return QX_OK;
}

std::uint32_t write_user_details(std::uint32_t h, const user_details& in) {
    std::uint8_t slot[layout::kSlot] = {};
    Writer w(slot);
    // Names are written up to their first zero byte or 32 bytes, so unterminated 32-byte arrays
    // are accepted.
    w.field("ID", in.user_id, strnlen(in.user_id, 32));
    w.field("NM", in.user_name, strnlen(in.user_name, 32));
    w.field("KD", in.key_id, 8);
    std::uint8_t size[2];
    put_u16(size, in.key_size);
    w.field("KS", size, 2);
    std::uint8_t date[6];
    put_date6(date, in.created);
    w.field("CT", date, 6);
    if (w.size() > kUserDetailsSize)
        return fail(QX_E_INTERNAL_RANGE, h, 0, "mk_user_buf", "", "buf_size > USER_DETAILS_SIZE");
    // The rest of the slot stays zero from its initializer.
    return write_checked_slot(h, layout::kUserDetails, slot);
}

std::uint32_t read_public_key(std::uint32_t h, rsa_public_key* out) {
    std::uint8_t slot[layout::kSlot];
    if (const std::uint32_t rc = read_checked_slot(h, layout::kPublicKey, slot)) return rc;
    // Layout: a 16-bit modulus length at 0, the modulus from 2, a 16-bit exponent length right
    // after the modulus, and the exponent from 4 + modulus length.
    const std::uint32_t modulus_length = get_u16(slot);
    // This bound is checked before the exponent length is read at 2 + modulus_length, which keeps
    // that read inside the record.
    if (modulus_length > kMaxModulus || 4 + modulus_length > kPublicKeySize)
        return fail(QX_E_INTERNAL_RANGE, h, 0, "parse_pubkey_buf", "", "buf_size > PUBKEY_BUF_SIZE");
    const std::uint32_t exponent_length = get_u16(slot + 2 + modulus_length);
    if (exponent_length > 4 || 4 + modulus_length + exponent_length > kPublicKeySize)
        return fail(QX_E_INTERNAL_RANGE, h, 0, "parse_pubkey_buf", "", "buf_size > PUBKEY_BUF_SIZE");
    rsa_public_key k{};
    k.modulus_length = modulus_length;
    std::memcpy(k.modulus, slot + 2, modulus_length);
    k.exponent_length = exponent_length;
    std::memcpy(k.exponent, slot + 4 + modulus_length, exponent_length);
    if (out) *out = k;
    return QX_OK;
}

// Rejects the same sizes that read_public_key rejects, so every record written here passes its
// size checks.
std::uint32_t write_public_key(std::uint32_t h, const rsa_public_key& key) {
    if (key.modulus_length > kMaxModulus || key.exponent_length > 4 ||
        4 + key.modulus_length + key.exponent_length > kPublicKeySize)
        return fail(QX_E_INTERNAL_RANGE, h, 0, "mk_pubkey_buf", "", "buf_size > PUBKEY_BUF_SIZE");
    std::uint8_t slot[layout::kSlot] = {};
    put_u16(slot, key.modulus_length);
    std::memcpy(slot + 2, key.modulus, key.modulus_length);
    put_u16(slot + 2 + key.modulus_length, key.exponent_length);
    std::memcpy(slot + 4 + key.modulus_length, key.exponent, key.exponent_length);
    return write_checked_slot(h, layout::kPublicKey, slot);
}

// Deciphers the record under the 8-byte key into a self-wiping buffer. Layout: a four-byte marker,
// a 16-bit exponent length at 4, the exponent at 6, a 16-bit primes length at 6 + exponent length,
// and the primes from 8 + exponent length.
std::uint32_t read_private_key(std::uint32_t h, const std::uint8_t key[8], PrivateKey* out) {
    Secret<layout::kPrivateKeySize> rec;
    if (const std::uint32_t rc = read_enciphered(h, layout::kPrivateKey, rec.size(), rec.data(), key)) return rc;
    const std::uint8_t* r = rec.data();
    const std::uint32_t exponent_length = get_u16(r + 4);
    // The primes length is read only when the exponent length is at most 4, since its position
    // depends on that length. Otherwise 0 is used, and the check below fails on the exponent
    // length.
    const std::uint32_t length = exponent_length <= 4 ? get_u16(r + 6 + exponent_length) : 0;
    if (std::memcmp(r, "VNCC", 4) != 0 || exponent_length > 4 || length > kMaxModulus ||
        8 + exponent_length + length > layout::kPrivateKeySize)
        return unusable_private_key(h);
    const std::uint8_t* exponent = r + 6;
    const std::uint8_t* primes = r + 8 + exponent_length;
    // Checked once, as it is unwrapped: a damaged key would give wrong
    // results that look like success (a decryption, a signature).
    if (const std::uint32_t rc = check_key_pair(h, primes, length, exponent, exponent_length)) return rc;
    // out is written only after the pair passes check_key_pair, and it must not be null.
    out->exponent_length = exponent_length;
    std::memcpy(out->exponent, exponent, exponent_length);
    out->length = length;
    std::memcpy(out->primes, primes, length);
    return QX_OK;
}

// Secret's constructor zeroes the record, so the bytes after the primes are enciphered as zeros.
std::uint32_t write_private_key(std::uint32_t h, const std::uint8_t key[8], const PrivateKey& in) {
    Secret<layout::kPrivateKeySize> rec;
    std::uint8_t* r = rec.data();
    std::memcpy(r, "VNCC", 4);
    put_u16(r + 4, in.exponent_length);
    std::memcpy(r + 6, in.exponent, in.exponent_length);
    put_u16(r + 6 + in.exponent_length, in.length);
    std::memcpy(r + 8 + in.exponent_length, in.primes, in.length);
    return write_enciphered(h, layout::kPrivateKey, rec.size(), rec.data(), key);
}

// Overwrites the whole slot with zeros through file_write, not through the checked-slot path.
std::uint32_t clear_private_key(std::uint32_t h) {
    const std::uint8_t zeros[layout::kSlot] = {};
    return file_write(h, layout::kPrivateKey, layout::kSlot, zeros);
}

std::uint32_t clear_public_key(std::uint32_t h) {
    const std::uint8_t zeros[layout::kSlot] = {};
    return file_write(h, layout::kPublicKey, layout::kSlot, zeros);
}

std::uint32_t read_certificate(std::uint32_t h, certificate* out) {
    // Layout: certifier ID at 0..31, a 16-bit signature length at 32, the type at 34, the
    // signature at 35..162 and the issue date at 163..168.
    std::uint8_t r[layout::kCertificateSize];
    if (const std::uint32_t rc = file_read(h, layout::kCertificate, sizeof r, r)) return rc;
    certificate c{};
    std::memcpy(c.certifier_id, r, 32);
    c.signature_length = std::min<std::uint32_t>(get_u16(r + 32), 128);
    c.certificate_type = r[34];
    std::memcpy(c.signature, r + 35, 128);
    c.issued = get_date6(r + 163);
    if (out) *out = c;
    return QX_OK;
}

std::uint32_t write_certificate(std::uint32_t h, const certificate& in) {
    std::uint8_t r[layout::kCertificateSize] = {};
    std::memcpy(r, in.certifier_id, strnlen(in.certifier_id, 32));
    put_u16(r + 32, in.signature_length);
    r[34] = static_cast<std::uint8_t>(in.certificate_type);
    std::memcpy(r + 35, in.signature, 128);
    put_date6(r + 163, in.issued);
    // A three-byte marker is written at 169, but read_certificate does not examine it.
    std::memcpy(r + 169, "QXS", 3);
    return file_write(h, layout::kCertificate, sizeof r, r);
}

// Layout: 16-bit validity days at 0; expiry year, month and day at 2..4; the force-change flag at
// 5; then 16-bit half_limit, min_length and third at 8, 10 and 12. Bytes 6 and 7 are skipped.
std::uint32_t read_password_slot(std::uint32_t h, PasswordSlot* out) {
    std::uint8_t slot[layout::kSlot];
    if (const std::uint32_t rc = read_checked_slot(h, layout::kExpiration, slot)) return rc;
    out->validity_days = get_u16(slot);
    out->expiry_year = slot[2];
    out->expiry_month = slot[3];
    out->expiry_day = slot[4];
    out->force_change = slot[5];
    out->half_limit = get_u16(slot + 8);
    out->min_length = get_u16(slot + 10);
    out->third = get_u16(slot + 12);
    return QX_OK;
}

std::uint32_t write_password_slot(std::uint32_t h, const PasswordSlot& in) {
    std::uint8_t slot[layout::kSlot] = {};
    put_u16(slot, in.validity_days);
    slot[2] = in.expiry_year;
    slot[3] = in.expiry_month;
    slot[4] = in.expiry_day;
    slot[5] = in.force_change;
    put_u16(slot + 8, in.half_limit);
    put_u16(slot + 10, in.min_length);
    put_u16(slot + 12, in.third);
    return write_checked_slot(h, layout::kExpiration, slot);
}

// The counter is a 2-byte value read with plain file_read rather than read_checked_slot.
std::uint32_t read_attempts(std::uint32_t h, std::uint32_t* out) {
    std::uint8_t b[2];
    if (const std::uint32_t rc = file_read(h, layout::kAttempts, 2, b)) return rc;
    *out = get_u16(b);
    return QX_OK;
}

// Written back the same way, through file_write.
std::uint32_t write_attempts(std::uint32_t h, std::uint32_t value) {
    std::uint8_t b[2];
    put_u16(b, value);
    return file_write(h, layout::kAttempts, 2, b);
}

// Only stored values 0, 1 and 2 are accepted. Anything else is a key-file error, and *out keeps
// its earlier value.
std::uint32_t read_sud_protection(std::uint32_t h, std::uint8_t* out) {
    std::uint8_t b = 0;
    if (const std::uint32_t rc = file_read(h, layout::kSudProtection, 1, &b)) return rc;
    if (b > 2)
        return fail(QX_E_KEY_FILE, h, 0, "get_sud_access", entry(h).key_file_path,
                    "Bad access permissions for the special user data file");
    *out = b;
    return QX_OK;
}

}  // namespace qnd::keymedia
