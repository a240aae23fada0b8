/*
 * Keeps the user's PKCS#12 files listable without a password by caching their certificates beside
 * them as PEM, and builds certificate chains. listar walks the folder in name order and takes a
 * cached entry when entrada_guardada finds one at least as new as its file. Otherwise it opens the
 * file through abrir_pkcs12, first with no password and then with the one pedir gives, and writes
 * the cache with guardar_certificados. importar_pkcs12 reuses abrir_pkcs12 to check a file, then
 * copies its bytes and its cache into the folder. construir_cadeia checks a leaf against an
 * X509_STORE such as the one autoridades fills from the "ac" folder and the system's paths.
 */
#include "signer/repositorio.hpp"

#include "platform/atomic_file.hpp"
#include "platform/paths.hpp"
#include "platform/read_file.hpp"

#include <openssl/err.h>
#include <openssl/pem.h>

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <system_error>

namespace qnd::signer {

namespace fs = std::filesystem;

namespace {

// PKCS#12 files and certificate files are small; anything bigger is not one.
constexpr std::size_t kTamanhoMaximoArquivo = 4u << 20;

// Chooses by extension only. importar_pkcs12 uses the same test to decide whether to append ".p12"
// to its copy, so listar picks that copy up.
bool e_pkcs12(const fs::path& p) { return paths::has_extension(p, ".p12") || paths::has_extension(p, ".pfx"); }

// Answers the modification time to the nanosecond, or nullopt when stat fails or the path is no
// regular file. A missing .crt therefore makes entrada_guardada fall back to opening the PKCS#12
// file.
std::optional<struct timespec> modificado(const fs::path& p) {
    struct stat st {};
    if (::stat(p.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return std::nullopt;
    return st.st_mtim;
}

// Equal times count as not older, so a cache stamped in the same instant as its file is still
// taken. Example: a = {100, 5}, b = {100, 5} gives true; a = {99, 999999999}, b = {100, 0} gives
// false.
bool nao_mais_antigo(const struct timespec& a, const struct timespec& b) {
    return a.tv_sec > b.tv_sec || (a.tv_sec == b.tv_sec && a.tv_nsec >= b.tv_nsec);
}

// Every certificate of a PEM text, or of one DER certificate.
PilhaX509Ptr ler_certificados(const std::string& bytes) {
    // If the stack or the memory bio cannot be made, the answer is a null pointer, which callers
    // test before counting.
    PilhaX509Ptr pilha(sk_X509_new_null());
    const BioPtr bio(BIO_new_mem_buf(bytes.data(), static_cast<int>(bytes.size())));
    if (!pilha || !bio) return {};
    while (X509* c = PEM_read_bio_X509(bio.get(), nullptr, nullptr, nullptr)) sk_X509_push(pilha.get(), c);
    // The bytes are tried as one DER certificate only when no PEM block was found. A DER file
    // therefore yields at most one certificate.
    if (sk_X509_num(pilha.get()) == 0) {
        const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
        if (X509* c = d2i_X509(nullptr, &p, static_cast<long>(bytes.size()))) sk_X509_push(pilha.get(), c);
    }
    ERR_clear_error();  // the end of the PEM text is reported as an error
    return pilha;
}

// The certificate a file without a matching key stands for: the first that
// is no certification authority, else the first.
X509* folha_de(const STACK_OF(X509)* certificados) {
    // X509_check_ca answers 0 for a certificate that is no authority, so the loop returns the
    // first such. For [root CA, intermediate CA, end entity] it returns the third.
    for (int i = 0; i < sk_X509_num(certificados); ++i) {
        X509* c = sk_X509_value(certificados, i);
        if (X509_check_ca(c) == 0) return c;
    }
    // When every certificate is an authority, the first is taken. An empty stack gives null, which
    // abrir_pkcs12 reports as Ilegivel. The returned pointer still belongs to the stack.
    return sk_X509_num(certificados) > 0 ? sk_X509_value(certificados, 0) : nullptr;
}

// A cache is taken only when both files are regular files and the .crt is not older than the
// PKCS#12 file. Replacing the PKCS#12 file with a newer one therefore makes listar open it again.
std::optional<EntradaRepositorio> entrada_guardada(const fs::path& arquivo) {
    const fs::path guardado = caminho_certificados(arquivo);
    const auto data_arquivo = modificado(arquivo);
    const auto data_guardado = modificado(guardado);
    if (!data_arquivo || !data_guardado || !nao_mais_antigo(*data_guardado, *data_arquivo)) return std::nullopt;
    const ReadResult lido = read_regular_file(guardado, kTamanhoMaximoArquivo);
    if (!lido.ok()) return std::nullopt;
    PilhaX509Ptr certificados = ler_certificados(lido.bytes);
    if (!certificados || sk_X509_num(certificados.get()) == 0) return std::nullopt;
    EntradaRepositorio entrada;
    entrada.arquivo = arquivo;
    // guardar_certificados writes the key's certificate first, so shifting it off leaves outros
    // holding only the rest.
    entrada.certificado.reset(sk_X509_shift(certificados.get()));
    entrada.outros = std::move(certificados);
    return entrada;
}

// Verify callback for construir_cadeia. A check that passed stays passed. Of the failed ones, only
// the listed errors (missing issuer, self-signed or untrusted root, expired or not yet valid) are
// overridden, so X509_verify_cert goes on and still yields the chain. Any other error stops
// verification.
int aceitar_incompletas_ou_vencidas(int ok, X509_STORE_CTX* ctx) {
    if (ok != 0) return 1;
    switch (X509_STORE_CTX_get_error(ctx)) {
        case X509_V_ERR_UNABLE_TO_GET_ISSUER_CERT:
        case X509_V_ERR_UNABLE_TO_GET_ISSUER_CERT_LOCALLY:
        case X509_V_ERR_UNABLE_TO_VERIFY_LEAF_SIGNATURE:
        case X509_V_ERR_DEPTH_ZERO_SELF_SIGNED_CERT:
        case X509_V_ERR_SELF_SIGNED_CERT_IN_CHAIN:
        case X509_V_ERR_CERT_UNTRUSTED:
        case X509_V_ERR_CERT_HAS_EXPIRED:
        case X509_V_ERR_CERT_NOT_YET_VALID:
            return 1;
        default:
            return 0;
    }
}

}  // namespace

// Appends rather than replaces the extension: "a.p12" gives "a.p12.crt".
fs::path caminho_certificados(const fs::path& arquivo) {
    fs::path guardado = arquivo;
    guardado += ".crt";
    return guardado;
}

// Writes the key's certificate first and then outros in their order, the order entrada_guardada
// relies on. Nothing reaches disk until the whole PEM text is built in memory.
bool guardar_certificados(const fs::path& arquivo, X509* certificado, const STACK_OF(X509)* outros) {
    const BioPtr bio(BIO_new(BIO_s_mem()));
    if (!bio || PEM_write_bio_X509(bio.get(), certificado) != 1) return false;
    for (int i = 0; i < sk_X509_num(outros); ++i) {
        if (PEM_write_bio_X509(bio.get(), sk_X509_value(outros, i)) != 1) return false;
    }
    char* dados = nullptr;
    // BIO_get_mem_data points into the bio's own buffer, so the view is used within this
    // statement, while bio is still alive.
    const long n = BIO_get_mem_data(bio.get(), &dados);
    return replace_file(caminho_certificados(arquivo), std::string_view(dados, static_cast<std::size_t>(n)),
                        NewFileMode::Private)
        .replaced();
}

AberturaPkcs12 abrir_pkcs12(const fs::path& arquivo, const SecretText* senha, ConteudoPkcs12& conteudo) {
    // Reset first, so a failed open never leaves a key or certificates from an earlier use of
    // conteudo.
    conteudo = ConteudoPkcs12{};
    const ReadResult lido = read_regular_file(arquivo, kTamanhoMaximoArquivo);
    if (!lido.ok()) {
        // A read failure without an error code still sets errno, to EINVAL, so callers can always
        // report one.
        errno = lido.error != 0 ? lido.error : EINVAL;
        return AberturaPkcs12::Ilegivel;
    }
    const UsarContextoAssinador contexto;
    const auto* p = reinterpret_cast<const unsigned char*>(lido.bytes.data());
    const Pkcs12Ptr p12(d2i_PKCS12(nullptr, &p, static_cast<long>(lido.bytes.size())));
    if (!p12) return AberturaPkcs12::Ilegivel;
    const char* texto = senha != nullptr ? senha->c_str() : "";
    // The MAC is checked apart from parsing so that a wrong password is told from a damaged file:
    // only a failed MAC check gives SenhaErrada. A file without a MAC skips the check.
    if (PKCS12_mac_present(p12.get()) == 1) {
        // No password stands for both the empty one and none at all, as
        // PKCS12_parse takes them.
        const bool confere = senha != nullptr && !senha->empty()
                                 ? PKCS12_verify_mac(p12.get(), texto, -1) == 1
                                 : PKCS12_verify_mac(p12.get(), nullptr, 0) == 1 || PKCS12_verify_mac(p12.get(), "", 0) == 1;
        if (!confere) {
            ERR_clear_error();
            return AberturaPkcs12::SenhaErrada;
        }
    }
    EVP_PKEY* chave = nullptr;
    X509* certificado = nullptr;
    STACK_OF(X509)* outros = nullptr;
    // On success PKCS12_parse hands over ownership of all three outputs to the caller.
    if (PKCS12_parse(p12.get(), texto, &chave, &certificado, &outros) != 1) return AberturaPkcs12::Ilegivel;
    conteudo.chave.reset(chave);
    // A file with no extra certificates gets a new empty stack, so later code sees an empty stack
    // rather than null.
    conteudo.outros.reset(outros != nullptr ? outros : sk_X509_new_null());
    // When no certificate matched a key, folha_de picks one from outros. It is removed from that
    // stack before conteudo.certificado takes ownership, so it is neither freed twice nor listed
    // twice.
    if (certificado == nullptr) {
        certificado = folha_de(conteudo.outros.get());
        if (certificado == nullptr) return AberturaPkcs12::Ilegivel;
        (void)sk_X509_delete_ptr(conteudo.outros.get(), certificado);
    }
    conteudo.certificado.reset(certificado);
    return AberturaPkcs12::Aberto;
}

Repositorio::Repositorio(fs::path pasta) : pasta_(std::move(pasta)) {}

// Opening a directory iterator is the whole test; on failure errno takes the error_code's value.
bool Repositorio::acessivel() const {
    std::error_code ec;
    fs::directory_iterator it(pasta_, ec);
    if (ec) errno = ec.value();
    return !ec;
}

std::vector<EntradaRepositorio> Repositorio::listar(const PedirSenha& pedir) const {
    std::vector<fs::path> arquivos;
    std::error_code ec;
    // A failing iteration only ends the scan, and what was found so far is still listed.
    for (fs::directory_iterator it(pasta_, ec), fim; !ec && it != fim; it.increment(ec)) {
        if (it->is_regular_file(ec) && e_pkcs12(it->path())) arquivos.push_back(it->path());
    }
    // Sorting the paths gives the file-name order the header promises, whatever order the
    // directory yields.
    std::sort(arquivos.begin(), arquivos.end());

    std::vector<EntradaRepositorio> entradas;
    for (const fs::path& arquivo : arquivos) {
        if (auto guardada = entrada_guardada(arquivo)) {
            entradas.push_back(std::move(*guardada));
            continue;
        }
        ConteudoPkcs12 conteudo;
        // The first attempt passes no password, which abrir_pkcs12 tries as both none and empty.
        // Only a SenhaErrada result asks the user, and only once.
        AberturaPkcs12 abertura = abrir_pkcs12(arquivo, nullptr, conteudo);
        if (abertura == AberturaPkcs12::SenhaErrada && pedir) {
            SecretText senha;
            const std::string texto = "Digite a senha do arquivo de certificado digital " +
                                      arquivo.filename().string() + ".";
            if (pedir(texto, senha)) abertura = abrir_pkcs12(arquivo, &senha, conteudo);
        }
        // Drops whatever the failed attempts queued, so it does not surface in a later OpenSSL
        // error report.
        ERR_clear_error();
        if (abertura != AberturaPkcs12::Aberto) continue;
        (void)guardar_certificados(arquivo, conteudo.certificado.get(), conteudo.outros.get());
        EntradaRepositorio entrada;
        entrada.arquivo = arquivo;
        entrada.certificado = std::move(conteudo.certificado);
        entrada.outros = std::move(conteudo.outros);
        entradas.push_back(std::move(entrada));
    }
    return entradas;
}

// The store starts from OpenSSL's default paths. Then every certificate of each regular file in
// "ac" is added, in name order; unreadable or unparsable files are skipped.
X509StorePtr Repositorio::autoridades() const {
    X509StorePtr loja(X509_STORE_new());
    // A store that could not be created is returned as a null pointer.
    if (!loja) return loja;
    X509_STORE_set_default_paths(loja.get());
    std::error_code ec;
    std::vector<fs::path> arquivos;
    for (fs::directory_iterator it(pasta_ / "ac", ec), fim; !ec && it != fim; it.increment(ec)) {
        if (it->is_regular_file(ec)) arquivos.push_back(it->path());
    }
    std::sort(arquivos.begin(), arquivos.end());
    for (const fs::path& arquivo : arquivos) {
        const ReadResult lido = read_regular_file(arquivo, kTamanhoMaximoArquivo);
        if (!lido.ok()) continue;
        const PilhaX509Ptr certificados = ler_certificados(lido.bytes);
        for (int i = 0; certificados && i < sk_X509_num(certificados.get()); ++i) {
            X509_STORE_add_cert(loja.get(), sk_X509_value(certificados.get(), i));  // a duplicate is no harm
        }
    }
    ERR_clear_error();
    return loja;
}

std::optional<std::vector<X509Ptr>> construir_cadeia(X509* folha, const STACK_OF(X509)* extras, X509_STORE* autoridades,
                                                     int& erro, std::string& texto_erro) {
    // Outputs are reset first, so a returned chain always comes with erro 0 and an empty text.
    erro = 0;
    texto_erro.clear();
    const X509StoreCtxPtr ctx(X509_STORE_CTX_new());
    // The extras are only read; OpenSSL's signature asks for a mutable stack.
    auto* nao_confiaveis = const_cast<STACK_OF(X509)*>(extras);
    if (!ctx || X509_STORE_CTX_init(ctx.get(), autoridades, folha, nao_confiaveis) != 1) {
        const ErroOpenSsl e = ultimo_erro_openssl();
        erro = static_cast<int>(e.codigo);
        texto_erro = e.texto;
        return std::nullopt;
    }
    // Without this callback, an incomplete chain or an untrusted root would make X509_verify_cert
    // fail and no chain would be answered.
    X509_STORE_CTX_set_verify_cb(ctx.get(), aceitar_incompletas_ou_vencidas);
    if (X509_verify_cert(ctx.get()) != 1) {
        erro = X509_STORE_CTX_get_error(ctx.get());
        texto_erro = X509_verify_cert_error_string(erro);
        ERR_clear_error();
        return std::nullopt;
    }
    std::vector<X509Ptr> cadeia;
    const STACK_OF(X509)* elos = X509_STORE_CTX_get0_chain(ctx.get());
    // The chain stack belongs to ctx (get0) and is freed with it, so each element is taken through
    // referencia into the returned vector.
    for (int i = 0; i < sk_X509_num(elos); ++i) cadeia.push_back(referencia(sk_X509_value(elos, i)));
    ERR_clear_error();
    return cadeia;
}

std::optional<fs::path> importar_pkcs12(const fs::path& origem, const SecretText& senha, const fs::path& pasta,
                                        std::string& motivo) {
    ConteudoPkcs12 conteudo;
    switch (abrir_pkcs12(origem, &senha, conteudo)) {
        case AberturaPkcs12::SenhaErrada:
            motivo = "wrong password";
            return std::nullopt;
        case AberturaPkcs12::Ilegivel: {
            const ErroOpenSsl e = ultimo_erro_openssl();
            // A queued OpenSSL error means the bytes were read but did not open. No error means
            // the file itself could not be read.
            motivo = e.codigo != 0 ? "not a PKCS#12 file that opens: " + e.texto : "cannot be read";
            return std::nullopt;
        }
        case AberturaPkcs12::Aberto:
            break;
    }
    // A file that opens but holds no key, or a key that does not match its certificate, is
    // refused.
    if (!conteudo.chave || X509_check_private_key(conteudo.certificado.get(), conteudo.chave.get()) != 1) {
        ERR_clear_error();
        motivo = "it holds no private key for its certificate";
        return std::nullopt;
    }
    // The original bytes are read again and copied unchanged, so the stored copy keeps its own
    // password and format.
    const ReadResult lido = read_regular_file(origem, kTamanhoMaximoArquivo);
    if (!lido.ok()) {
        motivo = "cannot be read";
        return std::nullopt;
    }
    std::error_code ec;
    // A failure to create the folder is not reported here; it shows up as the write below failing.
    fs::create_directories(pasta, ec);
    fs::path destino = pasta / origem.filename();
    // "x.pfx" keeps its name; "x.bin" becomes "x.bin.p12".
    if (!e_pkcs12(destino)) destino += ".p12";
    // The PKCS#12 copy is written before its cache. The cache is then not older than the file, and
    // listar takes it without asking for a password.
    if (!replace_file(destino, lido.bytes, NewFileMode::Private).replaced() ||
        !guardar_certificados(destino, conteudo.certificado.get(), conteudo.outros.get())) {
        motivo = "cannot be written into " + pasta.string();
        return std::nullopt;
    }
    return destino;
}

}  // namespace qnd::signer
