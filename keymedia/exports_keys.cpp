// The user's keys: generation, the RSA operations, signatures, certificates,
// the user's details and the special-user-data file.
#include <algorithm>
#include <cstring>
#include <string>

#include "keymedia/calendar.hpp"
#include "keymedia/callback.hpp"
#include "keymedia/crypto_bridge.hpp"
#include "keymedia/frame.hpp"
#include "keymedia/key_file.hpp"
#include "keymedia/logon.hpp"
#include "keymedia/parameters.hpp"
#include "keymedia/provisioning.hpp"
#include "keymedia/records.hpp"
#include "keymedia/settings.hpp"
#include "keymedia/sud_file.hpp"

namespace qnd::keymedia {
namespace {

// Sizes are modulus lengths in bytes, so only 512-, 768- and 1024-bit keys are generated;
// provision_medium also lets 0 through to mean a medium with no keys.
bool generated_size(std::uint32_t size) { return size == 64 || size == 96 || size == 128; }

std::uint32_t key_size_refused(std::uint32_t h) {
    return fail(QX_E_KEY_SIZE, h, 0, "qx_generate", "key size", "");
}

std::uint32_t random_refused(std::uint32_t h, const char* function) {
    return fail(QX_E_NOT_SUPPORTED, h, 0, function, "random", "Random parameter should be null");
}

// Seed, primes and modulus, with the progress events of the window.
std::uint32_t make_key_pair(std::uint32_t h, std::uint32_t size, Secret<kMaxModulus>& primes,
                            rsa_public_key* pub) {
    // The window is opened and the progress range is set to the key size before the seed is
    // collected, so progress during seeding has a range to report against.
    notify(h, event::kOpen, nullptr, 1);
    notify(h, event::kProgressStart, nullptr, size);
    collect_seed(h, primes.data(), size);
    // Setting the top bit at byte 0 and at byte size / 2 starts each half of the seed with its
    // high bit set; for size 128, bytes 0 and 64 are marked.
    primes.bytes[0] |= 0x80;
    primes.bytes[size / 2] |= 0x80;
    notify(h, event::kMessage, nullptr, 2);
    const Parameters& p = shared().parameters;
    // Zeroing first leaves every byte past modulus_length and the 4-byte exponent at zero in the
    // returned key.
    std::memset(pub, 0, sizeof *pub);
    int rc = generate_primes(primes.data(), size, p.public_exponent, 4);
    if (rc == 0) rc = modulus_of(primes.data(), pub->modulus, size);
    // The close and key events are sent before rc is tested, so the window is closed on failure as
    // well as on success.
    notify(h, event::kClose, nullptr, 0);
    notify(h, event::kKey, nullptr, 1);
    // Any failure from prime generation or from the modulus step is reported as a key-size error.
    if (rc != 0) return QX_E_KEY_SIZE;
    pub->modulus_length = size;
    pub->exponent_length = 4;
    std::memcpy(pub->exponent, p.public_exponent, 4);
    // The handle entry keeps its own copy of the new public key.
    entry(h).generated_public_key = *pub;
    return QX_OK;
}

// Writes the pair under the current password key: private key first, then
// public key, so a failure never leaves a public key without its private one.
std::uint32_t store_key_pair(std::uint32_t h, const Secret<kMaxModulus>& primes, const rsa_public_key& pub) {
    // The private key is encrypted under the key of the password current at this moment, so
    // callers must install any new password before calling this.
    Secret<16> key;
    current_password_key(h, key);
    PrivateKey pk{};
    pk.exponent_length = pub.exponent_length;
    std::memcpy(pk.exponent, pub.exponent, 4);
    pk.length = pub.modulus_length;
    std::memcpy(pk.primes, primes.bytes, pub.modulus_length);
    std::uint32_t rc = write_private_key(h, key.data(), pk);
    // The plain private key is wiped right after its write, before the public key is attempted.
    wipe(&pk, sizeof pk);
    if (rc == QX_OK) rc = write_public_key(h, pub);
    return rc;
}

void fill_key_id(user_details& user, const rsa_public_key& pub) {
    // The key id is the last 8 bytes of the modulus: for a 64-byte modulus, bytes 56 to 63; with a
    // shorter or empty modulus it stays all zeros.
    std::memset(user.key_id, 0, 8);
    if (pub.modulus_length >= 8) std::memcpy(user.key_id, pub.modulus + pub.modulus_length - 8, 8);
    user.key_size = pub.modulus_length;
}

bool usable_public_key(const rsa_public_key* key) {
    // These bounds keep the RSA calls inside their buffers: the modulus fits kMaxModulus and the
    // exponent is non-empty and no longer than the modulus.
    return key && key->modulus_length > 0 && key->modulus_length <= kMaxModulus && key->exponent_length > 0 &&
           key->exponent_length <= key->modulus_length;
}

// The private-key operation with the entry's key, unmasked for the call.
std::uint32_t private_operation(std::uint32_t h, const std::uint8_t* in, std::uint8_t* out) {
    // The entry holds the private key masked; it is unmasked only in a local Secret for this call,
    // so the entry never holds the plain key.
    MediaHandleEntry& e = entry(h);
    if (e.private_key_length == 0) return QX_E_NO_KEYS;
    Secret<kMaxModulus> primes;
    std::memcpy(primes.data(), e.private_key, kMaxModulus);
    unmask(primes.data(), kMaxModulus);
    Secret<kMaxModulus> result;
    const int rc = rsa_private(in, result.data(), primes.data(), e.private_key_length, e.key_exponent,
                               e.key_exponent_length);
    // The sizes the kit cannot work are refused, never answered with an
    // unwritten block.
    if (rc != 0) return QX_E_BAD_ARGUMENT;
    // Exactly private_key_length bytes are written, so out must hold a full modulus-sized block.
    std::memcpy(out, result.data(), e.private_key_length);
    return QX_OK;
}

std::uint32_t load_for_operation(std::uint32_t h, const char* password, std::uint32_t calling_function) {
    // Logon state is taken before check_password runs, so the choice below follows the state the
    // call began in. A logged-on handle already has its key loaded; otherwise the key is loaded
    // after the password check.
    const bool was_logged_on = is_logged_on(h) == QX_OK;
    if (const std::uint32_t rc = check_password(h, password, calling_function)) return rc;
    if (!was_logged_on) return load_private_key(h);
    return QX_OK;
}

void unpack_stamp(const std::uint8_t* b, qx_date* out) {
    // The 4 bytes are a big-endian word: bits 0 to 4 hold seconds / 2, 5 to 10 minute, 11 to 15
    // hour, 16 to 20 day, 21 to 24 month, 25 to 31 years from 1980.
    const std::uint32_t v = static_cast<std::uint32_t>(b[0]) << 24 | static_cast<std::uint32_t>(b[1]) << 16 |
                            static_cast<std::uint32_t>(b[2]) << 8 | b[3];
    *out = qx_date{};
    out->second = static_cast<std::int32_t>(2 * (v & 0x1F));
    out->minute = static_cast<std::int32_t>((v >> 5) & 0x3F);
    out->hour = static_cast<std::int32_t>((v >> 11) & 0x1F);
    out->day = static_cast<std::int32_t>((v >> 16) & 0x1F);
    out->month = static_cast<std::int32_t>((v >> 21) & 0x0F);
    // The year comes back counted from 1900, so a stored offset of 5 gives year 85.
    out->year = static_cast<std::int32_t>(80 + ((v >> 25) & 0x7F));
}

void pack_stamp(const qx_date& d, std::uint8_t* b) {
    // d.year counts from 1900, so subtracting 80 gives the offset from 1980. Seconds are halved,
    // so second 59 is stored as 29 and unpacks as 58.
    const std::uint32_t v = static_cast<std::uint32_t>(d.year + 1900 - 1980) << 25 |
                            static_cast<std::uint32_t>(d.month) << 21 | static_cast<std::uint32_t>(d.day) << 16 |
                            static_cast<std::uint32_t>(d.hour) << 11 | static_cast<std::uint32_t>(d.minute) << 5 |
                            static_cast<std::uint32_t>(d.second) / 2;
    b[0] = static_cast<std::uint8_t>(v >> 24);
    b[1] = static_cast<std::uint8_t>(v >> 16);
    b[2] = static_cast<std::uint8_t>(v >> 8);
    b[3] = static_cast<std::uint8_t>(v);
}

// Digest of a certified party: user id and name in a field of blanks, then
// the modulus.
std::uint32_t certificate_fingerprint(std::uint32_t h, const char* ids, const rsa_public_key* key,
                                      std::uint32_t type, std::uint8_t out[16]) {
    std::size_t l1 = 0;
    std::size_t l2 = 0;
    // Type 1 takes a 12-byte id and a 20-byte name, type 2 takes 32 bytes of each; any other type
    // is refused.
    if (type == 1) {
        l1 = 12;
        l2 = 20;
    } else if (type == 2) {
        l1 = 32;
        l2 = 32;
    } else {
        return fail(QX_E_BAD_ARGUMENT, h, 0, "mk_cert_fp", "", "Invalid certificate type");
    }
    if (!key || key->modulus_length == 0 || key->modulus_length > kMaxModulus)
        return fail(QX_E_CERT_KEY, h, 0, "mk_cert_fp", "", "Invalid (user) public key");
    std::uint8_t buffer[64 + kMaxModulus];
    // Fields are blank-filled first, so an id or name shorter than its width, or a null ids,
    // digests as spaces.
    std::memset(buffer, ' ', 64);
    if (ids) {
        // The id starts at ids and the name at ids + 32; strnlen stops at a NUL or at the field
        // width, whichever comes first.
        std::memcpy(buffer, ids, strnlen(ids, l1));
        std::memcpy(buffer + l1, ids + 32, strnlen(ids + 32, l2));
    }
    // The modulus follows the fields directly, so 32 field bytes are hashed for type 1 and 64 for
    // type 2.
    std::memcpy(buffer + l1 + l2, key->modulus, key->modulus_length);
    digest(DigestType::KitHash, buffer, l1 + l2 + key->modulus_length, out);
    return QX_OK;
}

}  // namespace
}  // namespace qnd::keymedia

