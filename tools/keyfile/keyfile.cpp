// qnd-keyfile: makes the transmission key file (the key medium the
// transmission opens) from an RSA key pair, and writes the public half for
// the reception server.
//
//   qnd-keyfile --out kvt.dat --password-file FILE [--key private.pem]
//               [--public-out public.pem] [--user-id ID] [--user-name NAME] [--force]
//   qnd-keyfile --public-of kvt.dat --public-out public.pem
//
// Without --key a new 1024-bit pair is made. The password is read from a
// file (or standard input with --password-file -), never from the command
// line, where other users could see it.
//
// Each file is replaced whole through the platform's atomic replace, the
// public half first. Two files cannot change in one step: a run stopped
// between the two leaves the new public half beside the old key file.
// --public-of writes the public half of an existing key file again (no
// password needed) when the file given does not already hold it; the demo's
// set-up runs it at every start, so such a pair mends itself.
//
// The key-media kit keeps one open medium for every process of the user, so
// the tool opens it only under the medium's lock that the transmission
// takes too, waiting for it as long as a send does.
#include <openssl/bn.h>
#include <openssl/core_names.h>
#include <openssl/param_build.h>
#include <openssl/evp.h>
#include <openssl/pem.h>

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "keymedia/last_error.hpp"
#include "keymedia/masking.hpp"
#include "keymedia/provisioning.hpp"
#include "keymedia/qxsoft32.h"
#include "platform/shared_state.hpp"
#include "platform/atomic_file.hpp"
#include "platform/console.hpp"
#include "platform/key_medium.hpp"
#include "platform/password_file.hpp"
#include "platform/read_file.hpp"

namespace {

struct Options {
    std::string public_of;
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
        << " [--public-out PUBLIC.pem] [--user-id ID] [--user-name NAME] [--force]\n"
        << "       " << name << " --public-of KEYFILE --public-out PUBLIC.pem\n";
}

int usage_error(const std::string& name, const std::string& problem) {
    std::cerr << name << ": " << problem << "\n";
    usage(std::cerr, name);
    return 2;
}

enum class Parsed { Run, Help, Wrong };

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
            return Parsed::Help;
        } else if (a == "--public-of") {
            if (!value(&o->public_of)) return Parsed::Wrong;
        } else if (a == "--out") {
            if (!value(&o->out)) return Parsed::Wrong;
        } else if (a == "--password-file") {
            if (!value(&o->password_file)) return Parsed::Wrong;
        } else if (a == "--key") {
            if (!value(&o->key)) return Parsed::Wrong;
        } else if (a == "--public-out") {
            if (!value(&o->public_out)) return Parsed::Wrong;
        } else if (a == "--user-id") {
            if (!value(&o->user_id)) return Parsed::Wrong;
        } else if (a == "--user-name") {
            if (!value(&o->user_name)) return Parsed::Wrong;
        } else if (a == "--force") {
            o->force = true;
        } else {
            *problem = "unknown option: " + a;
            return Parsed::Wrong;
        }
    }
    if (!o->public_of.empty()) {
        if (o->public_out.empty() || !o->out.empty() || !o->password_file.empty() || !o->key.empty()) {
            *problem = "--public-of takes --public-out and nothing else";
            return Parsed::Wrong;
        }
        return Parsed::Run;
    }
    if (o->out.empty() || o->password_file.empty()) {
        *problem = "--out and --password-file are needed";
        return Parsed::Wrong;
    }
    return Parsed::Run;
}

struct Key {
    ~Key() { EVP_PKEY_free(pkey); }
    EVP_PKEY* pkey = nullptr;
};

// Far beyond a PEM key or a key file; more is no file of ours.
constexpr std::size_t kLargestInput = 4u << 20;

// The whole of an input file, or empty with the line that says why it could
// not be read (a file that is missing or shut is not a wrong one).
qnd::ReadResult read_input(const std::string& path, std::string* problem) {
    qnd::ReadResult r = qnd::read_regular_file(path, kLargestInput);
    if (!r.ok()) *problem = qnd::read_failure_text(path, r, kLargestInput);
    return r;
}

