/*
 * Signs a declaration file with a store certificate. assinar_arquivo reads and checks the holder's
 * identity, confirms the file opens, and unlocks the private key with the password the caller's
 * prompt gives. It then takes the file's MD5 digest with md5_do_arquivo, signs those digest bytes
 * with assinar_conteudo, and appends the tag and the DER message through AnexoAssinatura, which
 * cuts the file back to its opening length on any failure. Each failure comes back as a
 * FalhaAssinatura whose code tells the dialog which step stopped; the EtapasAssinatura callbacks
 * receive the status text and bar steps in between.
 */
#include "signer/assinar_arquivo.hpp"

#include "platform/latin1.hpp"
#include "platform/read_file.hpp"
#include "platform/text/fill.hpp"
#include "signer/erros.hpp"

#include <openssl/err.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <utility>
#include <cstdio>

namespace qnd::signer {

namespace fs = std::filesystem;

namespace {

constexpr auto kCpfInvalido = qnd::latin1(u8"O CPF constante do certificado está inválido.");
constexpr auto kCnpjInvalido = qnd::latin1(u8"O CNPJ constante do certificado está inválido.");
constexpr auto kCpfResponsavelInvalido = qnd::latin1(u8"O CPF do responsável constante do certificado está inválido.");
constexpr auto kLendo = qnd::latin1(u8"Lendo o arquivo declaração a ser assinado...");
constexpr auto kNaoAbriu = qnd::latin1(u8"Não foi possível abrir o arquivo declaração %s.");
constexpr auto kSemTamanho = qnd::latin1(u8"Ocorreu um erro na verificação do tamanho do arquivo declaração %s.");
constexpr auto kLeitura = qnd::latin1(u8"Efetuando a leitura do arquivo declaração a ser assinado...");
constexpr auto kIniciando = qnd::latin1(u8"Iniciando assinatura do arquivo declaração...");
constexpr auto kSemMemoria = qnd::latin1(u8"Não foi possível reservar memória para assinar o arquivo declaração.");
constexpr auto kAssinando = qnd::latin1(u8"Assinando o arquivo declaração...");
constexpr auto kFalhaAssinar = qnd::latin1(
    u8"Ocorreu um erro durante a assinatura do arquivo declaração. Verifique se a instalação do certificado está "
    u8"correta.");
constexpr auto kNaoCriou = qnd::latin1(u8"Não foi possível criar o arquivo declaração assinado %s.");
constexpr auto kGravando = qnd::latin1(u8"Gravando os dados assinados...");
constexpr auto kNaoGravou = qnd::latin1(u8"Não foi possível gravar o arquivo declaração assinado %s.");
constexpr auto kConcluida = qnd::latin1(u8"Assinatura do arquivo declaração concluída.");
constexpr auto kPedirSenha = qnd::latin1(u8"Digite a senha da chave privada do certificado %s.");

// Read size for the digest loop: the whole file is fed in pieces of at most this many bytes, so
// memory use does not grow with the file.
constexpr std::size_t kPedaco = 4095;

// Builds a FalhaAssinatura, so each failure site can be written as a single return.
FalhaAssinatura falha(int codigo, std::string texto) { return {codigo, std::move(texto)}; }

// The platform's text for kChavesInutilizaveis with no fill-in arguments; every key failure in
// destrancar that is not OpenSSL's to explain shows this same text.
std::string texto_chaves() { return texto_erro_plataforma(kChavesInutilizaveis, {}); }

// The private key of the entry's certificate, or the failure that stops.
std::optional<FalhaAssinatura> destrancar(const EntradaRepositorio& entrada, const Identidade& identidade,
                                          const PedirSenha& pedir, EvpPkeyPtr& chave) {
    // Every key failure reports this one code, whether the prompt was absent or cancelled, the
    // password was wrong, or the key is missing or mismatched.
    constexpr int kCodigo = 23;
    SecretText senha;
    // An empty callback counts the same as a cancelled prompt; the prompt text names the holder
    // read earlier into `identidade`.
    if (!pedir || !pedir(fill_model(kPedirSenha.view(), {identidade.nome}), senha)) {
        return falha(kCodigo, texto_chaves());
    }
    ConteudoPkcs12 conteudo;
    // The switch has no default, so a value outside these three cases falls through to the key
    // check below with `conteudo` as abrir_pkcs12 left it.
    switch (abrir_pkcs12(entrada.arquivo, &senha, conteudo)) {
        case AberturaPkcs12::SenhaErrada:
            return falha(kCodigo, texto_chaves());
        case AberturaPkcs12::Ilegivel:
            // A file that is gone holds no key; one that does not parse is
            // OpenSSL's to explain.
            if (ERR_peek_last_error() == 0) return falha(kCodigo, texto_chaves());
            return falha(kCodigo, texto_erro_openssl({}));
        case AberturaPkcs12::Aberto:
            break;
    }
    // The key must both exist and pair with the entry's certificate; X509_check_private_key
    // returns 1 only on a match. The error queue is cleared because this failure shows the generic
    // text, and a leftover OpenSSL reason would otherwise surface in a later texto_erro_openssl.
    if (!conteudo.chave || X509_check_private_key(entrada.certificado.get(), conteudo.chave.get()) != 1) {
        ERR_clear_error();
        return falha(kCodigo, texto_chaves());
    }
    // The key is handed to the caller only on success, so the out parameter stays empty on every
    // failure path.
    chave = std::move(conteudo.chave);
    return std::nullopt;
}

// Loops because write may store fewer bytes than asked. For 100 bytes, a write of 60 leaves 40 at
// offset 60, and the next call finishes. A signal interruption is retried. A result of 0 is
// treated as failure so the loop cannot spin forever.
bool gravar_tudo(int fd, const unsigned char* dados, std::size_t tamanho) {
    while (tamanho > 0) {
        const ssize_t n = ::write(fd, dados, tamanho);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        dados += n;
        tamanho -= static_cast<std::size_t>(n);
    }
    return true;
}

}  // namespace

// Digests from the stream's current position to its end; the caller positions the stream and keeps
// ownership. The digest is fetched from OpenSSL's default library context while the signer's
// context object is held.
std::optional<std::vector<unsigned char>> md5_do_arquivo(std::FILE* arquivo) {
    const UsarContextoAssinador contexto;
    const EvpMdPtr md5(EVP_MD_fetch(nullptr, "MD5", nullptr));
    const EvpMdCtxPtr ctx(EVP_MD_CTX_new());
    if (!md5 || !ctx || EVP_DigestInit_ex2(ctx.get(), md5.get(), nullptr) != 1) return std::nullopt;
    unsigned char pedaco[kPedaco];
    std::size_t n = 0;
    // fread returns 0 both at end of file and on error; the ferror check below tells the two
    // apart, so a read error never yields a digest of a truncated file.
    while ((n = std::fread(pedaco, 1, sizeof pedaco, arquivo)) > 0) {
        if (EVP_DigestUpdate(ctx.get(), pedaco, n) != 1) return std::nullopt;
    }
    if (std::ferror(arquivo) != 0) return std::nullopt;
    // The buffer is sized for the largest digest and then shrunk to the length OpenSSL reports,
    // which is 16 bytes for MD5.
    std::vector<unsigned char> resumo(EVP_MAX_MD_SIZE);
    unsigned int tamanho = 0;
    if (EVP_DigestFinal_ex(ctx.get(), resumo.data(), &tamanho) != 1) return std::nullopt;
    resumo.resize(tamanho);
    return resumo;
}

// CMS_PARTIAL creates an empty SignedData so the signer can be added with an explicit MD5 digest.
// CMS_BINARY passes the bytes without text translation. CMS_NOATTR leaves out signed attributes.
// Without CMS_DETACHED the content is embedded in the message.
std::optional<std::vector<unsigned char>> assinar_conteudo(X509* certificado, EVP_PKEY* chave,
                                                           std::span<const unsigned char> conteudo) {
    const UsarContextoAssinador contexto;
    constexpr unsigned kModo = CMS_BINARY | CMS_NOATTR;
    const EvpMdPtr md5(EVP_MD_fetch(nullptr, "MD5", nullptr));
    const BioPtr dados(BIO_new_mem_buf(conteudo.data(), static_cast<int>(conteudo.size())));
    const CmsPtr cms(CMS_sign(nullptr, nullptr, nullptr, nullptr, kModo | CMS_PARTIAL));
    // CMS_final reads the content from the memory BIO and computes the signature. Any null
    // allocation or failed step returns nullopt and leaves OpenSSL's reason queued for the caller.
    if (!md5 || !dados || !cms || CMS_add1_signer(cms.get(), certificado, chave, md5.get(), kModo) == nullptr ||
        CMS_final(cms.get(), dados.get(), nullptr, kModo) != 1) {
        return std::nullopt;
    }
    unsigned char* der = nullptr;
    // With a null output pointer, i2d allocates the DER buffer itself. It is copied into the
    // vector and released with OPENSSL_free.
    const int n = i2d_CMS_ContentInfo(cms.get(), &der);
    if (n <= 0) return std::nullopt;
    std::vector<unsigned char> mensagem(der, der + n);
    OPENSSL_free(der);
    return mensagem;
}

namespace {

// Should the cut itself fail, the half block left behind verifies against
// nothing, and the failure the caller reports deletes the sealed file.
void cortar_de_volta(int fd, off_t tamanho) {
    // The result is deliberately ignored; the header comment explains what remains if the
    // truncation fails.
    if (::ftruncate(fd, tamanho) != 0) {
        // nothing further can be done here
    }
}

}  // namespace

// fd_ is still held only when gravar was not called or did not complete. If abrir succeeded but
// nothing was written, the cut leaves the length unchanged.
AnexoAssinatura::~AnexoAssinatura() {
    if (fd_) cortar_de_volta(fd_.get(), tamanho_original_);
}

bool AnexoAssinatura::abrir(const fs::path& arquivo) {
    // No O_CREAT, so only an existing file opens. O_APPEND places every write at the end.
    // O_NONBLOCK keeps the open from blocking on a special file, which fstat then rejects because
    // it is not regular.
    UniqueFd fd(::open(arquivo.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC | O_NONBLOCK));
    if (!fd) return false;
    struct stat st {};
    if (::fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode)) return false;
    fd_ = std::move(fd);
    arquivo_ = arquivo;
    // The length at opening is where every cut-back, in gravar or in the destructor, returns the
    // file to.
    tamanho_original_ = st.st_size;
    return true;
}