using namespace qnd::keymedia;

namespace qnd::keymedia {

std::uint32_t provision_medium(std::uint32_t h, user_details* user, const std::uint8_t* special_user_data,
                               std::uint32_t special_user_data_length, const char* new_password,
                               const char* current_password, const PairSource& pair, public_key_record* out) {
    if (!user) return QX_E_BAD_ARGUMENT;
    const std::uint32_t size = user->key_size;
    // A size of 0 passes here and leads to both keys being cleared below.
    if (size != 0 && !generated_size(size)) return key_size_refused(h);
    const std::uint32_t status = media_status(h);
    if (status == QX_E_NOT_FORMATTED) return status;
    // A medium without keys is checked against the default access code instead of the caller's
    // current password, and the copy is zeroed right after the check.
    std::string current = status == QX_E_NO_KEYS ? default_access_code() : std::string();
    const char* current_arg = status == QX_E_NO_KEYS ? current.c_str() : current_password;
    std::uint32_t rc = password_check(h, 2, current_arg);
    std::fill(current.begin(), current.end(), '\0');
    if (rc != QX_OK) return rc;

    Secret<kMaxModulus> primes;
    rsa_public_key pub{};
    // The pair is either taken from the caller, whose public key must have the requested size, or
    // generated; both happen before the password changes, so a failure here leaves the old
    // password in place.
    if (size > 0) {
        if (pair.primes) {
            if (!pair.public_key || pair.public_key->modulus_length != size) return QX_E_KEY_SIZE;
            std::memcpy(primes.data(), pair.primes, size);
            pub = *pair.public_key;
            entry(h).generated_public_key = pub;
        } else if ((rc = make_key_pair(h, size, primes, &pub)) != QX_OK) {
            return rc;
        }
    }
    // The new password is installed before the pair is stored, because store_key_pair encrypts the
    // private key under the current password key.
    if ((rc = install_new_password(h, new_password)) != QX_OK) return rc;
    if (size > 0) {
        rc = store_key_pair(h, primes, pub);
    } else {
        rc = clear_private_key(h);
        if (rc == QX_OK) rc = clear_public_key(h);
    }
    if (rc != QX_OK) return rc;

    // Only the id and the name come from the caller; the key id, key size and creation date are
    // computed, and the caller's record gets back the id and date.
    user_details stored{};
    std::memcpy(stored.user_id, user->user_id, 32);
    std::memcpy(stored.user_name, user->user_name, 32);
    fill_key_id(stored, pub);
    stored.created = to_qx_date(now_seconds());
    if ((rc = write_user_details(h, stored)) != QX_OK) return rc;
    std::memcpy(user->key_id, stored.key_id, 8);
    user->created = stored.created;

    PasswordSlot slot{};
    if ((rc = read_password_slot(h, &slot)) != QX_OK) return rc;
    // Validity comes from the parameter, cut to 16 bits. With 30 days, expiry falls 30 * 86400 =
    // 2592000 seconds from now; 0 leaves the expiry date zero. force_change is always reset.
    slot.validity_days = static_cast<std::uint32_t>(int_param(param::kValidityDays)) & 0xFFFF;
    slot.expiry_year = slot.expiry_month = slot.expiry_day = 0;
    slot.force_change = 0;
    if (slot.validity_days > 0) {
        const qx_date d = to_qx_date(now_seconds() + slot.validity_days * 86400u);
        slot.expiry_year = static_cast<std::uint8_t>(d.year);
        slot.expiry_month = static_cast<std::uint8_t>(d.month);
        slot.expiry_day = static_cast<std::uint8_t>(d.day);
    }
    if ((rc = write_password_slot(h, slot)) != QX_OK) return rc;

    // The special-user data is encrypted under the key of the newly installed password.
    Secret<16> key;
    current_password_key(h, key);
    if ((rc = write_sud(h, key.data(), special_user_data, special_user_data_length)) != QX_OK) return rc;
    // State byte 2 is written only once every other record above has been written.
    if ((rc = write_state_byte(h, 2)) != QX_OK) return rc;
    // The returned record holds the public key, the user id and the creation date; for a keyless
    // medium the key is all zeros.
    if (out) {
        std::memset(out, 0, sizeof *out);
        out->key = pub;
        std::memcpy(out->user_id, stored.user_id, 32);
        out->created = stored.created;
    }
    return QX_OK;
}

}  // namespace qnd::keymedia

