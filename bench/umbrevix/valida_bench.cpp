// The monthly validator over generated declarations of 1 KiB, 100 KiB,
// 10 MiB and (by default) 100 MiB, every record valid: read, every control
// value proved, every record checked, the validated copy written. Against
// two anchors, each named in the output:
//   [A] one pass of zlib's crc32 over the same lines in memory, each line on
//       its own (goal: a ratio of at least 0.6);
//   [B] the work every line gets, done with zlib: the file read in 1 MiB
//       blocks, each line's record copied without its control value, each
//       line's control value compared with its crc32, the file's running CRC
//       fed with every line (no goal; the checks of the records' fields are
//       the validator's alone).
//
//   umbrevix_bench [MiB]
//
// The files live in /dev/shm when there is one, so the figures measure the
// validator rather than the disk. Before a size is timed, both sides must
// agree: the validator accepts the declaration and its copy holds every
// record through the trailer without its control value, and [B] finds every
// line's control value right (but the header's, which also covers the
// file's name) and its copy holds the same records (and those of the
// receipt block after them, which the validator checks but does not copy).
#include "bench/line_checks/zlib_line_checks.hpp"
#include "bench/run/command_line.hpp"
#include "bench/run/scratch.hpp"
#include "bench/timer/pair_timer.hpp"
#include "platform/read_file.hpp"
#include "validators/monthly/testing/declaracao_plvt_builder.hpp"
#include "validators/monthly/validador_plvt.hpp"

#include <unistd.h>
#include <zlib.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <vector>

namespace {

namespace fs = std::filesystem;
namespace b = qnd::bench;
using qnd::testing::plvt::DeclaracaoPlvt;

// The codes the generated debits report, one per kind family.
const std::vector<qnd::testing::plvt::CodigoTeste> kCodigos = {
    {"01", "123456", 'M', "20050100", "00000000", "SSSSSSSS"},
    {"02", "234567", 'D', "20050101", "20091231", "SSSSSSSS"},
    {"03", "345678", 'M', "00000000", "20091200", "SSSSSSSS"},
};

// A declaration of about `bytes` bytes: the mandatory records, then debits
// of every checked kind in turn.
std::string gerar(std::size_t bytes) {
    DeclaracaoPlvt d;
    d.obrigatorios();
    std::size_t total = 1200;
    for (int i = 0; total < bytes; ++i) {
        const int kind = i % 3 == 0 ? 10 + i % 7 : i % 3 == 1 ? 20 + i % 6 : 30 + i % 4;
        if (kind <= 16) {
            d.debito(kind, "02", "234567", 'D', "20060315");
        } else {
            d.debito(kind, kind < 30 ? "01" : "03", kind < 30 ? "123456" : "345678", 'M', "200603");
        }
        total += qnd::testing::plvt::tamanho_registro("R" + std::to_string(kind), d.periodicidade()) + 12;
    }
    d.recibo("RECIBO DA DECLARACAO GERADA");
    return qnd::testing::plvt::juntar(d.linhas("11222333.DEC"));
}

std::vector<std::string_view> linhas_de(std::string_view dados) {
    std::vector<std::string_view> out;
    for (std::size_t de = 0, ate; (ate = dados.find("\r\n", de)) != std::string_view::npos; de = ate + 2) {
        out.push_back(dados.substr(de, ate - de));
    }
    return out;
}

// What the validator's copy holds: each line through the trailer without
// its ten-digit control value.
std::string copia_esperada(const std::vector<std::string_view>& linhas, std::string_view marca_trailler) {
    std::string copia;
    for (const std::string_view l : linhas) {
        copia.append(l.substr(0, l.size() >= 10 ? l.size() - 10 : 0));
        copia.append("\r\n");
        if (l.starts_with(marca_trailler) && &l != &linhas.front()) break;
    }
    return copia;
}

// The whole of a file, or empty.
std::string conteudo(const std::string& caminho) { return qnd::read_regular_file(caminho, std::size_t{1} << 34).bytes; }

}  // namespace

