// The monthly validator over generated declarations of 1 KiB, 100 KiB,
// 10 MiB and (by default) 100 MiB, every record valid: read, every control
// value proved, every record checked, the validated copy written. The
// debits vary as a real declaration's do: each draws one of the table's 64
// codes of ten periodicities (the year-and-month kinds the monthly ones),
// a period at random inside that code's validity (days, weeks, fortnights,
// decêndios, months, quarters... of 2005 to 2009) and an amount, so the
// validator's memory of the (code, period) pairs it has checked seldom
// spares it a check. Against two anchors, each named in the output:
//   [A] one pass of zlib's crc32 over the same lines in memory, each line on
//       its own (goal: a ratio of at least 0.6);
//   [B] every control value proved with zlib, written lean
//       (bench/line_checks/zlib_monthly_checks.hpp): the file read in 1 MiB
//       blocks, each line's text copied, each line's CRC taken once and
//       joined onto the file's running CRC (zlib's crc32_combine_op), the
//       header's, the file's and the receipt's values compared (no goal;
//       the checks of the records' fields are the validator's alone).
// At the large size, a row times [A] again over the declaration whose
// every debit repeats one of three (code, period) pairs: the best case for
// that memory, not a declaration's usual one.
//
//   umbrevix_bench [MiB]
//
// The files live in /dev/shm when there is one, so the figures measure the
// validator rather than the disk. Before a size is timed, both sides must
// agree: both accept the declaration, [B]'s file control value is the one
// the validator read from the header, and both copies hold every record
// through the trailer without its control value. Before the first, both
// must reject the same broken declarations for the same reason.
#include "bench/line_checks/zlib_monthly_checks.hpp"
#include "bench/run/command_line.hpp"
#include "bench/run/scratch.hpp"
#include "bench/timer/pair_timer.hpp"
#include "platform/read_file.hpp"
#include "validators/monthly/mensagens_plvt.hpp"
#include "validators/monthly/testing/declaracao_plvt_builder.hpp"
#include "validators/monthly/validador_plvt.hpp"

#include <unistd.h>
#include <zlib.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <random>
#include <string>
#include <string_view>
#include <vector>