bool AnexoAssinatura::gravar(std::span<const unsigned char> mensagem) {
    if (!fd_) return false;
    const auto* etiqueta = reinterpret_cast<const unsigned char*>(kEtiquetaAssinatura.data());
    // The tag goes first and the message after it. The && chain stops at the first failed write.
    // fsync makes the block reach the disk before the method reports success.
    const bool gravado = gravar_tudo(fd_.get(), etiqueta, kEtiquetaAssinatura.size()) &&
                         gravar_tudo(fd_.get(), mensagem.data(), mensagem.size()) && ::fsync(fd_.get()) == 0;
    if (!gravado) {
        // Cut back (the destructor's job too): a half block would read as a
        // signature that does not verify.
        cortar_de_volta(fd_.get(), tamanho_original_);
        // Dropping the descriptor after the cut keeps the destructor from cutting a second time.
        fd_.reset();
        return false;
    }
    // The close may still report a write that failed.
    if (::close(fd_.release()) != 0) {
        // The descriptor was released to close, so the file is reopened, without O_APPEND, only to
        // cut it back. If that reopen fails, the appended block stays on disk.
        if (const UniqueFd cortado(::open(arquivo_.c_str(), O_WRONLY | O_CLOEXEC | O_NONBLOCK)); cortado) {
            cortar_de_volta(cortado.get(), tamanho_original_);
        }
        return false;
    }
    return true;
}