QND_EXPORT uint32_t qx_generate(uint32_t h, user_details* user, const uint8_t* special_user_data,
                                uint32_t special_user_data_length, const char* new_password,
                                const char* current_password, const void* random, public_key_record* out) {
    return framed(h, [&]() -> uint32_t {
        // A non-null random argument is refused; the empty PairSource makes provision_medium
        // generate the pair itself.
        if (random != nullptr) return random_refused(h, "qx_generate");
        return provision_medium(h, user, special_user_data, special_user_data_length, new_password,
                                current_password, PairSource{}, out);
    });
}

QND_EXPORT uint32_t qx_change_RSA_keys(uint32_t h, int32_t key_size, const char* password, const void* random,
                                       public_key_record* out) {
    return framed(h, [&]() -> uint32_t {
        // Unlike qx_generate, a size of 0 is refused, so a medium always keeps a pair through this
        // call.
        if (key_size < 0 || !generated_size(static_cast<uint32_t>(key_size))) return key_size_refused(h);
        if (random != nullptr) return random_refused(h, "qx_change_RSA_keys");
        const uint32_t status = media_status(h);
        if (status == QX_E_NOT_FORMATTED) return QX_E_CHANGE_KEYS_UNFORMATTED;
        if (const uint32_t rc = check_password(h, password, calling::kChangeKeys)) return rc;
        user_details user{};
        // User details are read before generation, so a medium without them fails before any new
        // key is written.
        if (const uint32_t rc = read_user_details(h, &user)) return rc;
        const uint32_t size = static_cast<uint32_t>(key_size);
        Secret<kMaxModulus> primes;
        rsa_public_key pub{};
        if (const uint32_t rc = make_key_pair(h, size, primes, &pub)) return rc;
        // The new pair is written over the old one; the old is never dropped
        // before the new one stands.
        if (const uint32_t rc = store_key_pair(h, primes, pub)) return rc;
        // The key id and key size in the user details are updated to the new modulus; the id, name
        // and creation date are kept.
        fill_key_id(user, pub);
        if (const uint32_t rc = write_user_details(h, user)) return rc;
        if (const uint32_t rc = write_state_byte(h, 2)) return rc;
        // A logged-on handle reloads its private key, so later operations use the new key instead
        // of the one loaded at logon.
        if (is_logged_on(h) == QX_OK) {
            if (const uint32_t rc = load_private_key(h)) return rc;
        }
        if (out) {
            std::memset(out, 0, sizeof *out);
            out->key = pub;
            std::memcpy(out->user_id, user.user_id, 32);
            // The returned date is the time of the change, not the creation date held in the user
            // details.
            out->created = to_qx_date(now_seconds());
        }
        return QX_OK;
    });
}