namespace {

namespace fs = std::filesystem;
namespace b = qnd::bench;
namespace plvt = qnd::testing::plvt;
using plvt::DeclaracaoPlvt;

constexpr const char* kNome = "11222333.DEC";

// The months a code may be valid in: 2005 to 2009, counted from January 2005.
constexpr int kMeses = 60;

// The 8 characters of a period of periodicity `letra` in month `mes`: the
// year, the unit of that periodicity the month lies in (month, quarter,
// bimester...), and the finer unit (day, week, fortnight, decêndio) or 00.
std::string periodo(char letra, int mes, int fino) {
    const int ano = 2005 + mes / 12;
    const int m = mes % 12 + 1;
    int sub = m;
    switch (letra) {
        case 'T': sub = (m - 1) / 3 + 1; break;
        case 'B': sub = (m - 1) / 2 + 1; break;
        case 'E': sub = (m - 1) / 6 + 1; break;
        case 'U': sub = (m - 1) / 4 + 1; break;
        case 'A': sub = 0; break;
        default: break;
    }
    char oito[40];
    std::snprintf(oito, sizeof oito, "%04d%02d%02d", ano, sub % 100, fino % 100);
    return std::string(oito, 8);
}

// The finer units of a month a periodicity counts (0: none).
int finos(char letra) {
    switch (letra) {
        case 'D': return 28;
        case 'S': return 5;
        case 'Q': return 2;
        case 'X': return 3;
        default: return 0;
    }
}

struct Codigo {
    plvt::CodigoTeste regra;
    int primeiro_mes;  // the months its periods are drawn from
    int ultimo_mes;
};

// 64 codes: four of each of ten periodicities, then 24 more monthly ones
// (the year-and-month debit kinds take only those). Some are valid from or
// until no date; qualification 7 (the declarant's) may report every one.
std::vector<Codigo> codigos() {
    constexpr char kLetras[] = {'D', 'S', 'Q', 'X', 'M', 'T', 'B', 'E', 'U', 'A'};
    std::vector<Codigo> out;
    for (int i = 0; i < 64; ++i) {
        const char letra = i < 40 ? kLetras[i % 10] : 'M';
        const int de = (i * 7) % 24;
        const int ate = kMeses - 1 - (i * 5) % 18;
        char grupo[16], codigo[16];
        std::snprintf(grupo, sizeof grupo, "%02d", 1 + i % 6);
        std::snprintf(codigo, sizeof codigo, "%06d", 100000 + (i * 7919) % 900000);
        Codigo c{{grupo, codigo, letra, periodo(letra, de, finos(letra) > 0 ? 1 : 0),
                  periodo(letra, ate, finos(letra)), i % 3 == 0 ? "SSSSNSSS" : "NSNSSNSS"},
                 de, ate};
        if (i % 4 == 0) {  // valid from no date on: any period up to its end
            c.regra.inicio = "00000000";
            c.primeiro_mes = 0;
        }
        if (i % 5 == 0) {  // valid until no date
            c.regra.fim = "00000000";
            c.ultimo_mes = kMeses - 1;
        }
        out.push_back(c);
    }
    return out;
}

// The plain rows of the code table.
std::vector<plvt::CodigoTeste> tabela(const std::vector<Codigo>& cs) {
    std::vector<plvt::CodigoTeste> out;
    for (const Codigo& c : cs) out.push_back(c.regra);
    return out;
}

// The kind of the i-th debit: each checked kind in turn.
int tipo_do_debito(int i) { return i % 3 == 0 ? 10 + i % 7 : i % 3 == 1 ? 20 + i % 6 : 30 + i % 4; }

// A declaration of about `bytes` bytes: the mandatory records, then debits
// whose codes, periods and amounts vary.
DeclaracaoPlvt variada(std::size_t bytes, const std::vector<Codigo>& cs) {
    std::vector<std::size_t> mensais;  // the codes a year-and-month kind may take
    for (std::size_t k = 0; k < cs.size(); ++k) {
        if (cs[k].regra.letra == 'M') mensais.push_back(k);
    }
    std::mt19937 rng(static_cast<unsigned>(bytes));
    DeclaracaoPlvt d;
    d.obrigatorios();
    std::size_t total = 1200;
    for (int i = 0; total < bytes; ++i) {
        const int kind = tipo_do_debito(i);
        const bool de_oito = kind <= 16;
        const Codigo& c = de_oito ? cs[rng() % cs.size()] : cs[mensais[rng() % mensais.size()]];
        const char letra = c.regra.letra;
        const int mes = c.primeiro_mes + static_cast<int>(rng() % static_cast<unsigned>(c.ultimo_mes - c.primeiro_mes + 1));
        const int fino = finos(letra) > 0 ? 1 + static_cast<int>(rng() % static_cast<unsigned>(finos(letra))) : 0;
        const std::string p = periodo(letra, mes, fino);
        const std::string chave = "R" + std::to_string(kind);
        qnd::amostras::LinhaFixa r = d.registro(chave);
        r.em(3, "DEBITO").em(32, c.regra.grupo).em(34, c.regra.codigo).em(40, std::string(1, letra));
        r.em(41, de_oito ? std::string_view(p) : std::string_view(p).substr(0, 6));
        r.numero(50, 10, static_cast<long long>(rng() % 100000000u));
        d.mais(r);
        total += plvt::tamanho_registro(chave, d.periodicidade()) + 12;
    }
    d.recibo("RECIBO DA DECLARACAO GERADA");
    return d;
}

// The same size whose every debit repeats one of three (code, period) pairs.
DeclaracaoPlvt repetida(std::size_t bytes, const std::vector<Codigo>& cs) {
    const Codigo& diario = cs[0];  // 'D'
    const Codigo& mensal = cs[40];  // 'M'
    const Codigo& outro_mensal = cs[41];
    DeclaracaoPlvt d;
    d.obrigatorios();
    std::size_t total = 1200;
    for (int i = 0; total < bytes; ++i) {
        const int kind = tipo_do_debito(i);
        if (kind <= 16) {
            d.debito(kind, diario.regra.grupo, diario.regra.codigo, 'D', periodo('D', diario.ultimo_mes, 15));
        } else {
            const Codigo& c = kind < 30 ? mensal : outro_mensal;
            d.debito(kind, c.regra.grupo, c.regra.codigo, 'M', periodo('M', c.ultimo_mes, 0).substr(0, 6));
        }
        total += plvt::tamanho_registro("R" + std::to_string(kind), d.periodicidade()) + 12;
    }
    d.recibo("RECIBO DA DECLARACAO GERADA");
    return d;
}

// What the validator's copy holds: each line through the trailer without
// its ten-digit control value.
std::string copia_esperada(const std::vector<std::string>& linhas, std::string_view marca_trailler) {
    std::string copia;
    for (std::size_t i = 0; i < linhas.size(); ++i) {
        const std::string& l = linhas[i];
        copia.append(l, 0, l.size() >= 10 ? l.size() - 10 : 0);
        copia.append("\r\n");
        if (i > 0 && l.starts_with(marca_trailler)) break;
    }
    return copia;
}

// The whole of a file, or empty.
std::string conteudo(const std::string& caminho) { return qnd::read_regular_file(caminho, std::size_t{1} << 34).bytes; }

void gravar(const std::string& caminho, const std::string& dados) {
    std::ofstream(caminho, std::ios::binary | std::ios::trunc) << dados;
}

// The validator's result code for the anchor's finding.
int codigo_do_anchor(qnd::bench::MonthlyFailure f) {
    using F = qnd::bench::MonthlyFailure;
    switch (f) {
        case F::None: return qnd::umbrevix::kAceita;
        case F::Header: return qnd::umbrevix::kCrcCabecalho;
        case F::Line: return qnd::umbrevix::kCrcRegistro;
        case F::File: return qnd::umbrevix::kCrcArquivo;
        case F::ReceiptTrailer: return qnd::umbrevix::kCrcTraillerRecibo;
        case F::Receipt: return qnd::umbrevix::kCrcRecibo;
        case F::Unread:
        case F::Truncated: return -1;
    }
    return -1;
}

}  // namespace

