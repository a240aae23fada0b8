// The validator is loaded by name for each validation and freed before the
// sealing, so no validator state outlives a call. Offsets of the return area
// (AreaRetornoValidador), as the validators write it:
//   [0] result byte   [9] origin letter (in)   [10..17] server date (in)
//   [18..46] period texts   [47] special situation   [48] '1' marks the
//   declaration   [49] '1' a control value did not match   "5016..." cancelled
#include "core/validacao.hpp"

#include "core/preparacao.hpp"
#include "core/selagem.hpp"
#include "platform/gui/prompt.hpp"
#include "platform/text/fields.hpp"
#include "platform/latin1.hpp"
#include "platform/loader.hpp"
#include "platform/paths.hpp"
#include "platform/volumes.hpp"

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <initializer_list>
#include <string>
#include <string_view>
#include <system_error>

namespace qnd::core {

namespace {

namespace fs = std::filesystem;

constexpr int kAceita = 0;
constexpr int kSemEspaco = 5024;

constexpr auto kTituloAno = qnd::latin1(u8"Quendaloft Validação");
constexpr auto kAno1 = qnd::latin1(u8"Esta declaração não é a do exercício atual!\nFoi gerada pelo Programa ");
constexpr auto kAno2 = qnd::latin1(u8", referente aos rendimentos de ");
constexpr auto kAno3 = qnd::latin1(u8".\nSe desejar transmitir uma declaração referente aos rendimentos de ");
constexpr auto kAno4 = qnd::latin1(u8",\ngere-a utilizando o  Programa ZEHQ ");
constexpr auto kAno5 = qnd::latin1(u8".\n\nDeseja realmente transmitir esta declaração?");

using FnValidarArquivo = int (*)(void*, const char*);
using FnCriarSelado = int (*)(void*, const char*, const char*, char*);

bool um_de(int tipo, std::initializer_list<int> tipos) {
    for (const int t : tipos) {
        if (t == tipo) return true;
    }
    return false;
}

// A number from a span of the return area (blanks and all read as atoi would).
int numero(const char* area, std::size_t de, std::size_t n) {
    return std::atoi(std::string(area + de, n).c_str());
}

std::string trecho(const char* area, std::size_t de, std::size_t n) { return std::string(area + de, n); }

bool remover(const fs::path& p) {
    std::error_code ec;
    fs::remove(p, ec);
    return !ec && !fs::exists(p, ec);
}

// The work file never outlives a call; the multi-volume type also leaves two
// files of its own behind in the work folder.
void remover_trabalho(const CContextoDeclaracao& ctx, const fs::path& trabalho) {
    remover(trabalho);
    if (ctx.registro().tipoDeclaracao == 1880) {
        remover(ctx.pasta_trabalho / "DECLAR.TXT");
        remover(ctx.pasta_trabalho / "RECIBO.INI");
    }
}

bool pergunta_ano(void* owner, const RegistroDeclaracao& r) {
    Prompt p;
    p.caption = kTituloAno.str();
    p.text = kAno1.str() + r.nomePrograma + kAno2.str() + std::to_string(r.anoExercicio) + kAno3.str() +
             std::to_string(r.anoExercicio + 1) + kAno4.str() + std::to_string(r.anoExercicio + 2) + kAno5.str();
    p.buttons = Buttons::YesNo;
    p.owner = owner;
    return ask(p) == IDYES;
}

// The error report of the older families goes where their users look for it:
// on the diskette, or beside the declaration; the others write none that the
// user is pointed to.
fs::path relatorio_erros(const CContextoDeclaracao& ctx) {
    const RegistroDeclaracao& r = ctx.registro();
    const int tipo = r.tipoDeclaracao;
    if (um_de(tipo, {32, 531, 1130, 1230, 1430, 1432, 1730})) {
        const VolumeTable volumes = VolumeTable::load();
        const Volume* v = volumes.find(r.diretorio);
        if (v != nullptr && (paths::iequals(v->label, "A:") || paths::iequals(v->label, "B:"))) {
            return v->root / "ERRO.TXT";
        }
    }
    if (um_de(tipo, {1130, 1230, 1430, 1432, 1730})) return fs::path(r.diretorio) / "ERRO.TXT";
    return ctx.pasta_trabalho / "DUMMY";
}

std::string sem_extensao(const char* nome) {
    const std::string_view n(nome);
    const auto ponto = n.rfind('.');
    return std::string(ponto == std::string_view::npos ? n : n.substr(0, ponto));
}

int codigo_da_recusa(const char* area) {
    if (area[49] == '1') return 5005;
    const auto byte = static_cast<unsigned char>(area[0]);
    if (byte == 150) return 5011;
    if (byte == 153) return 5013;
    if (std::strncmp(area, "5016", 4) == 0) return 5016;
    return 5001;
}

void copiar_periodo(RegistroDeclaracao& r, const char* area) {
    switch (r.tipoDeclaracao) {
        case 32: {
            r.periodo = numero(area, 20, 2);
            r.anoPeriodo = std::atoi(("19" + trecho(area, 18, 2)).c_str());
            const std::string evento = trecho(area, 39, 8);
            copiar_campo(r.dataEvento, evento == "        " ? "00000000" : evento);
            break;
        }
        case 531:
            r.periodo = numero(area, 22, 1);
            r.anoPeriodo = numero(area, 18, 4);
            copiar_campo(r.dataEvento, trecho(area, 39, 8));
            break;
        case 1130: case 1230:
            r.periodo = numero(area, 18, 1);
            r.anoPeriodo = numero(area, 19, 4);
            copiar_campo(r.dataInicio, trecho(area, 23, 8));
            copiar_campo(r.dataFim, trecho(area, 31, 8));
            copiar_campo(r.dataEvento, trecho(area, 39, 8));
            break;
        default:
            break;
    }
}

// The work folder must take a write and hold what validation writes there
// before the validator runs: the validated copy (at most the declaration) and
// the sealed file (the declaration, a compressed stream that may outgrow it by
// an eighth, and a header) side by side. Otherwise a full or read-only folder
// would make the validator fail, and its failure reads as a bad declaration.
int pasta_trabalho_aceita(const CContextoDeclaracao& ctx) {
    const RegistroDeclaracao& r = ctx.registro();
    char motivo[256];
    if (teste_gravacao(ctx.pasta_trabalho.c_str(), motivo, sizeof motivo) == 0) return kSemEspaco;
    std::error_code ec;
    const std::uint64_t tamanho = fs::file_size(r.caminhoDeclaracao, ec);
    if (ec) return kSemEspaco;
    const std::uint64_t precisa = 2 * tamanho + tamanho / 8 + 64 * 1024;
    const auto livres = VolumeTable::load().free_bytes(ctx.pasta_trabalho);
    return livres && *livres >= precisa ? kAceita : kSemEspaco;
}

// The sealed-file row: the declaration is already a sealed file; it is
// checked and copied under its ".SEL" name with a fresh CRC.
int validar_selado(void* owner, CContextoDeclaracao& ctx) {
    RegistroDeclaracao& r = ctx.registro();
    if (const int rc = pasta_trabalho_aceita(ctx)) return rc;
    const Library tramelon = Library::open("TRAMELON.DLL");
    const auto validar = tramelon.function<FnValidarArquivo>("ValidarArquivo");
    const auto criar = tramelon.function<FnCriarSelado>("CriarCalcularCRCArquivoSelado");
    if (validar == nullptr || criar == nullptr) return 5009;
    if (const int rc = validar(owner, r.caminhoDeclaracao)) return rc;
    copiar_campo(r.nomeSelado, sem_extensao(r.nomeArquivo) + ".SEL");
    const fs::path selado = ctx.pasta_trabalho / r.nomeSelado;
    if (criar(owner, r.caminhoDeclaracao, selado.c_str(), r.crcSelado) != 0) return 5015;
    // The copy is a work file of the program's own, as the sealing's is.
    std::error_code ec;
    fs::permissions(selado, fs::perms::owner_read | fs::perms::owner_write, ec);
    return kAceita;
}

// The work file's name comes from the taxpayer number; anything in it that
// would lead out of the work folder is refused as an invalid declaration.
bool nome_seguro(std::string_view nome) {
    return !nome.empty() && nome != "." && nome != ".." && nome.find('/') == std::string_view::npos;
}

}  // namespace

int ValidarDeclaracao(void* owner, CContextoDeclaracao& ctx) {
    RegistroDeclaracao& r = ctx.registro();
    std::error_code ec;
    // Only a regular file is a declaration: a named pipe would hold the
    // validator for ever.
    if (r.caminhoDeclaracao[0] == '\0' || !fs::is_regular_file(r.caminhoDeclaracao, ec)) return 5043;
    if (paths::iequals(r.bibliotecaValidador, "Tramelon.DLL")) return validar_selado(owner, ctx);

    Library validador = Library::open(r.bibliotecaValidador);
    if (!validador.ok()) return 5009;
    const bool dez_argumentos = std::strcmp(r.funcaoValidador, "VLValida") == 0;
    void* const funcao = validador.symbol(r.funcaoValidador);
    if (funcao == nullptr) return 5009;

    if (r.tipoDeclaracao == 1500 && r.modoChamada == 2 && r.anoExercicio == 2004 && r.situacaoDeclaracao == 0 &&
        !pergunta_ano(owner, r)) {
        return 5021;
    }

    const std::string base(r.niContribuinte, strnlen(r.niContribuinte, 8));
    if (!nome_seguro(base)) return 5001;
    if (const int rc = pasta_trabalho_aceita(ctx)) return rc;
    const fs::path trabalho = ctx.pasta_trabalho / (base + ".LMP");
    if (fs::exists(trabalho, ec) && !remover(trabalho)) return 5015;
    const fs::path relatorio = relatorio_erros(ctx);
    if (r.nomeSelado[0] == '\0') copiar_campo(r.nomeSelado, sem_extensao(r.nomeArquivo) + ".SEL");
    if (!nome_seguro(r.nomeSelado)) return 5001;

    copiar_campo(r.numeroControle, "          ");
    char area_a[16];
    std::memset(area_a, ' ', 15);
    area_a[15] = '\0';
    char area[kTamanhoAreaRetorno];
    std::memset(area, ' ', kTamanhoAreaRetorno - 1);
    area[kTamanhoAreaRetorno - 1] = '\0';
    area[9] = r.origem[0] == '\0' ? ' ' : r.origem[0];
    std::memcpy(area + 10, r.dataServidor, strnlen(r.dataServidor, 8));

    int rc = 0;
    if (dez_argumentos) {
        rc = reinterpret_cast<ChamadaValidador10>(funcao)(r.caminhoDeclaracao, trabalho.c_str(), relatorio.c_str(),
                                                           r.numeroControle, area_a, r.colunaControle,
                                                           r.tipoDeclaracao, r.marcaCabecalho, "T9", "R9");
        area[0] = static_cast<char>(rc & 0xFF);
    } else {
        rc = reinterpret_cast<ChamadaValidador7>(funcao)(r.caminhoDeclaracao, trabalho.c_str(), relatorio.c_str(),
                                                          r.numeroControle, area_a, area, r.modoChamada);
    }
    area[kTamanhoAreaRetorno - 1] = '\0';
    r.numeroControle[10] = '\0';
    validador = Library();

    if (rc != kAceita) {
        remover_trabalho(ctx, trabalho);
        return codigo_da_recusa(area);
    }
    if (area[48] == '1') r.situacaoDeclaracao = 3;
    if (r.tipoDeclaracao != 1023) {
        copiar_campo(r.dataInicio, "00000000");
        copiar_campo(r.dataFim, "00000000");
        copiar_campo(r.dataEvento, "00000000");
    }
    copiar_periodo(r, area);

    const bool especial_permitida = r.tipoDeclaracao == 1230 || (r.tipoDeclaracao == 1130 && r.versaoPrograma > 209);
    if (!especial_permitida && area[47] >= '1' && area[47] <= '5' && r.origem[0] != 'R') {
        remover_trabalho(ctx, trabalho);
        return 5011;
    }

    copiar_campo(r.crcSelado, "          ");
    const fs::path selado = ctx.pasta_trabalho / r.nomeSelado;
    int erro = 0;
    const int compactado = CompactarArquivoComCrc(trabalho.c_str(), selado.c_str(), area_a, r.crcSelado, &erro);
    const auto tamanho = fs::file_size(trabalho, ec);
    const bool confere = compactado == 0 && !ec && tamanho_registrado(selado) == static_cast<std::uint32_t>(tamanho) &&
                         tamanho <= 0xFFFFFFFFu;
    remover_trabalho(ctx, trabalho);
    return confere ? kAceita : 5015;
}

}  // namespace qnd::core
