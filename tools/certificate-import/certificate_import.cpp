// qnd-certificate-import: adds the user's PKCS#12 files to the certificate
// store (a private copy, with its certificates kept beside it so that the
// signing dialog lists it without a password), and certification
// authorities to the store's "ac" folder.
//
//   qnd-certificate-import [--store DIR] [--password-file FILE|-] FILE.p12...
//   qnd-certificate-import [--store DIR] --authority CERT.pem...
//
// The password is the first line of a file (or of standard input with "-"),
// never a command-line argument, where other users could see it; every file
// of one call takes the same password. The store is
// $XDG_DATA_HOME/quendaloft/certificados unless --store names another.
#include "platform/atomic_file.hpp"
#include "platform/console.hpp"
#include "platform/password_file.hpp"
#include "platform/paths.hpp"
#include "platform/read_file.hpp"
#include "platform/secret_text.hpp"
#include "signer/certificado.hpp"
#include "signer/repositorio.hpp"

#include <openssl/pem.h>

#include <sys/stat.h>

#include <cstdio>
#include <cstring>
#include <iostream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using namespace qnd::signer;

// `name`: the name the tool was started under (installed, quendaloft-certificate-import).
void usage(std::ostream& out, const std::string& name) {
    out << "usage: " << name << " [--store DIR] --password-file FILE|- FILE.p12...\n"
        << "       " << name << " [--store DIR] --authority CERT.pem...\n";
}

int usage_error(const std::string& name, const std::string& problem) {
    std::cerr << name << ": " << problem << "\n";
    usage(std::cerr, name);
    return 2;
}

// One certificate (PEM or DER) as PEM text; empty when it is none.
std::string authority_pem(const fs::path& file) {
    const qnd::ReadResult r = qnd::read_regular_file(file, 1u << 20);
    if (!r.ok()) return {};
    const BioPtr in(BIO_new_mem_buf(r.bytes.data(), static_cast<int>(r.bytes.size())));
    X509Ptr cert(PEM_read_bio_X509(in.get(), nullptr, nullptr, nullptr));
    if (!cert) {
        const auto* p = reinterpret_cast<const unsigned char*>(r.bytes.data());
        cert.reset(d2i_X509(nullptr, &p, static_cast<long>(r.bytes.size())));
    }
    if (!cert || X509_check_ca(cert.get()) == 0) return {};
    const BioPtr out(BIO_new(BIO_s_mem()));
    if (PEM_write_bio_X509(out.get(), cert.get()) != 1) return {};
    char* data = nullptr;
    const long n = BIO_get_mem_data(out.get(), &data);
    return std::string(data, static_cast<std::size_t>(n));
}

}  // namespace

int main(int argc, char** argv) {
    const std::string name = qnd::console::program_name(argc > 0 ? argv[0] : nullptr, "qnd-certificate-import");
    fs::path store;
    std::string password_file;
    bool authorities = false;
    std::vector<fs::path> files;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if ((a == "--store" || a == "--password-file") && i + 1 >= argc) {
            return usage_error(name, a + " needs a value");
        } else if (a == "--store") {
            store = argv[++i];
        } else if (a == "--password-file") {
            password_file = argv[++i];
        } else if (a == "--authority") {
            authorities = true;
        } else if (a == "--help" || a == "-h") {
            usage(std::cout, name);
            return 0;
        } else if (!a.empty() && a[0] == '-' && a != "-") {
            return usage_error(name, "unknown option: " + a);
        } else {
            files.emplace_back(a);
        }
    }
    if (files.empty()) return usage_error(name, "no file to import");
    if (authorities && !password_file.empty()) return usage_error(name, "--authority takes no --password-file");
    if (!authorities && password_file.empty()) return usage_error(name, "a PKCS#12 file needs --password-file");
    if (store.empty()) store = qnd::paths::certificate_store_dir();

    int failures = 0;
    if (authorities) {
        std::error_code ec;
        fs::create_directories(store / "ac", ec);
        for (const fs::path& file : files) {
            const std::string pem = authority_pem(file);
            if (pem.empty()) {
                std::cerr << name << ": " << file.string() << ": not a certification authority's certificate\n";
                ++failures;
                continue;
            }
            const fs::path target = store / "ac" / (file.stem().string() + ".pem");
            const qnd::ReplaceResult written = qnd::replace_file(target, pem, qnd::NewFileMode::UserDefault);
            if (!written.replaced()) {
                std::cerr << name << ": cannot write " << target.string() << "\n";
                ++failures;
                continue;
            }
            if (written.flush_error != 0) {
                std::cerr << name << ": " << target.string()
                          << " is written, but its folder could not be flushed: " << std::strerror(written.flush_error)
                          << "\n";
            }
            std::cout << "authority " << target.string() << "\n";
        }
        return failures == 0 ? 0 : 1;
    }

    qnd::SecretText password;
    if (const std::string problem = qnd::read_password_file(password_file, password); !problem.empty()) {
        std::cerr << name << ": " << problem << "\n";
        return 1;
    }
    for (const fs::path& file : files) {
        std::string why;
        const auto copy = importar_pkcs12(file, password, store, why);
        if (!copy) {
            std::cerr << name << ": " << file.string() << ": " << why << "\n";
            ++failures;
            continue;
        }
        ConteudoPkcs12 content;
        std::string holder;  // Latin-1, as the signer keeps names
        if (abrir_pkcs12(*copy, &password, content) == AberturaPkcs12::Aberto) {
            holder = nome_titular(content.certificado.get());
        }
        std::cout << "imported " << copy->string() << ": " << qnd::console::from_latin1(holder) << "\n";
    }
    return failures == 0 ? 0 : 1;
}
