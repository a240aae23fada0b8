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
// $XDG_DATA_HOME/quendaloft/certificados unless --store names another (made
// when missing, in a folder that must be there).
//
// Every file is read and checked before the store is touched: a file that
// is missing or cannot be read is named with the system's reason, one that
// is read but is not what it should be with what it is not, and a run with
// any such file imports none. A run that fails takes away what it made.
#include "platform/atomic_file.hpp"
#include "platform/console.hpp"
#include "platform/password_file.hpp"
#include "platform/paths.hpp"
#include "platform/read_file.hpp"
#include "platform/secret_text.hpp"
#include "signer/certificado.hpp"
#include "signer/ossl.hpp"
#include "signer/repositorio.hpp"

#include <openssl/err.h>
#include <openssl/pem.h>

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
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

// Far beyond a certificate or a PKCS#12 file (the store reads no more of one).
constexpr std::size_t kLargestInput = 4u << 20;

// One certificate (PEM or DER) as PEM text; empty when it is none.
std::string authority_pem(const std::string& bytes) {
    const BioPtr in(BIO_new_mem_buf(bytes.data(), static_cast<int>(bytes.size())));
    X509Ptr cert(PEM_read_bio_X509(in.get(), nullptr, nullptr, nullptr));
    if (!cert) {
        const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
        cert.reset(d2i_X509(nullptr, &p, static_cast<long>(bytes.size())));
    }
    if (!cert || X509_check_ca(cert.get()) == 0) return {};
    const BioPtr out(BIO_new(BIO_s_mem()));
    if (PEM_write_bio_X509(out.get(), cert.get()) != 1) return {};
    char* data = nullptr;
    const long n = BIO_get_mem_data(out.get(), &data);
    return std::string(data, static_cast<std::size_t>(n));
}

// What the store would refuse of a PKCS#12 file, found before anything is
// written: the import checks every file first. Empty when it would take it.
std::string pkcs12_problem(const fs::path& file, const qnd::SecretText& password) {
    ConteudoPkcs12 content;
    switch (abrir_pkcs12(file, &password, content)) {
        case AberturaPkcs12::SenhaErrada: return "wrong password";
        case AberturaPkcs12::Ilegivel: {
            const ErroOpenSsl e = ultimo_erro_openssl();
            return "not a PKCS#12 file that opens" + (e.codigo != 0 ? ": " + e.texto : std::string());
        }
        case AberturaPkcs12::Aberto: break;
    }
    if (!content.chave || X509_check_private_key(content.certificado.get(), content.chave.get()) != 1) {
        ERR_clear_error();
        return "it holds no private key for its certificate";
    }
    return {};
}

// The store's folders that a run made, and the files it added there, taken
// away again when the run fails: a failed import leaves the store as it
// found it (a file it replaced stays replaced).
class StoreChanges {
public:
    // Notes the folders of `store` (and of `store`/ac with `authorities`)
    // that are missing, from the outermost in, before they are made.
    StoreChanges(const fs::path& store, bool authorities) : store_(store) {
        const fs::path innermost = authorities ? store / "ac" : store;
        for (fs::path p = innermost; !p.empty(); p = p.parent_path()) {
            std::error_code ec;
            if (fs::exists(fs::symlink_status(p, ec))) break;
            made_.insert(made_.begin(), p);
            if (p == p.parent_path()) break;
        }
        std::error_code ec;
        for (fs::recursive_directory_iterator it(store, ec), end; !ec && it != end; it.increment(ec)) {
            before_.push_back(it->path());
        }
    }
    StoreChanges(const StoreChanges&) = delete;
    StoreChanges& operator=(const StoreChanges&) = delete;
    ~StoreChanges() {
        if (kept_) return;
        // Only what bears the name of a file this run added.
        std::error_code ec;
        std::vector<fs::path> added;
        for (fs::recursive_directory_iterator it(store_, ec), end; !ec && it != end; it.increment(ec)) {
            if (std::find(before_.begin(), before_.end(), it->path()) != before_.end()) continue;
            for (const std::string& name : names_) {
                if (it->path().filename().string().rfind(name, 0) == 0) added.push_back(it->path());
            }
        }
        for (const fs::path& p : added) fs::remove(p, ec);
        for (auto p = made_.rbegin(); p != made_.rend(); ++p) fs::remove(*p, ec);  // only when empty
    }