// Why `path` cannot be written, when its folder is not there: the tool
// makes no folder, and finds out before it makes anything.
std::string folder_problem(const std::string& path) {
    const std::filesystem::path folder = std::filesystem::path(path).parent_path();
    struct stat st {};
    if (::stat(folder.empty() ? "." : folder.c_str(), &st) != 0) return "cannot write " + path + ": " + std::strerror(errno);
    if (!S_ISDIR(st.st_mode)) return "cannot write " + path + ": " + std::strerror(ENOTDIR);
    return {};
}

// The pair of --key, or a new one; false with the line that says why.
bool load_or_make(const std::string& path, Key* key, std::string* problem) {
    if (path.empty()) {
        key->pkey = EVP_RSA_gen(1024);
        if (key->pkey == nullptr) *problem = "cannot make an RSA key pair";
        return key->pkey != nullptr;
    }
    const qnd::ReadResult pem = read_input(path, problem);
    if (!pem.ok()) return false;
    BIO* in = BIO_new_mem_buf(pem.bytes.data(), static_cast<int>(pem.bytes.size()));
    if (in != nullptr) key->pkey = PEM_read_bio_PrivateKey(in, nullptr, nullptr, nullptr);
    BIO_free(in);
    if (key->pkey == nullptr) *problem = path + " holds no RSA private key in PEM";
    return key->pkey != nullptr;
}

bool part(EVP_PKEY* pkey, const char* name, std::uint8_t* out, int length) {
    BIGNUM* bn = nullptr;
    if (EVP_PKEY_get_bn_param(pkey, name, &bn) != 1) return false;
    const bool ok = BN_num_bytes(bn) <= length && BN_bn2binpad(bn, out, length) == length;
    BN_clear_free(bn);
    return ok;
}

// Commits one replacement; says why when the old file stays. A new file
// whose folder could not be flushed stands, and is only reported.
bool put_in_place(qnd::AtomicFile& file, const std::string& path) {
    if (file.commit()) return true;
    if (!file.replaced()) {
        std::cerr << "qnd-keyfile: cannot replace " << path << ": " << std::strerror(file.error()) << "\n";
        return false;
    }
    std::cerr << "qnd-keyfile: " << path << " is written, but its folder could not be flushed: "
              << std::strerror(file.error()) << "\n";
    return true;
}

// The medium's lock, waited for as a send waits; says why when it is not had.
qnd::RunLock medium_lock() {
    qnd::RunLock lock = qnd::take_key_medium_lock();
    switch (lock.outcome()) {
    case qnd::RunLock::Outcome::Held: break;
    case qnd::RunLock::Outcome::Busy:
        std::cerr << "qnd-keyfile: the key medium is in use by another program (for more than "
                  << qnd::kKeyMediumWait.count() / 1000 << " s); try again once it is done\n";
        break;
    case qnd::RunLock::Outcome::Failed:
        if (const qnd::SharedStateFolder state = qnd::find_shared_state_folder(); !state.found()) {
            std::cerr << "qnd-keyfile: no place can hold the user's shared state, where the key medium's lock "
                         "lives: "
                      << qnd::describe_refusals(state) << "; remove what stands at "
                      << state.refused.front().place.string() << " (or have the machine's administrator remove it) "
                      << "and try again\n";
        } else {
            std::cerr << "qnd-keyfile: cannot take the key medium's lock " << qnd::key_medium_lock_path() << "\n";
        }
        break;
    }
    return lock;
}

