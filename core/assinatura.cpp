/*
 * Signs a sealed declaration file for origins A and J. AssinarDeclaracao measures the sealed file,
 * asks the server for its version text and time, takes the root filter out of that text, and calls
 * AD through the Assinador it is given; assinador_sivandor supplies the one backed by
 * SIVANDOR.DLL. On success it stores the certificate type, the signer identity and a CRC of the
 * signed file in the declaration's record. Each failure maps to one of the numeric codes below.
 */
#include "core/assinatura.hpp"

#include "platform/loader.hpp"
#include "platform/read_file.hpp"
#include "platform/text/crc32.hpp"
#include "platform/text/fields.hpp"

#include <sys/stat.h>

#include <climits>
#include <cstring>
#include <filesystem>
#include <string_view>
#include <system_error>

namespace qnd::core {

namespace {

namespace fs = std::filesystem;

// Return codes: 200 is the server query's success, and the 50xx values are this function's own
// failures.
constexpr int kSucessoServidor = 200;
constexpr int kBibliotecaAusente = 5009;
constexpr int kFalhaAssinatura = 5029;
constexpr int kFiltroAusente = 5039;
constexpr int kAssinaturaCancelada = 5040;
constexpr int kSemCertificado = 5041;
constexpr int kOrigemNaoPermitida = 5042;

// AD results that have their own codes: -1 is a cancelled signature and 3 means no certificate;
// any other non-zero result is a plain failure.
constexpr int kAdCancelado = -1;
constexpr int kAdSemCertificado = 3;

using FuncaoAD = int (*)(void*, const char*, const void*, const char*, const char*, int, int*, char*, char*);

class AssinadorSivandor final : public Assinador {
public:
    // Returns nullopt only when the library has no AD function; otherwise it returns AD's own
    // result.
    std::optional<int> AD(void* owner, const char* arquivo, const std::time_t* hora, const char* filtro,
                          const char* ni, int natureza, int* tipo, char* assunto, char* identidade) override {
        // The signer shows Qt windows and keeps OpenSSL providers loaded: it
        // is never unloaded once bound, as a linked library would not be.
        static const Library kBiblioteca = Library::open("SIVANDOR.DLL");
        const auto ad = kBiblioteca.function<FuncaoAD>("AD");
        if (ad == nullptr) return std::nullopt;
        return ad(owner, arquivo, hora, filtro, ni, natureza, tipo, assunto, identidade);
    }
};

// The root filter is what follows the second ';' of the version text read
// from its second character on; nullopt when there are fewer than two.
std::optional<std::string_view> filtro_da_versao(std::string_view versao) {
    // Example: "X1;abc;RAIZ" gives resto "1;abc;RAIZ", with semicolons at 1 and 5, so the filter
    // is "RAIZ". A ';' in the first character is not counted.
    if (versao.size() < 2) return std::nullopt;
    const std::string_view resto = versao.substr(1);
    const std::size_t primeiro = resto.find(';');
    if (primeiro == std::string_view::npos) return std::nullopt;
    const std::size_t segundo = resto.find(';', primeiro + 1);
    if (segundo == std::string_view::npos) return std::nullopt;
    return resto.substr(segundo + 1);
}

// Removal errors go into ec and are ignored, so a missing file is not an error.
void apagar_se_existe(const fs::path& arquivo) {
    std::error_code ec;
    fs::remove(arquivo, ec);
}

}  // namespace

// One shared instance serves the whole program.
Assinador& assinador_sivandor() {
    static AssinadorSivandor assinador;
    return assinador;
}

int AssinarDeclaracao(void* owner, char* assunto, CContextoDeclaracao& ctx, ConsultaServidor& servidor,
                      Assinador& assinador) {
    RegistroDeclaracao& r = ctx.registro();
    // Any other origin returns kOrigemNaoPermitida before anything is read.
    if (r.origem[0] != 'A' && r.origem[0] != 'J') return kOrigemNaoPermitida;

    // strnlen bounds the name by the field's size, so a field filled to its end without a
    // terminator still gives a bounded path.
    const fs::path selado = ctx.pasta_trabalho / fs::path(std::string(r.nomeSelado, ::strnlen(r.nomeSelado, sizeof r.nomeSelado)));
    {
        // The block closes the handle before the signer opens the same file.
        const FileHandle arquivo = open_regular_file(selado);
        struct stat st {};
        // Fails on a missing or unopenable file, an empty name, a failed fstat, or a size over
        // INT_MAX, which would not fit the record's 32-bit field.
        if (!arquivo || r.nomeSelado[0] == '\0' || ::fstat(::fileno(arquivo.get()), &st) != 0 || st.st_size > INT_MAX) {
            return kFalhaAssinatura;
        }
        r.tamanhoSelado = static_cast<std::int32_t>(st.st_size);
    }

    char versao[512] = {};
    char erro[16] = {};
    std::time_t hora_servidor = 0;
    // Any status other than 200 is returned to the caller unchanged.
    const int consulta = servidor.versao_data_hora(versao, &hora_servidor, erro);
    if (consulta != kSucessoServidor) return consulta;
    // Forces a terminator in case the server filled the whole buffer.
    versao[sizeof versao - 1] = '\0';
    const auto filtro = filtro_da_versao(versao);
    if (!filtro) return kFiltroAusente;
    // Copied into a std::string so the filter reaches AD as a terminated C string.
    const std::string texto_filtro(*filtro);

    // Room beyond what a well-behaved signer writes, so that a longer answer
    // is cut here rather than written past the record's fields.
    char assunto_assinado[1024] = {};
    char identidade[1024] = {};
    // AD receives the record's current certificate type and may change it; the new value reaches
    // the record only on success.
    int tipo_certificado = r.tipoCertificado;
    const auto resultado =
        assinador.AD(owner, selado.c_str(), &hora_servidor, texto_filtro.c_str(), r.niContribuinte,
                     r.naturezaDeclarante, &tipo_certificado, assunto_assinado, identidade);
    if (!resultado) return kBibliotecaAusente;
    // On any failure the sealed file is deleted before the code is chosen.
    if (*resultado != 0) {
        apagar_se_existe(selado);
        if (*resultado == kAdCancelado) return kAssinaturaCancelada;
        if (*resultado == kAdSemCertificado) return kSemCertificado;
        return kFalhaAssinatura;
    }
    // Terminators are forced at the last byte because AD may fill the buffers completely.
    assunto_assinado[sizeof assunto_assinado - 1] = '\0';
    identidade[sizeof identidade - 1] = '\0';
    r.tipoCertificado = tipo_certificado;
    copiar_campo(r.identidadeAssinante, identidade);
    // A null assunto skips the copy; otherwise at most kTamanhoAssunto - 1 characters are copied.
    if (assunto != nullptr) copiar_limitado(assunto, assunto_assinado, kTamanhoAssunto - 1);

    // Reopened after signing, so the CRC covers the file as the signer left it.
    const FileHandle assinado = open_regular_file(selado);
    if (!assinado) return kFalhaAssinatura;
    const auto crc = crc32_of_stream(assinado.get());
    if (!crc) return kFalhaAssinatura;
    crc_text(*crc, r.crcSelado);
    // 0 means success; tamanhoSelado still holds the size measured before signing.
    return 0;
}

}  // namespace qnd::core