QND_EXPORT uint32_t qx_get_user_data(uint32_t h, user_details* out) {
    return framed(h, [&] { return read_user_details(h, out); });
}

QND_EXPORT uint32_t qx_update_user_data(uint32_t h, user_details* in, const char* password) {
    return framed(h, [&]() -> uint32_t {
        if (!in) return QX_E_BAD_ARGUMENT;
        if (const uint32_t rc = check_password(h, password, calling::kUpdateUser)) return rc;
        user_details stored{};
        if (const uint32_t rc = read_user_details(h, &stored)) return rc;
        std::memcpy(stored.user_id, in->user_id, 32);
        std::memcpy(stored.user_name, in->user_name, 32);
        return write_user_details(h, stored);
    });
}

QND_EXPORT uint32_t qx_get_special_user_data(uint32_t h, uint8_t* buffer, int32_t* length, const char* password) {
    return framed(h, [&]() -> uint32_t {
        if (!length || !buffer) return QX_E_BAD_ARGUMENT;
        // *length carries the buffer capacity in, from 0 to 256, and the stored size out when the
        // read succeeds or the buffer is too small.
        if (*length > 256 || *length < 0)
            return fail(QX_E_BAD_FILE_ARG, h, 0, "qx_get_special_user_data", "", "Special-user-data parameter too long");
        uint8_t protection = 0;
        if (const uint32_t rc = read_sud_protection(h, &protection)) return rc;
        // Protection 1 needs the password for reading; 0 and other values let the read through
        // without it.
        if (protection == 1) {
            if (const uint32_t rc = check_password(h, password, calling::kReadSud)) return rc;
        }
        Secret<16> key;
        current_password_key(h, key);
        uint32_t stored = 0;
        const uint32_t rc = read_sud(h, key.data(), buffer, static_cast<uint32_t>(*length), &stored);
        if (rc == QX_OK || rc == QX_E_SUD_BUFFER_SMALL) *length = static_cast<int32_t>(stored);
        return rc;
    });
}

