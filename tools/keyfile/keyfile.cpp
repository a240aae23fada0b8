// qnd-keyfile: makes the transmission key file (the key medium the
// transmission opens) from an RSA key pair, and writes the public half for
// the reception server.
//
//   qnd-keyfile --out kvt.dat --password-file FILE [--key private.pem]
//               [--public-out public.pem] [--user-id ID] [--user-name NAME] [--force]
//
// Without --key a new 1024-bit pair is made. The password is read from a
// file (or standard input with --password-file -), never from the command
// line, where other users could see it.
#include <openssl/bn.h>
#include <openssl/core_names.h>
#include <openssl/evp.h>
#include <openssl/pem.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <string>
#include <vector>

#include "keymedia/masking.hpp"
#include "keymedia/provisioning.hpp"
#include "keymedia/qxsoft32.h"
#include "platform/atomic_file.hpp"
#include "platform/console.hpp"
#include "platform/password_file.hpp"

namespace {

struct Options {
    std::string out;
    std::string password_file;
    std::string key;
    std::string public_out;
    std::string user_id = "TRANSMISSAO";
    std::string user_name = "Chave de transmissao";
    bool force = false;
};

// `name`: the name the tool was started under (installed, quendaloft-keyfile).
void usage(std::ostream& out, const std::string& name) {
    out << "usage: " << name << " --out KEYFILE --password-file FILE|- [--key PRIVATE.pem]\n"
        << "       " << std::string(name.size(), ' ')
        << " [--public-out PUBLIC.pem] [--user-id ID] [--user-name NAME] [--force]\n";
}

int usage_error(const std::string& name, const std::string& problem) {
    std::cerr << name << ": " << problem << "\n";
    usage(std::cerr, name);
    return 2;
}

enum class Parsed { run, help, wrong };

// What is wrong goes to `problem`, for the one line that names it.
Parsed parse(int argc, char** argv, Options* o, std::string* problem) {
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        auto value = [&](std::string* into) {
            if (i + 1 >= argc) {
                *problem = a + " needs a value";
                return false;
            }
            *into = argv[++i];
            return true;
        };
        if (a == "--help" || a == "-h") {
            return Parsed::help;
        } else if (a == "--out") {
            if (!value(&o->out)) return Parsed::wrong;
        } else if (a == "--password-file") {
            if (!value(&o->password_file)) return Parsed::wrong;
        } else if (a == "--key") {
            if (!value(&o->key)) return Parsed::wrong;
        } else if (a == "--public-out") {
            if (!value(&o->public_out)) return Parsed::wrong;
        } else if (a == "--user-id") {
            if (!value(&o->user_id)) return Parsed::wrong;
        } else if (a == "--user-name") {
            if (!value(&o->user_name)) return Parsed::wrong;
        } else if (a == "--force") {
            o->force = true;
        } else {
            *problem = "unknown option: " + a;
            return Parsed::wrong;
        }
    }
    if (o->out.empty() || o->password_file.empty()) {
        *problem = "--out and --password-file are needed";
        return Parsed::wrong;
    }
    return Parsed::run;
}

struct Key {
    ~Key() { EVP_PKEY_free(pkey); }
    EVP_PKEY* pkey = nullptr;
};

bool load_or_make(const std::string& path, Key* key) {
    if (path.empty()) {
        key->pkey = EVP_RSA_gen(1024);
        return key->pkey != nullptr;
    }
    std::FILE* f = std::fopen(path.c_str(), "r");
    if (!f) return false;
    key->pkey = PEM_read_PrivateKey(f, nullptr, nullptr, nullptr);
    std::fclose(f);
    return key->pkey != nullptr;
}

bool part(EVP_PKEY* pkey, const char* name, std::uint8_t* out, int length) {
    BIGNUM* bn = nullptr;
    if (EVP_PKEY_get_bn_param(pkey, name, &bn) != 1) return false;
    const bool ok = BN_num_bytes(bn) <= length && BN_bn2binpad(bn, out, length) == length;
    BN_clear_free(bn);
    return ok;
}

}  // namespace

