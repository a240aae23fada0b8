// What a client sends the reception server after its opening block, read as
// the server reads it: the opened key block, then frames one after another
// (the three plain bytes, the length they give, the deciphered CRC check)
// and each payload as a header record, which, when it reads, is made into a
// receipt. The first byte says whether a key block leads.
#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

#include "tools/reception-server/protocolo.hpp"

namespace {

constexpr recepcao::ChaveSessao kChave = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
constexpr std::array<unsigned char, 16> kAleatorioServidor = {16, 15, 14, 13, 12, 11, 10, 9,
                                                             8,  7,  6,  5,  4,  3,  2,  1};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 1) return 0;
    std::size_t i = 1;
    if ((data[0] & 1) != 0 && size >= 1 + recepcao::kBlocoRsa) {
        (void)recepcao::chave_do_bloco(std::span<const unsigned char, recepcao::kBlocoRsa>(data + 1, recepcao::kBlocoRsa),
                                       kAleatorioServidor);
        i += recepcao::kBlocoRsa;
    }
    while (size - i >= 3) {
        const auto n = recepcao::tamanho_quadro(std::span<const unsigned char, 3>(data + i, 3));
        if (!n || size - i < *n) break;
        std::string quadro(reinterpret_cast<const char*>(data + i), *n);
        i += *n;
        const auto carga = recepcao::abrir_quadro(
            kChave, std::span<unsigned char>(reinterpret_cast<unsigned char*>(quadro.data()), quadro.size()));
        if (!carga || recepcao::e_registro_consulta(*carga)) continue;
        const auto leitura = recepcao::ler_cabecalho(*carga, 1u << 30);
        if (!leitura.registro) continue;
        recepcao::DadosRecibo d;
        d.tipo = leitura.registro->tipo;
        d.ni = leitura.registro->ni;
        d.controle = leitura.registro->controle;
        d.tamanho = leitura.registro->tamanho;
        d.chave = "fuzz";
        d.mensagem = "ok";
        d.data_curta = recepcao::usa_recibo_curto(leitura.registro->tipo, leitura.registro->ano_exercicio);
        const std::string recibo = recepcao::montar_recibo(d);
        if (recibo.find("\r\nRC") == std::string::npos) __builtin_trap();
    }
    return 0;
}