QND_EXPORT uint32_t qx_update_special_user_data(uint32_t h, const uint8_t* data, uint32_t length,
                                                const char* password) {
    return framed(h, [&]() -> uint32_t {
        uint8_t protection = 0;
        if (const uint32_t rc = read_sud_protection(h, &protection)) return rc;
        // Any non-zero protection needs the password for writing, which is a wider rule than for
        // reading.
        if (protection != 0) {
            if (const uint32_t rc = check_password(h, password, calling::kUpdateSud)) return rc;
        }
        Secret<16> key;
        current_password_key(h, key);
        return write_sud(h, key.data(), data, length);
    });
}

QND_EXPORT uint32_t qx_sud_file_info(uint32_t h, sud_file_info* out) {
    return framed(h, [&]() -> uint32_t {
        uint8_t protection = 0;
        if (const uint32_t rc = read_sud_protection(h, &protection)) return rc;
        if (out) {
            // The flags mirror the rules of the two functions above: writing needs the password
            // for any non-zero protection, reading only for 1.
            out->write_needs_password = protection != 0 ? 1 : 0;
            out->read_needs_password = protection == 1 ? 1 : 0;
            out->max_size = 1024;
        }
        return QX_OK;
    });
}

QND_EXPORT uint32_t qx_get_public_key(uint32_t h, rsa_public_key* out) {
    return framed(h, [&] { return read_public_key(h, out); });
}