int main(int argc, char** argv) {
    const std::string name = qnd::console::program_name(argc > 0 ? argv[0] : nullptr, "qnd-keyfile");
    Options o;
    std::string problem;
    switch (parse(argc, argv, &o, &problem)) {
        case Parsed::help: usage(std::cout, name); return 0;
        case Parsed::wrong: return usage_error(name, problem);
        case Parsed::run: break;
    }
    std::string password;
    {
        qnd::SecretText line;
        problem = qnd::read_password_file(o.password_file, line);
        if (problem.empty() && line.empty()) problem = "no password in " + o.password_file + " (its first line is empty)";
        if (!problem.empty()) {
            std::cerr << name << ": " << problem << "\n";
            return 1;
        }
        password.assign(line.view());
    }
    if (std::filesystem::exists(o.out) && !o.force) {
        std::cerr << "qnd-keyfile: " << o.out << " exists (use --force to replace it)\n";
        return 1;
    }
    Key key;
    if (!load_or_make(o.key, &key)) {
        std::cerr << "qnd-keyfile: cannot read an RSA private key from " << o.key << "\n";
        return 1;
    }
    const int bits = EVP_PKEY_get_bits(key.pkey);
    const int length = bits / 8;
    if (bits % 8 != 0 || (length != 64 && length != 96 && length != 128)) {
        std::cerr << "qnd-keyfile: the key must have 512, 768 or 1024 bits\n";
        return 1;
    }
    qnd::keymedia::Secret<128> primes;
    rsa_public_key pub{};
    pub.modulus_length = static_cast<uint32_t>(length);
    pub.exponent_length = 4;
    if (!part(key.pkey, OSSL_PKEY_PARAM_RSA_FACTOR1, primes.data(), length / 2) ||
        !part(key.pkey, OSSL_PKEY_PARAM_RSA_FACTOR2, primes.data() + length / 2, length / 2) ||
        !part(key.pkey, OSSL_PKEY_PARAM_RSA_N, pub.modulus, length) ||
        !part(key.pkey, OSSL_PKEY_PARAM_RSA_E, pub.exponent, 4)) {
        std::cerr << "qnd-keyfile: the key's primes must each fill half the modulus and its exponent 4 bytes\n";
        return 1;
    }

    // The new key file is made whole under a name of its own beside the old
    // one, then takes its place in one step: whatever stops the tool, the
    // old key file or the new one is there, never half of either.
    qnd::AtomicFile replacement(o.out, qnd::NewFileMode::KeepExistingElsePrivate);
    const std::filesystem::path work = replacement.open() ? replacement.hand_over() : std::filesystem::path();
    if (work.empty()) {
        std::cerr << "qnd-keyfile: cannot write beside " << o.out << ": " << std::strerror(replacement.error()) << "\n";
        return 1;
    }
    uint32_t h = 0;
    uint32_t rc = qx_on(&h, get_media_struct_addr(2), work.c_str());
    if (rc == 0) rc = qx_format(h);
    if (rc == 0) {
        user_details user{};
        // The record holds 32 characters, unterminated when full.
        std::memcpy(user.user_id, o.user_id.data(), std::min(o.user_id.size(), sizeof user.user_id));
        std::memcpy(user.user_name, o.user_name.data(), std::min(o.user_name.size(), sizeof user.user_name));
        user.key_size = static_cast<uint32_t>(length);
        rc = qnd::keymedia::provision_with_pair(h, &user, password.c_str(), primes.data(), pub);
    }
    qx_off(h);
    qnd::keymedia::wipe(password.data(), password.size());
    if (rc != 0) {
        std::cerr << "qnd-keyfile: the kit answered 0x" << std::hex << rc << "\n";
        return 1;
    }
    if (!replacement.commit() && !replacement.replaced()) {
        std::cerr << "qnd-keyfile: cannot replace " << o.out << ": " << std::strerror(replacement.error()) << "\n";
        return 1;
    }
    if (!o.public_out.empty()) {
        std::FILE* f = std::fopen(o.public_out.c_str(), "w");
        if (!f || PEM_write_PUBKEY(f, key.pkey) != 1) {
            if (f) std::fclose(f);
            std::cerr << "qnd-keyfile: cannot write " << o.public_out << "\n";
            return 1;
        }
        std::fclose(f);
    }
    return 0;
}