// A failure of the kit as the user can act on it: the cause where the
// kit's own record names one, else its code and message. The medium is
// still open when `opened`.
std::string kit_failure(uint32_t rc, uint32_t h, bool opened) {
    char function[33] = {};
    char message[129] = {};
    qx_get_last_error(h, nullptr, function, nullptr, message);
    const std::string_view reporter(function), said(message);
    if (rc == QX_E_BAD_ARGUMENT && reporter == "get_password") {
        uint32_t minimum = 0;
        if (!opened || qx_get_min_pass_len(h, &minimum) != 0) return "the password is too short for a key file";
        return "the password is too short: a key file takes one of at least " + std::to_string(minimum) +
               " characters";
    }
    if (rc == QX_E_BAD_ARGUMENT && reporter == "qx_on" && said == "Bad special media argument") {
        return "the key-media kit does not take a path this long (at most " +
               std::to_string(qnd::kKeyFilePathRoom - 1) +
               " bytes made absolute, with the name the file is made under beside its target)";
    }
    if (rc == QX_E_BAD_ARGUMENT && reporter == "kit_lock") {
        return "the key medium is in use by another program (it kept the key-media kit busy for more than " +
               std::to_string(qnd::kKeyMediumWait.count() / 1000) + " s); try again once it is done";
    }
    if (rc == QX_E_BAD_ARGUMENT && reporter == "qx_on") {
        return "the key medium is in use by another program (open on another key file); try again once it is done";
    }
    char code[16];
    std::snprintf(code, sizeof code, "0x%x", static_cast<unsigned>(rc));
    return std::string("the kit answered ") + code + (said.empty() ? "" : ": " + std::string(said));
}

// The public key as the key file holds it; null when `path` holds none (a
// missing file is never made by looking). Called with the medium's lock.
EVP_PKEY* public_half_of(const std::string& path) {
    std::error_code ec;
    if (!std::filesystem::is_regular_file(path, ec)) return nullptr;
    uint32_t h = 0;
    rsa_public_key stored{};
    uint32_t rc = qx_on(&h, get_media_struct_addr(2), path.c_str());
    // A failed open leaves the entry to whoever holds it.
    if (rc == 0) {
        rc = qx_get_public_key(h, &stored);
        qx_off(h);
    }
    if (rc != 0 || stored.modulus_length == 0) return nullptr;
    BIGNUM* n = BN_bin2bn(stored.modulus, static_cast<int>(stored.modulus_length), nullptr);
    BIGNUM* e = BN_bin2bn(stored.exponent, static_cast<int>(stored.exponent_length), nullptr);
    OSSL_PARAM_BLD* build = OSSL_PARAM_BLD_new();
    OSSL_PARAM* params = nullptr;
    if (n && e && build && OSSL_PARAM_BLD_push_BN(build, OSSL_PKEY_PARAM_RSA_N, n) == 1 &&
        OSSL_PARAM_BLD_push_BN(build, OSSL_PKEY_PARAM_RSA_E, e) == 1) {
        params = OSSL_PARAM_BLD_to_param(build);
    }
    EVP_PKEY* key = nullptr;
    EVP_PKEY_CTX* ctx = params ? EVP_PKEY_CTX_new_from_name(nullptr, "RSA", nullptr) : nullptr;
    if (ctx && EVP_PKEY_fromdata_init(ctx) == 1) (void)EVP_PKEY_fromdata(ctx, &key, EVP_PKEY_PUBLIC_KEY, params);
    EVP_PKEY_CTX_free(ctx);
    OSSL_PARAM_free(params);
    OSSL_PARAM_BLD_free(build);
    BN_free(n);
    BN_free(e);
    return key;
}

// Whether `path` already holds `key`'s public half, whole.
bool holds_public_half(const std::string& path, EVP_PKEY* key) {
    std::FILE* f = std::fopen(path.c_str(), "r");
    if (!f) return false;
    EVP_PKEY* found = PEM_read_PUBKEY(f, nullptr, nullptr, nullptr);
    std::fclose(f);
    const bool same = found != nullptr && EVP_PKEY_eq(found, key) == 1;
    EVP_PKEY_free(found);
    return same;
}

// Replaces `path` with `key`'s public half. It is public: the file keeps
// the mode of the one it replaces.
bool write_public_half(const std::string& path, EVP_PKEY* key) {
    qnd::AtomicFile file(path, qnd::NewFileMode::KeepExisting);
    if (!file.open()) {
        std::cerr << "qnd-keyfile: cannot write " << path << ": " << std::strerror(file.error()) << "\n";
        return false;
    }
    if (PEM_write_PUBKEY(file.stream(), key) != 1) {
        std::cerr << "qnd-keyfile: cannot write " << path << "\n";
        return false;
    }
    return put_in_place(file, path);
}