std::optional<FalhaAssinatura> assinar_arquivo(const EntradaRepositorio& entrada, const fs::path& arquivo,
                                               const PedirSenha& pedir, EtapasAssinatura& etapas,
                                               Identidade& identidade) {
    // Steps 3 and 4: who signs, and whether the numbers hold.
    FalhaIdentidade falha_identidade;
    // The identity is read and checked before the file is touched, so a certificate with bad
    // numbers stops before any password prompt.
    if (!LerIdentidade(entrada.certificado.get(), identidade, falha_identidade)) {
        return falha(static_cast<int>(falha_identidade.codigo), falha_identidade.texto);
    }
    // Only holders typed as natural person or legal entity are checked. A legal entity needs both
    // a valid CNPJ and a valid responsible person's CPF, reported as codes 28 and 29.
    if (identidade.tipo == kTitularPessoaFisica && !ValidarCpf(identidade.cpf_cnpj)) {
        return falha(27, kCpfInvalido.str());
    }
    if (identidade.tipo == kTitularPessoaJuridica) {
        if (!ValidarCnpj(identidade.cpf_cnpj)) return falha(28, kCnpjInvalido.str());
        if (!ValidarCpf(identidade.cpf_responsavel)) return falha(29, kCpfResponsavelInvalido.str());
    }

    const std::string caminho = arquivo.string();
    etapas.situacao(kLendo.str());
    FileHandle leitura = open_regular_file(arquivo, "rb");
    if (!leitura) return falha(9, fill_model(kNaoAbriu.view(), {caminho}));
    struct stat st {};
    // fstat is used only to confirm the open file can be queried, code 11; `st` is not read
    // afterwards.
    if (::fstat(::fileno(leitura.get()), &st) != 0) return falha(11, fill_model(kSemTamanho.view(), {caminho}));

    EvpPkeyPtr chave;
    // The password is asked for only after the file is known to open, so an unreadable file does
    // not prompt needlessly.
    if (auto f = destrancar(entrada, identidade, pedir, chave)) return f;

    etapas.situacao(kLeitura.str());
    etapas.avancar();
    // Clearing the queue means that a digest failure's text carries only the reason raised by
    // md5_do_arquivo.
    ERR_clear_error();
    const auto resumo = md5_do_arquivo(leitura.get());
    // The read handle is closed before the same file is reopened for appending.
    leitura.reset();
    if (!resumo) return falha(24, texto_erro_openssl(kFalhaAssinar.view()));

    etapas.situacao(kIniciando.str());
    etapas.avancar();
    etapas.situacao(kAssinando.str());
    etapas.avancar();
    std::optional<std::vector<unsigned char>> mensagem;
    try {
        mensagem = assinar_conteudo(entrada.certificado.get(), chave.get(), *resumo);
    } catch (const std::bad_alloc&) {
        return falha(15, kSemMemoria.str());
    }
    // The unlocked key is released as soon as the signature exists, before any file writing.
    chave.reset();
    if (!mensagem) return falha(16, texto_erro_openssl(kFalhaAssinar.view()));

    // If anything below fails, the file is cut back to its original length before this returns,
    // either in gravar or when `anexo` is destroyed.
    AnexoAssinatura anexo;
    if (!anexo.abrir(arquivo)) return falha(17, fill_model(kNaoCriou.view(), {caminho}));
    etapas.situacao(kGravando.str());
    // On success the bar advances five times in all, once at each of these status points.
    etapas.avancar();
    if (!anexo.gravar(*mensagem)) return falha(18, fill_model(kNaoGravou.view(), {caminho}));
    etapas.situacao(kConcluida.str());
    etapas.avancar();
    return std::nullopt;
}

}  // namespace qnd::signer
