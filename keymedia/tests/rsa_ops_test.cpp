/*
 * Checks the kit's RSA operations against OpenSSL. The fixture's pair_ holds an OpenSSL key pair,
 * and make_openssl_medium writes a medium that holds that pair. pair_.raw_public and raw_private
 * then give the expected unpadded results. The tests cover decryption with a password, encryption
 * with a given key or the medium's own key, signing and verifying, and certifying another key.
 * script_ holds the keys the fixture's callback types at the kit's prompts and records the events
 * the callback saw.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "keymedia/tests/kit_fixture.hpp"

namespace {

using kit_test::KitTest;

// Fills a block the length of the modulus with random bytes, then sets the first byte to half the
// modulus's first byte. Taking the first byte as the most significant, the value then stays below
// the modulus; for example, a first byte of 0xC3 gives 0x61.
std::vector<uint8_t> random_below(const rsa_public_key& key) {
    std::vector<uint8_t> v(key.modulus_length);
    qx_get_random(0, v.data(), static_cast<uint32_t>(v.size()));
    v[0] = static_cast<uint8_t>(key.modulus[0] >> 1);
    return v;
}

// The parameter is the key size in bits.
class KitRsaTest : public KitTest, public ::testing::WithParamInterface<int> {};

TEST_P(KitRsaTest, DecryptWithThePasswordMatchesOpenSsl) {
    make_openssl_medium(GetParam());
    rsa_public_key stored{};
    ASSERT_EQ(qx_get_public_key(h_, &stored), 0u);
    ASSERT_EQ(stored.modulus_length, pair_.public_key.modulus_length);
    EXPECT_EQ(std::memcmp(stored.modulus, pair_.public_key.modulus, stored.modulus_length), 0);
    for (int i = 0; i < 3; ++i) {
        const std::vector<uint8_t> in = random_below(stored);
        // The buffer is four bytes longer than the largest modulus and filled with 0xEE, so any
        // write past the block would show.
        std::vector<uint8_t> out(132, 0xEE);
        // The password is given with the call itself, and no logon is made.
        ASSERT_EQ(qx_RSA_decrypt(h_, in.data(), out.data(), "secret1"), 0u);
        EXPECT_EQ(std::vector<uint8_t>(out.begin(), out.begin() + stored.modulus_length), pair_.raw_private(in));
        // Nothing past the block is written.
        EXPECT_EQ(out[stored.modulus_length], 0xEE);
    }
    // Without a logon the entry keeps no key material.
    EXPECT_EQ(qx_is_logged_on(h_), 0xA019u);
}

TEST_P(KitRsaTest, EncryptWithAGivenKeyMatchesOpenSsl) {
    pair_.generate(GetParam());
    const std::vector<uint8_t> in = random_below(pair_.public_key);
    std::vector<uint8_t> out(pair_.public_key.modulus_length);
    // An explicit key needs no open medium.
    ASSERT_EQ(qx_RSA_encrypt(2, in.data(), out.data(), &pair_.public_key), 0u);
    EXPECT_EQ(out, pair_.raw_public(in));
}

// Each test runs with 512-, 768- and 1024-bit keys.
INSTANTIATE_TEST_SUITE_P(Sizes, KitRsaTest, ::testing::Values(512, 768, 1024), ::testing::PrintToStringParamName());

TEST_F(KitTest, EncryptRefusesAnInputAboveTheModulus) {
    pair_.generate(1024);
    std::vector<uint8_t> in(pair_.public_key.modulus, pair_.public_key.modulus + 128);
    std::vector<uint8_t> out(128, 0x55);
    // An input equal to the modulus is still accepted and encrypts to zero, so only inputs above
    // the modulus are refused.
    EXPECT_EQ(qx_RSA_encrypt(1, in.data(), out.data(), &pair_.public_key), 0u);
    EXPECT_EQ(out, std::vector<uint8_t>(128, 0));  // n^e mod n
    // Adding 1 to byte 5, and carrying into byte 4 when it wraps, pushes the input just above the
    // modulus. The refused call must leave the output buffer untouched.
    in[5] = static_cast<uint8_t>(in[5] + 1);
    if (in[5] == 0) in[4] = static_cast<uint8_t>(in[4] + 1);
    std::fill(out.begin(), out.end(), 0x55);
    EXPECT_EQ(qx_RSA_encrypt(1, in.data(), out.data(), &pair_.public_key), 0xA027u);
    EXPECT_EQ(out, std::vector<uint8_t>(128, 0x55));
    EXPECT_EQ(kit_test::last_message(1), "Public key is smaller than encrypted/decrypted buffer");
}

TEST_F(KitTest, EncryptWithoutAKeyUsesTheMediumsOwn) {
    make_openssl_medium(1024);
    const std::vector<uint8_t> in = random_below(pair_.public_key);
    std::vector<uint8_t> out(128);
    // With no key given, the medium's own public key is used.
    ASSERT_EQ(qx_RSA_encrypt(h_, in.data(), out.data(), nullptr), 0u);
    EXPECT_EQ(out, pair_.raw_public(in));
}

TEST_F(KitTest, WrongPasswordCostsAnAttemptAndLeavesNoKey) {
    make_openssl_medium(1024);
    std::vector<uint8_t> in(128, 1);
    std::vector<uint8_t> out(128, 0);
    // A wrong password is refused with 0xA013, and the output is left all zeros.
    EXPECT_EQ(qx_RSA_decrypt(h_, in.data(), out.data(), "WRONGPW"), 0xA013u);
    uint32_t attempts = 0;
    ASSERT_EQ(qx_remaining_pwd_attempts(h_, &attempts), 0u);
    // After the one wrong password, 13 attempts remain.
    EXPECT_EQ(attempts, 13u);
    EXPECT_EQ(out, std::vector<uint8_t>(128, 0));
}

TEST_F(KitTest, SignThenVerify) {
    make_openssl_medium(1024);
    // With parameter 6 at 0, signing here asks no confirmation through the callback. In
    // ConfirmedSignatureCarriesItsTime, parameter 6 keeps its default of 1 and the kit asks.
    ASSERT_EQ(qx_change_def_int_param(h_, 6, 0), 0u);
    const uint8_t data[] = "declaracao 2000";
    std::vector<uint8_t> signature(128);
    // Mode 2 is refused with 0xA002; only mode 1 signs.
    EXPECT_EQ(qx_sign(h_, data, sizeof data, signature.data(), "SECRET1", 2), 0xA002u);
    ASSERT_EQ(qx_sign(h_, data, sizeof data, signature.data(), "SECRET1", 1), 0u);
    // OpenSSL's public operation opens the kit's signature into a block
    // with the redundancy's marks: top bits 001, last nibble 6.
    const std::vector<uint8_t> block = pair_.raw_public(signature);
    EXPECT_EQ(block[0] & 0xE0, 0x20);
    EXPECT_EQ(block[127] & 0x0F, 6);
    qx_date stamp{};
    EXPECT_EQ(qx_verify_signature(h_, signature.data(), &pair_.public_key, data, sizeof data, 1, &stamp), 0u);
    // Without confirmation the header byte is 0x80, which still carries the time.
    EXPECT_EQ(stamp.year, 100);
    EXPECT_EQ(stamp.day, 11);
    uint8_t other[sizeof data];
    std::memcpy(other, data, sizeof data);
    other[0] ^= 1;
    // A flipped data bit, a shorter length and a flipped signature bit are each reported as
    // 0xA012.
    EXPECT_EQ(qx_verify_signature(h_, signature.data(), &pair_.public_key, other, sizeof other, 1, nullptr), 0xA012u);
    EXPECT_EQ(qx_verify_signature(h_, signature.data(), &pair_.public_key, data, sizeof data - 1, 1, nullptr), 0xA012u);
    signature[64] ^= 1;
    EXPECT_EQ(qx_verify_signature(h_, signature.data(), &pair_.public_key, data, sizeof data, 1, nullptr), 0xA012u);
    EXPECT_EQ(qx_verify_signature(h_, signature.data(), &pair_.public_key, data, sizeof data, 2, nullptr), 0xA002u);
    std::vector<uint8_t> too_long(65, 'x');
    // Verifying accepts no more than 64 bytes, while signing already refuses 59.
    EXPECT_EQ(qx_verify_signature(h_, signature.data(), &pair_.public_key, too_long.data(), 65, 1, nullptr), 0xA018u);
    EXPECT_EQ(qx_sign(h_, too_long.data(), 59, signature.data(), "SECRET1", 1), 0xA018u);
    // Lengths whose header bytes would wrap the count are too long as well.
    for (uint32_t length : {0xFFFFFFFFu, 0xFFFFFFFAu})
        EXPECT_EQ(qx_sign(h_, too_long.data(), length, signature.data(), "SECRET1", 1), 0xA018u) << length;
}

TEST_F(KitTest, DecryptAfterTheKeysAreRemovedFindsNoKeys) {
    make_openssl_medium(1024);
    std::vector<uint8_t> in(128, 1);
    std::vector<uint8_t> out(128, 0);
    ASSERT_EQ(qx_RSA_decrypt(h_, in.data(), out.data(), "SECRET1"), 0u);
    user_details user{};
    std::strcpy(user.user_id, "USER01");
    user.key_size = 0;
    // qx_generate with key_size 0 changes the password to SECRET2 and leaves the medium without
    // keys. Decrypting and signing under the new password then report 0xA006.
    ASSERT_EQ(qx_generate(h_, &user, nullptr, 0, "SECRET2", "SECRET1", nullptr, nullptr), 0u);
    EXPECT_EQ(qx_RSA_decrypt(h_, in.data(), out.data(), "SECRET2"), 0xA006u);
    EXPECT_EQ(qx_sign(h_, in.data(), 4, out.data(), "SECRET2", 1), 0xA006u);
}

TEST_F(KitTest, ConfirmedSignatureCarriesItsTime) {
    make_openssl_medium(1024);
    clock_now_ = 1234567890;  // 13 February 2009 23:31:30
    const uint8_t data[] = "abc";
    std::vector<uint8_t> signature(128, 0);
    // Escape (27) at the confirmation cancels the signature with 0xA026 and leaves the buffer all
    // zeros. The callback must have seen event 12.
    script_.keys = {27};
    EXPECT_EQ(qx_sign(h_, data, 3, signature.data(), "SECRET1", 1), 0xA026u);
    EXPECT_EQ(signature, std::vector<uint8_t>(128, 0));
    EXPECT_TRUE(script_.saw(12, 0));
    // Typing X then Enter confirms, and the signature then carries the time of clock_now_.
    script_.keys = {'X', 13};
    ASSERT_EQ(qx_sign(h_, data, 3, signature.data(), "SECRET1", 1), 0u);
    qx_date stamp{};
    ASSERT_EQ(qx_verify_signature(h_, signature.data(), &pair_.public_key, data, 3, 1, &stamp), 0u);
    // The stamp counts years from 1900 and months from 1.
    EXPECT_EQ(stamp.year, 109);
    EXPECT_EQ(stamp.month, 2);
    EXPECT_EQ(stamp.day, 13);
    EXPECT_EQ(stamp.hour, 23);
    EXPECT_EQ(stamp.minute, 31);
    EXPECT_EQ(stamp.second, 30);
}

TEST_F(KitTest, CertifyThenVerify) {
    make_openssl_medium(1024);
    kit_test::OpenSslPair other;
    other.generate(512);
    char ids[64] = {};
    // The identity is 64 bytes made of two 32-byte fields; the second begins at offset 32.
    std::strcpy(ids, "CLIENTE01");
    std::strcpy(ids + 32, "Joao Souza");
    rsa_public_key own{};
    ASSERT_EQ(qx_get_public_key(h_, &own), 0u);
    for (uint32_t type : {1u, 2u}) {
        certificate cert{};
        // The first attempt asks for the password, and with no scripted answer it fails with
        // 0xA026. Typing SECRET1 then lets the second attempt succeed.
        ASSERT_EQ(qx_certify_other(h_, ids, &other.public_key, type, &cert), 0xA026u);  // asks: nobody answers
        script_.type("SECRET1");
        ASSERT_EQ(qx_certify_other(h_, ids, &other.public_key, type, &cert), 0u);
        EXPECT_STREQ(cert.certifier_id, "USER01");
        EXPECT_EQ(cert.signature_length, 128u);
        EXPECT_EQ(cert.certificate_type, type);
        // Handle 0 verifies with the certifier's own public key and needs no open medium.
        EXPECT_EQ(qx_verify_certificate(0, ids, &other.public_key, &cert, &own), 0u);
        char changed[64];
        std::memcpy(changed, ids, 64);
        changed[33] = 'j';
        // Changing one letter in the second identity field breaks the certificate, which is
        // reported as 0xA052.
        EXPECT_EQ(qx_verify_certificate(0, changed, &other.public_key, &cert, &own), 0xA052u);
        certificate bad = cert;
        bad.certificate_type = 3;
        // A certificate type of 3 is refused with 0xA027 before any check of the signature.
        EXPECT_EQ(qx_verify_certificate(0, ids, &other.public_key, &bad, &own), 0xA027u);
    }
    char caption[80] = {};
    ASSERT_EQ(qx_get_def_str_param(h_, 41, caption), 0u);
    EXPECT_STREQ(caption, "RSA decryption");
}

}  // namespace
