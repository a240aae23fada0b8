/*
 * Carries out the preparation steps against the transmission library through ConsultaServidor and
 * turns its return codes into the codes the caller returns. The date step writes dataServidor. The
 * table step reads the server's version and CRC, asks the user, downloads beside the table and
 * commits only on a matching CRC, then rereads the validator's version and checks the table's CRC.
 * The write test and the free-space step go through the volume table and need no server.
 * ConsultaKorvane keeps no state: it reads korvane32() on every call.
 */
#include "core/preparacao.hpp"

#include "core/gravacao_recibo.hpp"
#include "core/ligacao_korvane.hpp"
#include "platform/atomic_file.hpp"
#include "platform/read_file.hpp"

#include "platform/text/crc32.hpp"
#include "platform/text/fields.hpp"
#include "platform/errors.hpp"
#include "platform/gui/prompt.hpp"
#include "platform/latin1.hpp"
#include "platform/loader.hpp"
#include "platform/volumes.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <system_error>

namespace qnd::core {

namespace {

namespace fs = std::filesystem;

// Both cancellation codes map to one code per step: 5030 for the date, 5032 for the version query.
constexpr int kSucessoServidor = 200;
constexpr int kSemConexao = 1005;
constexpr int kCancelado = 1004;
constexpr int kUsuarioCancelou = 2000;

constexpr auto kPerguntaAtualizar = qnd::latin1(
    u8"A versão da sua tabela de tributos PLVT está desatualizada.\nPara validar esta declaração, é preciso "
    u8"atualizar esta tabela.\nDeseja atualizá-la agora? ");
constexpr auto kSemUnidade = qnd::latin1(u8"Por favor, verifique se existe a unidade escolhida.");
constexpr auto kProtegido = qnd::latin1(u8"Por favor, verifique se o disquete está protegido.");
constexpr auto kSemDisquete = qnd::latin1(u8"Por favor, verifique se o disquete está na unidade.");
constexpr auto kCheio = qnd::latin1(u8"Por favor, verifique se o disquete está cheio.");
constexpr auto kFormatado = qnd::latin1(u8"Por favor, verifique se o disquete está corretamente formatado.");
constexpr auto kSemPermissao = qnd::latin1(u8"Por favor, verifique se a pasta da declaração permite gravação.");

using FnVersaoPlvt = int (*)(char*);

// Each call takes its function pointer from korvane32() again; a null pointer answers kSemConexao,
// as a failed connection would.
class ConsultaKorvane final : public ConsultaServidor {
public:
    int data_hora(std::time_t* agora) override {
        const auto f = korvane32().data_hora;
        return f ? f(agora) : kSemConexao;
    }
    int versao_data_hora(char* versao, std::time_t* agora, char* erro) override {
        const auto f = korvane32().versao_data_hora;
        return f ? f(versao, agora, 0, erro) : kSemConexao;
    }
    int atualizar_tabela(const char* remoto, const char* local) override {
        const auto f = korvane32().atualiza_tabela_codigos;
        return f ? f(remoto, local) : kSemConexao;
    }
};

// The server's time is taken as local time and written as eight digits (day, month, year), which
// with the terminator fill the nine bytes of dataServidor.
void gravar_data(RegistroDeclaracao& r, std::time_t quando) {
    std::tm data{};
    localtime_r(&quando, &data);
    char texto[32];
    std::strftime(texto, sizeof texto, "%d%m%Y", &data);
    copiar_campo(r.dataServidor, texto);
}

// lido is set only when the stream's CRC was computed; a file that cannot be opened or read
// returns 0 with lido false, so callers must test lido, since 0 is also a possible CRC.
std::uint32_t crc_do_arquivo(const fs::path& caminho, bool& lido) {
    lido = false;
    std::FILE* f = open_regular_file(caminho).release();
    if (f == nullptr) return 0;
    const auto crc = qnd::crc32_of_stream(f);
    std::fclose(f);
    lido = crc.has_value();
    return crc.value_or(0);
}

// The cause as the user can act on it. A diskette keeps its own texts for
// every cause; a folder elsewhere that refuses the user (access denied, 5)
// says so rather than blaming a diskette.
std::string_view texto_da_causa(unsigned erro, bool disquete) {
    switch (erro) {
        case 2: case 3: case 15: return kSemUnidade.view();
        case 5: return disquete ? kFormatado.view() : kSemPermissao.view();
        case 19: return kProtegido.view();
        case 21: return kSemDisquete.view();
        case 39: case 112: return kCheio.view();
        // Any code not listed gets the formatting text, whatever the drive.
        default: return kFormatado.view();
    }
}

}  // namespace

std::unique_ptr<ConsultaServidor> consulta_korvane() { return std::make_unique<ConsultaKorvane>(); }

int data_servidor(RegistroDeclaracao& r, ConsultaServidor& servidor) {
    std::time_t agora = 0;
    switch (const int rc = servidor.data_hora(&agora)) {
        case kSucessoServidor:
            gravar_data(r, agora);
            return kSucessoServidor;
        case 1001: case 1005: case 1011: case 1012:
            return rc;
        case kCancelado: case kUsuarioCancelou:
            return 5030;
        default:
            return 5031;
    }
}

void versao_tabela_validador(RegistroDeclaracao& r) {
    // The field is blanked first so that a missing library or function leaves spaces rather than
    // an earlier version; the Library closes when the inner block ends.
    copiar_campo(r.versaoValidador, "               ");
    {
        const Library validador = Library::open(r.bibliotecaValidador);
        if (const auto versao = validador.function<FnVersaoPlvt>("VersaoPlvt")) versao(r.versaoValidador);
    }
    // Whatever the function wrote, only nine characters are kept, and the comparison with the
    // server's version relies on that length.
    r.versaoValidador[9] = '\0';
}

int atualizar_tabela_tributos(void* owner, RegistroDeclaracao& r, ConsultaServidor& servidor, const fs::path& tabela) {
    char versao[512] = {};
    char erro[16] = {};
    std::time_t agora = 0;
    switch (const int rc = servidor.versao_data_hora(versao, &agora, erro)) {
        case kSucessoServidor: break;
        case 1011: case 1012: case 5036: return rc;
        case kCancelado: case kUsuarioCancelou: return 5032;
        default: return 5033;
    }
    // Forces termination in case the server filled all 512 bytes.
    versao[sizeof versao - 1] = '\0';
    gravar_data(r, agora);

    // The text after its first character: "<version>;<CRC-32>;...".
    const std::string_view texto = std::string_view(versao).substr(versao[0] == '\0' ? 0 : 1);
    const auto separador = texto.find(';');
    if (separador == std::string_view::npos) return 5036;
    const std::string versao_servidor(texto.substr(0, separador));
    std::string_view resto = texto.substr(separador + 1);
    resto = resto.substr(0, resto.find(';'));
    // Example: versao "X12;123456;..." gives texto "12;123456;...", versao_servidor "12" and
    // crc_servidor 123456; a second field that is not a number gives 0.
    const std::uint32_t crc_servidor = static_cast<std::uint32_t>(std::strtoul(std::string(resto).c_str(), nullptr, 10));

    // Equal versions skip the question and the download; the CRC check below still runs on the
    // table in place.
    if (versao_servidor != r.versaoValidador) {
        Prompt pergunta;
        pergunta.caption = "Quendaloft";
        pergunta.text = kPerguntaAtualizar.str();
        pergunta.icon = Icon::Question;
        pergunta.buttons = Buttons::YesNo;
        pergunta.owner = owner;
        // Any answer but yes ends the step with 5034, the same code as a download the user
        // cancels.
        if (ask(pergunta) != IDYES) return 5034;
        std::error_code ec;
        fs::create_directories(tabela.parent_path(), ec);
        // The download lands beside the table under a name of its own and
        // takes the table's place only when its CRC is the server's: a
        // damaged download never replaces a table, so it can never lock
        // identification out (the next try asks again).
        AtomicFile nova(tabela, NewFileMode::KeepExisting);
        const fs::path baixada = nova.open() ? nova.hand_over() : fs::path();
        if (baixada.empty()) return 5035;
        const int rc = servidor.atualizar_tabela("PLVT2005.DAT", baixada.c_str());
        if (rc == kUsuarioCancelou) return 5034;
        if (rc != kSucessoServidor) return 5035;
        bool lida = false;
        if (crc_do_arquivo(baixada, lida) != crc_servidor || !lida) return 5038;
        if (!nova.commit() && !nova.replaced()) return 5035;
        // The version is reread from the validator library once the new table is in place; a
        // library that still reports another version gives 5038.
        versao_tabela_validador(r);
        if (versao_servidor != r.versaoValidador) return 5038;
    }

    // Both paths end here, so a current version with a damaged or missing table gives 5037.
    bool lido = false;
    const std::uint32_t crc = crc_do_arquivo(tabela, lido);
    if (!lido || crc != crc_servidor) return 5037;
    return kSucessoServidor;
}

int teste_gravacao(const char* diretorio, char* mensagem, std::size_t tamanho) {
    const VolumeTable volumes = VolumeTable::load();
    // A null folder is treated as cause 3, which texto_da_causa shows as a missing drive.
    const unsigned erro = diretorio == nullptr ? 3u : provar_gravacao(fs::path(diretorio), true, volumes);
    if (erro == 0) return 1;
    if (mensagem != nullptr && tamanho > 0) {
        const Volume* volume = diretorio == nullptr ? nullptr : volumes.find(diretorio);
        const std::string_view texto = texto_da_causa(erro, volume != nullptr && volume->kind == VolumeKind::Diskette);
        // The text is cut to fit with its terminator: with tamanho 10, nine characters and the NUL
        // are copied.
        const std::size_t n = texto.size() < tamanho - 1 ? texto.size() : tamanho - 1;
        std::memcpy(mensagem, texto.data(), n);
        mensagem[n] = '\0';
    }
    return 0;
}

int espaco_livre(const RegistroDeclaracao& r, const fs::path& pasta_trabalho) {
    std::error_code ec;
    const auto tamanho = fs::file_size(r.caminhoDeclaracao, ec);
    // A declaration whose length cannot be read cannot be sealed either.
    if (ec) return 5024;
    // Length counts in whole MiB, rounded down: 2.5 MiB needs 2, and anything under 1 MiB needs 0,
    // which returns 0 without consulting the volume.
    std::uint64_t precisa = tamanho >> 20;
    if (r.tipoDeclaracao == 1880) precisa *= 3;
    if (precisa == 0) return 0;
    const auto livres = VolumeTable::load().free_bytes(pasta_trabalho);
    // Unknown free space counts as too little; free space is also counted in whole MiB, so 2.9 MiB
    // free against a need of 3 gives 5024.
    if (!livres || (*livres >> 20) < precisa) return 5024;
    return 0;
}

}  // namespace qnd::core