QND_EXPORT uint32_t qx_RSA_encrypt(uint32_t h, const uint8_t* in, uint8_t* out, const rsa_public_key* key) {
    // Nothing shared is read here: the medium's own key comes through
    // qx_get_public_key, which takes the kit lock itself.
    return qnd::guarded<uint32_t>(QX_E_BAD_ARGUMENT, [&]() -> uint32_t {
        rsa_public_key own{};
        // With no key given, the medium's own public key is read and used.
        if (key == nullptr) {
            if (const uint32_t rc = qx_get_public_key(h, &own)) return rc;
            key = &own;
        }
        if (!usable_public_key(key) || !in || !out) return QX_E_BAD_ARGUMENT;
        const uint32_t length = key->modulus_length;
        // The input is compared with the modulus as a big-endian number of the same length, and a
        // larger input is refused.
        if (std::memcmp(in, key->modulus, length) > 0)
            return fail(QX_E_BAD_ARGUMENT, valid_handle(h) ? h : 0, 0, "qx_RSA_encrypt", "",
                        "Public key is smaller than encrypted/decrypted buffer");
        // The result goes to a local buffer and is copied only on success, so out is left
        // untouched on failure.
        uint8_t result[kMaxModulus];
        if (rsa_public(in, result, key->modulus, length, key->exponent, key->exponent_length) != 0)
            return QX_E_BAD_ARGUMENT;
        std::memcpy(out, result, length);
        return QX_OK;
    });
}

QND_EXPORT uint32_t qx_RSA_decrypt(uint32_t h, const uint8_t* in, uint8_t* out, const char* password) {
    return framed(h, [&]() -> uint32_t {
        if (!in || !out) return QX_E_BAD_ARGUMENT;
        // The password is checked, and the private key loaded if the handle is not logged on,
        // before the block is decrypted.
        if (const uint32_t rc = load_for_operation(h, password, calling::kDecrypt)) return rc;
        return private_operation(h, in, out);
    });
}