    // The name a file of this run gets in the store (its copy and what is
    // kept beside it begin with it).
    void adding(const std::string& name) { names_.push_back(name); }
    void keep() { kept_ = true; }

private:
    fs::path store_;
    std::vector<fs::path> made_;
    std::vector<fs::path> before_;
    std::vector<std::string> names_;
    bool kept_ = false;
};

// Why a store named on the command line cannot be made: the tool makes the
// store's own folder, never the folders it would lie in.
std::string store_problem(const fs::path& store) {
    std::error_code ec;
    if (fs::is_directory(store, ec)) return {};
    if (fs::exists(fs::symlink_status(store, ec))) return "cannot use the store " + store.string() + ": " + std::strerror(ENOTDIR);
    const fs::path parent = store.has_parent_path() ? store.parent_path() : fs::path(".");
    struct stat st {};
    if (::stat(parent.c_str(), &st) != 0) return "cannot make the store " + store.string() + ": " + std::strerror(errno);
    if (!S_ISDIR(st.st_mode)) return "cannot make the store " + store.string() + ": " + std::strerror(ENOTDIR);
    return {};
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
    if (!store.empty()) {
        if (const std::string problem = store_problem(store); !problem.empty()) {
            std::cerr << name << ": " << problem << "\n";
            return 1;
        }
    }

    // Every file is read and checked before the store is touched: a run
    // with one file that cannot be taken imports none.
    int failures = 0;
    std::vector<std::string> pems;
    qnd::SecretText password;
    if (!authorities) {
        if (const std::string problem = qnd::read_password_file(password_file, password); !problem.empty()) {
            std::cerr << name << ": " << problem << "\n";
            return 1;
        }
    }
    for (const fs::path& file : files) {
        const qnd::ReadResult r = qnd::read_regular_file(file, kLargestInput);
        std::string problem;
        if (!r.ok()) {
            problem = qnd::read_failure_text(file, r, kLargestInput);
        } else if (authorities) {
            pems.push_back(authority_pem(r.bytes));
            if (pems.back().empty()) problem = file.string() + ": not a certification authority's certificate";
        } else if (std::string why = pkcs12_problem(file, password); !why.empty()) {
            problem = file.string() + ": " + why;
        }
        if (!problem.empty()) {
            std::cerr << name << ": " << problem << "\n";
            ++failures;
        }
    }
    if (failures != 0) return 1;

    if (store.empty()) store = qnd::paths::certificate_store_location();
    StoreChanges changes(store, authorities);
    {
        // It holds private keys: made the user's alone (one that is there
        // keeps its mode). A named store's folder is there already.
        std::error_code ec;
        if (store.has_parent_path()) fs::create_directories(store.parent_path(), ec);
        ::mkdir(store.c_str(), 0700);
        if (authorities) fs::create_directories(store / "ac", ec);
    }
    if (authorities) {
        for (std::size_t i = 0; i < files.size(); ++i) {
            const fs::path target = store / "ac" / (files[i].stem().string() + ".pem");
            changes.adding(target.filename().string());
            const qnd::ReplaceResult written = qnd::replace_file(target, pems[i], qnd::NewFileMode::UserDefault);
            if (!written.replaced()) {
                std::cerr << name << ": cannot write " << target.string() << ": " << std::strerror(written.error)
                          << "\n";
                return 1;
            }
            if (written.flush_error != 0) {
                std::cerr << name << ": " << target.string()
                          << " is written, but its folder could not be flushed: " << std::strerror(written.flush_error)
                          << "\n";
            }
            std::cout << "authority " << target.string() << "\n";
        }
        changes.keep();
        return 0;
    }

    for (const fs::path& file : files) {
        std::string why;
        changes.adding(file.filename().string());
        const auto copy = importar_pkcs12(file, password, store, why);
        if (!copy) {
            std::cerr << name << ": " << file.string() << ": " << why << "\n";
            return 1;
        }
        ConteudoPkcs12 content;
        std::string holder;  // Latin-1, as the signer keeps names
        if (abrir_pkcs12(*copy, &password, content) == AberturaPkcs12::Aberto) {
            holder = nome_titular(content.certificado.get());
        }
        std::cout << "imported " << copy->string() << ": " << qnd::console::from_latin1(holder) << "\n";
    }
    changes.keep();
    return 0;
}