// --public-of: the public half of an existing key file, written again only
// when the file does not hold it already.
int mend_public_half(const Options& o) {
    std::string problem;
    if (!read_input(o.public_of, &problem).ok() || !(problem = folder_problem(o.public_out)).empty()) {
        std::cerr << "qnd-keyfile: " << problem << "\n";
        return 1;
    }
    Key stored;
    {
        const qnd::RunLock lock = medium_lock();
        if (!lock.held()) return 1;
        stored.pkey = public_half_of(o.public_of);
    }
    if (stored.pkey == nullptr) {
        std::cerr << "qnd-keyfile: " << o.public_of << " holds no public key\n";
        return 1;
    }
    if (holds_public_half(o.public_out, stored.pkey)) return 0;
    return write_public_half(o.public_out, stored.pkey) ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
    const std::string name = qnd::console::program_name(argc > 0 ? argv[0] : nullptr, "qnd-keyfile");
    Options o;
    std::string problem;
    switch (parse(argc, argv, &o, &problem)) {
        case Parsed::Help: usage(std::cout, name); return 0;
        case Parsed::Wrong: return usage_error(name, problem);
        case Parsed::Run: break;
    }
    if (!o.public_of.empty()) return mend_public_half(o);
    for (const std::string* output : {&o.out, &o.public_out}) {
        if (output->empty()) continue;
        if (problem = folder_problem(*output); !problem.empty()) {
            std::cerr << name << ": " << problem << "\n";
            return 1;
        }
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
    if (!load_or_make(o.key, &key, &problem)) {
        std::cerr << "qnd-keyfile: " << problem << "\n";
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
    // old key file or the new one is there, never half of either. It is the
    // user's alone, whatever file it replaces.
    qnd::AtomicFile replacement(o.out, qnd::NewFileMode::Private);
    const std::filesystem::path work = replacement.open() ? replacement.hand_over() : std::filesystem::path();
    if (work.empty()) {
        std::cerr << "qnd-keyfile: cannot write beside " << o.out << ": " << std::strerror(replacement.error()) << "\n";
        return 1;
    }
    std::string failure;
    {
        const qnd::RunLock lock = medium_lock();
        if (!lock.held()) {
            qnd::keymedia::wipe(password.data(), password.size());
            return 1;
        }
        // The kit's record then tells of this run's calls only.
        qnd::keymedia::set_last_error(1, 0, "", "", "");
        uint32_t h = 0;
        uint32_t rc = qx_on(&h, get_media_struct_addr(2), work.c_str());
        const bool opened = rc == 0;
        if (rc == 0) rc = qx_format(h);
        if (rc == 0) {
            user_details user{};
            // The record holds 32 characters, unterminated when full.
            std::memcpy(user.user_id, o.user_id.data(), std::min(o.user_id.size(), sizeof user.user_id));
            std::memcpy(user.user_name, o.user_name.data(), std::min(o.user_name.size(), sizeof user.user_name));
            user.key_size = static_cast<uint32_t>(length);
            rc = qnd::keymedia::provision_with_pair(h, &user, password.c_str(), primes.data(), pub);
        }
        qnd::keymedia::wipe(password.data(), password.size());
        if (rc != 0) failure = kit_failure(rc, h, opened);
        // A failed open leaves the entry to whoever holds it.
        if (opened) qx_off(h);
    }
    if (!failure.empty()) {
        std::cerr << "qnd-keyfile: " << failure << "\n";
        return 1;
    }
    // The public half first, then the key file: the public half can always
    // be made again from the key file that stands (--public-of), never the
    // other way round.
    if (!o.public_out.empty() && !write_public_half(o.public_out, key.pkey)) return 1;
    if (!put_in_place(replacement, o.out)) {
        // The old key file stands: its public half goes back beside it.
        if (!o.public_out.empty()) {
            Key stored;
            if (const qnd::RunLock lock = medium_lock(); lock.held()) stored.pkey = public_half_of(o.out);
            if (stored.pkey != nullptr && !holds_public_half(o.public_out, stored.pkey)) {
                (void)write_public_half(o.public_out, stored.pkey);
            }
        }
        return 1;
    }
    return 0;
}