QND_EXPORT uint32_t qx_sign(uint32_t h, const uint8_t* data, uint32_t data_length, uint8_t* signature_out,
                            const char* password, int32_t mode) {
    // Only mode 1 is served, and it is checked before the frame is entered.
    if (mode != 1) return QX_E_NOT_SUPPORTED;
    return framed(h, [&]() -> uint32_t {
        if ((!data && data_length) || !signature_out) return QX_E_BAD_ARGUMENT;
        if (const uint32_t rc = load_for_operation(h, password, calling::kSign)) return rc;
        const uint32_t length = entry(h).private_key_length;
        if (length == 0) return QX_E_NO_KEYS;
        // Data plus the 6-byte header must fit in half the modulus: a 128-byte key allows at most
        // 58 bytes of data.
        if (static_cast<uint64_t>(data_length) + 6 > length / 2) return QX_E_DATA_TOO_LONG;
        uint8_t message[kMaxModulus / 2] = {};
        // Bit 0x80 of the header marks a stamp in bytes 2 to 5, and it is always set here; bit
        // 0x40 is added when the confirmation parameter is on. Byte 1 stays zero.
        message[0] = int_param(param::kConfirmSignature) != 0 ? 0xC0 : 0x80;
        if (message[0] & 0x40) {
            notify(h, event::kOpen, nullptr, 6);
            notify(h, event::kConfirmSignature, nullptr, 0);
            uint32_t key = 0;
            // Keys other than carriage return, line feed and escape are ignored; escape cancels
            // the signature.
            do {
                key = next_key(h);
            } while (key != 13 && key != 10 && key != kEscape);
            notify(h, event::kClose, nullptr, 0);
            if (key == kEscape) return QX_E_ESCAPE;
        }
        if (message[0] & 0x80) pack_stamp(to_qx_date(now_seconds()), message + 2);
        if (data_length) std::memcpy(message + 6, data, data_length);
        uint8_t block[kMaxModulus];
        // The message length goes in as bits: 10 bytes of data make 16 bytes, that is 128 bits.
        if (!add_redundancy(8 * (data_length + 6), length, message, block)) return QX_E_DATA_TOO_LONG;
        return private_operation(h, block, signature_out);
    });
}

QND_EXPORT uint32_t qx_verify_signature(uint32_t h, const uint8_t* signature, const rsa_public_key* key,
                                        const uint8_t* data, int32_t data_length, uint16_t mode,
                                        qx_date* stamp_out) {
    // Only mode 1 is served. The handle is checked directly instead of through the frame, and any
    // other handle's key may be given.
    if (mode != 1) return QX_E_NOT_SUPPORTED;
    return qnd::guarded<uint32_t>(QX_E_BAD_ARGUMENT, [&]() -> uint32_t {
        if (!valid_handle(h)) return QX_E_BAD_ARGUMENT;
        rsa_public_key own{};
        if (key == nullptr) {
            if (const uint32_t rc = qx_get_public_key(h, &own)) return rc;
            key = &own;
        }
        if (!usable_public_key(key) || !signature || data_length < 0 || (!data && data_length)) {
            return QX_E_BAD_ARGUMENT;
        }
        const uint32_t length = key->modulus_length;
        if (static_cast<uint32_t>(data_length) > length / 2) return QX_E_DATA_TOO_LONG;
        uint8_t block[kMaxModulus];
        if (rsa_public(signature, block, key->modulus, length, key->exponent, key->exponent_length) != 0)
            return QX_E_BAD_ARGUMENT;
        uint8_t message[kMaxModulus] = {};
        uint32_t bits = 0;
        // check_redundancy must return 1 and report the recovered length in bits.
        if (check_redundancy(&bits, length, block, message) != 1) return QX_E_BAD_SIGNATURE;
        const uint32_t expected = static_cast<uint32_t>(data_length) + 6;
        // The recovered length must be exactly the header plus the data, so a signature over data
        // of another length is rejected even if its prefix matches.
        if (bits != 8 * expected) return QX_E_BAD_SIGNATURE;
        if (data_length && std::memcmp(message + 6, data, static_cast<std::size_t>(data_length)) != 0)
            return QX_E_BAD_SIGNATURE;
        if (stamp_out) {
            *stamp_out = qx_date{};
            // A message without the 0x80 flag leaves the returned stamp all zeros.
            if (message[0] & 0x80) unpack_stamp(message + 2, stamp_out);
        }
        return QX_OK;
    });
}