int main(int argc, char** argv) {
    const b::CommandLine linha(
        argc, argv, "umbrevix_bench", "[MiB]",
        "The monthly validator's VLValida over generated declarations of 1 KiB, 100 KiB, 10 MiB and MiB\n"
        "mebibytes (100 unless told) whose debits vary in code, period and amount, every record checked\n"
        "and the validated copy written, against [A] one pass of zlib's crc32 over the same lines in\n"
        "memory (goal: ratio 0.6 or more) and [B] every control value proved with zlib, written lean;\n"
        "at that size [A] also over debits that repeat three (code, period) pairs. Files in /dev/shm when\n"
        "there is one. QND_BENCH_PAIRS and QND_BENCH_SAMPLE_MS trade precision for time.",
        1);
    const std::size_t grande = static_cast<std::size_t>(linha.number(0, 100, 1, 16 * 1024)) << 20;
    const fs::path pasta = b::make_scratch("umbrevix_bench", b::ScratchPlace::Memory);
    fs::create_directories(pasta / "config");
    ::setenv("QND_WINDIR", (pasta / "config").c_str(), 1);
    const std::vector<Codigo> cs = codigos();
    plvt::instalar_tabela("200601bch", tabela(cs));

    const std::string declaracao = (pasta / kNome).string();
    const std::string copia = (pasta / "11222333.LMP").string();
    const std::string relatorio = (pasta / "ERRO.TXT").string();
    char controle[11];
    qnd::umbrevix::ArgumentosValidacao a;
    a.declaracao = declaracao.c_str();
    a.copia = copia.c_str();
    a.relatorio = relatorio.c_str();
    a.controle = controle;
    a.coluna = DeclaracaoPlvt::kColunaControle;
    a.tipo = 1430;
    a.marca_cabecalho = "PLVTM";
    a.marca_trailler = "T9";
    a.marca_recibo = "R9";

    const std::string copia_ancora = (pasta / "ANCORA.LMP").string();
    qnd::bench::MonthlyChecks mesmas;
    mesmas.name = kNome;
    mesmas.column = DeclaracaoPlvt::kColunaControle;
    mesmas.trailer = a.marca_trailler;
    mesmas.receipt_mark = a.marca_recibo;
    const auto validar = [&] { return qnd::umbrevix::CValidadorPlvt().Validar(a); };
    const auto ancora = [&] { return qnd::bench::zlib_monthly_checks(declaracao.c_str(), copia_ancora.c_str(), mesmas); };

    b::print_conditions();
    std::printf("debits: 64 codes of ten periodicities, each debit's period at random inside its code's validity\n");
    std::printf("[A] zlib's crc32 of each line, the lines in memory\n");
    std::printf("[B] every control value proved with zlib: the file read in 1 MiB blocks, each line's text copied,\n"
                "    its CRC taken once and joined onto the running CRC (crc32_combine_op); the header's, the\n"
                "    file's and the receipt's values compared (not the records' field checks)\n");
    int falhas = 0;

    // Both sides reject the same broken declarations, for the same reason.
    {
        const DeclaracaoPlvt d = variada(1024, cs);
        const std::vector<std::string> boas = d.linhas(kNome);
        const int debito = 4;  // a debit line: header, R01, R02, R03 before it
        struct Quebra {
            const char* nome;
            std::function<std::vector<std::string>()> linhas;
        };
        const std::vector<Quebra> quebras = {
            {"none", [&] { return boas; }},
            {"a debit's control value", [&] { auto l = boas; plvt::estragar_controle(l, debito); return l; }},
            {"the header's control value", [&] { auto l = boas; plvt::estragar_controle(l, 0); return l; }},
            {"a debit's text, its own control value made right",
             [&] { auto l = boas; plvt::trocar_texto(l, debito, 60, "9"); return l; }},
            {"the declared file control value",
             [&] { DeclaracaoPlvt x = d; x.controle_declarado("0000000001"); return x.linhas(kNome); }},
            {"the receipt's total", [&] { DeclaracaoPlvt x = d; x.total_recibo("0000000001"); return x.linhas(kNome); }},
            {"the receipt trailer's control value",
             [&] { auto l = boas; plvt::estragar_controle(l, l.size() - 1); return l; }},
            {"a receipt line's control value",
             [&] { auto l = boas; plvt::estragar_controle(l, l.size() - 2); return l; }},
        };
        for (const Quebra& q : quebras) {
            gravar(declaracao, plvt::juntar(q.linhas()));
            const int nosso = validar();
            const auto deles = ancora();
            const bool deve_aceitar = &q == &quebras.front();
            if (nosso != codigo_do_anchor(deles.failure) || (nosso == qnd::umbrevix::kAceita) != deve_aceitar) {
                std::printf("broken %s: the validator answers %d, the anchor finds %s\n", q.nome, nosso,
                            qnd::bench::failure_name(deles.failure));
                ++falhas;
            }
        }
    }

    b::print_header("VLValida", "[A] or [B], as the row says");
    std::vector<std::size_t> tamanhos(std::begin(b::kStandardSizes), std::end(b::kStandardSizes));
    tamanhos.push_back(grande);
    for (const std::size_t tamanho : tamanhos) {
        const bool ultimo = tamanho == tamanhos.back();
        for (const bool repetidos : {false, true}) {
            if (repetidos && !ultimo) continue;
            const std::vector<std::string> linhas = (repetidos ? repetida(tamanho, cs) : variada(tamanho, cs)).linhas(kNome);
            const std::string dados = plvt::juntar(linhas);
            gravar(declaracao, dados);
            const std::string rotulo = b::size_label(tamanho) + (repetidos ? ", 3 repeated debits" : "");
            const int aceita = validar();
            const auto visto = ancora();
            const std::string copia_validador = conteudo(copia);
            char controle_ancora[24];
            std::snprintf(controle_ancora, sizeof controle_ancora, "%010lu",
                          static_cast<unsigned long>(visto.file_control));
            if (aceita != qnd::umbrevix::kAceita || !visto.accepted() ||
                std::string_view(controle) != controle_ancora ||
                copia_validador != copia_esperada(linhas, a.marca_trailler) ||
                conteudo(copia_ancora) != copia_validador) {
                std::printf("%s: the validator (%d) and the anchor (%s) do not agree\n", rotulo.c_str(), aceita,
                            qnd::bench::failure_name(visto.failure));
                ++falhas;
                continue;
            }
            // The lines in memory, for [A].
            std::vector<std::string_view> vistas;
            vistas.reserve(linhas.size());
            for (const std::string& l : linhas) vistas.emplace_back(l);
            const auto r = b::compare([&] { b::keep(validar()); },
                                      [&] {
                                          uLong crc = 0;
                                          for (const std::string_view l : vistas) {
                                              crc ^= ::crc32(0L, reinterpret_cast<const Bytef*>(l.data()),
                                                             static_cast<uInt>(l.size()));
                                          }
                                          b::keep(crc);
                                      });
            b::print_row(rotulo + " [A]", r, dados.size());
            if (repetidos) continue;
            const auto mesmo = b::compare([&] { b::keep(validar()); }, [&] { b::keep(ancora().file_control); });
            b::print_row(rotulo + " [B]", mesmo, dados.size());
        }
    }
    if (falhas != 0) std::printf("FAILURES: %d\n", falhas);
    return falhas == 0 ? 0 : 1;
}