int main(int argc, char** argv) {
    const b::CommandLine linha(
        argc, argv, "umbrevix_bench", "[MiB]",
        "The monthly validator's VLValida over generated declarations of 1 KiB, 100 KiB, 10 MiB and MiB\n"
        "mebibytes (100 unless told), every record checked and the validated copy written, against [A]\n"
        "one pass of zlib's crc32 over the same lines in memory (goal: ratio 0.6 or more) and [B] the\n"
        "same per-line work with zlib. Files in /dev/shm when there is one. QND_BENCH_PAIRS and\n"
        "QND_BENCH_SAMPLE_MS trade precision for time.",
        1);
    const std::size_t grande = static_cast<std::size_t>(linha.number(0, 100, 1, 16 * 1024)) << 20;
    const fs::path pasta = b::make_scratch("umbrevix_bench", b::ScratchPlace::Memory);
    fs::create_directories(pasta / "config");
    ::setenv("QND_WINDIR", (pasta / "config").c_str(), 1);
    qnd::testing::plvt::instalar_tabela("200601bch", kCodigos);

    const std::string declaracao = (pasta / "11222333.DEC").string();
    const std::string copia = (pasta / "11222333.LMP").string();
    const std::string relatorio = (pasta / "ERRO.TXT").string();
    char controle[11];
    qnd::umbrevix::ArgumentosValidacao a;
    a.declaracao = declaracao.c_str();
    a.copia = copia.c_str();
    a.relatorio = relatorio.c_str();
    a.controle = controle;
    a.coluna = 101;
    a.tipo = 1430;
    a.marca_cabecalho = "PLVTM";
    a.marca_trailler = "T9";
    a.marca_recibo = "R9";

    const std::string copia_ancora = (pasta / "ANCORA.LMP").string();
    qnd::bench::LineChecks mesmas;
    mesmas.block = std::size_t{1} << 20;
    mesmas.running_crc = true;
    mesmas.copy_records = true;

    b::print_conditions();
    std::printf("[A] zlib's crc32 of each line, the lines in memory\n");
    std::printf("[B] the file read in 1 MiB blocks, each line's record copied, its control value compared with zlib's\n"
                "    crc32 of its text, the running CRC fed with every line (not the records' field checks)\n");
    b::print_header("VLValida", "[A] or [B], as the row says");
    int falhas = 0;
    std::vector<std::size_t> tamanhos(std::begin(b::kStandardSizes), std::end(b::kStandardSizes));
    tamanhos.push_back(grande);
    for (const std::size_t tamanho : tamanhos) {
        const std::string dados = gerar(tamanho);
        std::ofstream(declaracao, std::ios::binary | std::ios::trunc) << dados;
        const std::vector<std::string_view> linhas = linhas_de(dados);
        if (qnd::umbrevix::CValidadorPlvt().Validar(a) != 0) {
            std::printf("the generated declaration of %s was not accepted\n", b::size_label(tamanho).c_str());
            ++falhas;
            continue;
        }
        const auto ancora = qnd::bench::zlib_line_checks(declaracao.c_str(), copia_ancora.c_str(), mesmas);
        // The header's control value also covers the file's name: the one
        // line whose text alone does not give it.
        const std::string copia_validador = conteudo(copia);
        if (!ancora.ok || ancora.mismatches != 1 || copia_validador != copia_esperada(linhas, a.marca_trailler) ||
            !conteudo(copia_ancora).starts_with(copia_validador)) {
            std::printf("%s: the validator and the anchor do not agree (%llu lines not matching in the anchor)\n",
                        b::size_label(tamanho).c_str(), static_cast<unsigned long long>(ancora.mismatches));
            ++falhas;
        }
        const auto r = b::compare(
            [&] { b::keep(qnd::umbrevix::CValidadorPlvt().Validar(a)); },
            [&] {
                uLong crc = 0;
                for (const std::string_view l : linhas) {
                    crc ^= ::crc32(0L, reinterpret_cast<const Bytef*>(l.data()), static_cast<uInt>(l.size()));
                }
                b::keep(crc);
            });
        b::print_row(b::size_label(tamanho) + " [A]", r, dados.size());
        const auto mesmo = b::compare(
            [&] { b::keep(qnd::umbrevix::CValidadorPlvt().Validar(a)); },
            [&] { b::keep(qnd::bench::zlib_line_checks(declaracao.c_str(), copia_ancora.c_str(), mesmas).running); });
        b::print_row(b::size_label(tamanho) + " [B]", mesmo, dados.size());
    }
    return falhas == 0 ? 0 : 1;
}