QND_EXPORT uint32_t qx_certify_other(uint32_t h, const char* user_ids, const rsa_public_key* other,
                                     uint32_t certificate_type, certificate* out) {
    return framed(h, [&]() -> uint32_t {
        if (!out) return QX_E_BAD_ARGUMENT;
        uint8_t fingerprint[16];
        if (const uint32_t rc = certificate_fingerprint(h, user_ids, other, certificate_type, fingerprint))
            return rc;
        user_details own{};
        if (const uint32_t rc = read_user_details(h, &own)) return rc;
        // The certifier's key size comes from its user details. The block needs at least 17 bytes:
        // a zero byte 0, then up to n - 17 low-end bytes of the other modulus, then the 16-byte
        // fingerprint at the end.
        const uint32_t n = own.key_size;
        if (n < 17 || n > kMaxModulus)
            return fail(QX_E_CERT_KEY, h, 0, "qx_certify_other", "", "Invalid certifier RSA key");
        uint8_t block[kMaxModulus] = {};
        // With n 128, block[1..111] holds the last 111 bytes of the other modulus and
        // block[112..127] the fingerprint. other is non-null here because certificate_fingerprint
        // has checked it.
        const uint32_t m = std::min(n - 17, other->modulus_length);
        std::memcpy(block + 1, other->modulus + other->modulus_length - m, m);
        std::memcpy(block + n - 16, fingerprint, 16);
        // Caption 41 is swapped for the private operation and restored before rc is tested, so it
        // comes back on failure too.
        const std::string saved(caption(41));
        put_caption(41, "Certifying");
        uint8_t signature[kMaxModulus] = {};
        // The exported decrypt is called with no password, so it goes through its own frame and
        // load_for_operation.
        const uint32_t rc = qx_RSA_decrypt(h, block, signature, nullptr);
        put_caption(41, saved);
        if (rc != QX_OK) return rc;
        std::memset(out, 0, sizeof *out);
        std::memcpy(out->certifier_id, own.user_id, 32);
        out->signature_length = n;
        out->certificate_type = certificate_type;
        std::memcpy(out->signature, signature, n);
        out->issued = to_qx_date(now_seconds());
        return QX_OK;
    });
}

QND_EXPORT uint32_t qx_verify_certificate(uint32_t h, const char* user_ids, const rsa_public_key* subject,
                                          const certificate* cert, const rsa_public_key* certifier) {
    return handle_checked(h, [&]() -> uint32_t {
        if (!cert) return QX_E_BAD_ARGUMENT;
        uint8_t fingerprint[16];
        if (const uint32_t rc = certificate_fingerprint(h, user_ids, subject, cert->certificate_type, fingerprint))
            return rc;
        if (!usable_public_key(certifier) || certifier->modulus_length < 17)
            return fail(QX_E_CERT_KEY, h, 0, "qx_verify_certificate", "", "Invalid certifier RSA key");
        const uint32_t n = certifier->modulus_length;
        uint8_t result[kMaxModulus];
        if (rsa_public(cert->signature, result, certifier->modulus, n, certifier->exponent,
                       certifier->exponent_length) != 0)
            return QX_E_BAD_ARGUMENT;
        // Only the last 16 bytes, where qx_certify_other places the fingerprint, decide the
        // result.
        return std::memcmp(result + n - 16, fingerprint, 16) == 0 ? QX_OK : QX_E_BAD_CERTIFICATE;
    });
}

QND_EXPORT uint32_t qx_get_certificate(uint32_t h, certificate* out) {
    return framed(h, [&] { return read_certificate(h, out); });
}

QND_EXPORT uint32_t qx_put_certificate(uint32_t h, const certificate* in) {
    return framed(h, [&]() -> uint32_t {
        if (!in) return QX_E_BAD_ARGUMENT;
        return write_certificate(h, *in);
    });
}

namespace qnd::keymedia {

std::uint32_t provision_with_pair(std::uint32_t h, user_details* user, const char* new_password,
                                  const std::uint8_t* primes, const rsa_public_key& public_key) {
    // No special-user data and no current password are given, and the public key's modulus length
    // must equal user->key_size.
    return framed(h, [&] {
        PairSource pair;
        pair.primes = primes;
        pair.public_key = &public_key;
        return provision_medium(h, user, nullptr, 0, new_password, nullptr, pair, nullptr);
    });
}

}  // namespace qnd::keymedia
