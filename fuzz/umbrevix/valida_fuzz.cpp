// The monthly validator over arbitrary declaration files: the line reader,
// every control value, the header fields, the record kinds and the code
// checks. The first byte picks the type code and the header marker; with its
// high bit set, the target first makes every line's control value (and the
// header's, over the file name) right, so the rules behind them are reached.
#include "platform/paths.hpp"
#include "platform/text/crc32.hpp"
#include "validators/monthly/validador_plvt.hpp"
#include "validators/tables/escritor_tabela.hpp"
#include "fuzz/fuzz_files.hpp"

#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <string_view>

namespace {

namespace fs = std::filesystem;
namespace esc = qnd::tabelas::escrita;

// The run's folder with the code table the declarations use.
struct Ambiente {
    qnd::fuzz::ValidatorFolder pasta{"umbrevix"};

    Ambiente() {
        const std::string plano = esc::texto_2005(
            "200601fuz", {{"01", "123456", 'M', "20050100", "00000000", "SSSSSSSS"},
                          {"01", "234567", 'T', "20050100", "20071200", "SNSNSNSN"},
                          {"02", "345678", 'D', "00000000", "20061231", "NNNNNNNS"},
                          {"03", "456789", 'Q', "20050102", "00000000", "SSSSSSSS"}});
        if (esc::gravar_tabela(qnd::paths::installation_data_dir() / "PLVT2005.DAT", plano) != 0) std::abort();
    }
};

Ambiente& ambiente() {
    static Ambiente a;
    return a;
}

// Every line ends in the CRC text of what comes before it; the header's
// covers the file name first.
std::string com_controles(std::string_view dados) {
    std::string out;
    bool primeira = true;
    while (!dados.empty()) {
        const auto fim = dados.find("\r\n");
        const std::string_view linha = dados.substr(0, fim);
        std::uint32_t crc = 0;
        if (primeira) qnd::crc32("11222333.DEC", 12, &crc);
        qnd::crc32(linha.data(), static_cast<std::uint32_t>(linha.size()), &crc);
        out.append(linha);
        out += qnd::crc_text(crc);
        out += "\r\n";
        primeira = false;
        if (fim == std::string_view::npos) break;
        dados.remove_prefix(fim + 2);
    }
    return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const Ambiente& a = ambiente();
    if (size < 1) return 0;
    const std::string_view resto(reinterpret_cast<const char*>(data + 1), size - 1);
    const std::string controlada = (data[0] & 0x80) != 0 ? com_controles(resto) : std::string();
    const std::string_view declaracao = (data[0] & 0x80) != 0 ? std::string_view(controlada) : resto;
    (void)qnd::fuzz::write_input(a.pasta.declaration(), declaracao.data(), declaracao.size());

    static constexpr int kTipos[] = {1430, 1432, 1730, 0};
    const int tipo = kTipos[data[0] & 3];
    char controle[16];
    std::memset(controle, '#', sizeof controle);
    qnd::umbrevix::ArgumentosValidacao args;
    args.declaracao = a.pasta.declaration().c_str();
    args.copia = a.pasta.copy().c_str();
    args.relatorio = a.pasta.report().c_str();
    args.controle = controle;
    args.coluna = (data[0] & 0x40) != 0 ? 101 : (data[0] & 0x3C) * 8;
    args.tipo = tipo;
    args.marcaCabecalho = tipo == 1432 ? "PLVTS" : "PLVTM";
    args.marcaTrailler = "T9";
    args.marcaRecibo = "R9";
    qnd::umbrevix::CValidadorPlvt validador;
    const int codigo = validador.Validar(args);
    if (controle[11] != '#') __builtin_trap();  // written past the caller's 11 bytes
    a.pasta.check_one_output(codigo == 0);
    return 0;
}
