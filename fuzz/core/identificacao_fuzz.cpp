// Header parsing of identification over arbitrary bytes: the older
// fixed-position header (both offsets), the fixed-column header with every
// per-type layout, the two-line special files, then the mask and the
// identification string built from what was read.
#include "core/cabecalho_transmissao.hpp"
#include "core/cabecalhos.hpp"
#include "core/tabelas.hpp"
#include "platform/text/fields.hpp"

#include <cstddef>
#include <cstdint>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 3) return 0;
    const int modo = data[0] % 4;
    const int tipo = (data[1] << 8 | data[2]) % 2000;
    const std::string_view resto(reinterpret_cast<const char*>(data + 3), size - 3);

    RegistroDeclaracao r;
    qnd::reset(r);
    qnd::copiar_campo(r.diretorio, "/tmp/pasta");
    qnd::copiar_campo(r.nomeArquivo, "12345678000.J01");
    r.tipoDeclaracao = tipo;

    using namespace qnd::core;
    std::string chave;
    switch (modo) {
        case 0:
        case 1:
            ler_cabecalho_antigo(r, LinhaCabecalho(resto), modo == 0 ? 0 : 4);
            break;
        case 2:
            ler_cabecalho_colunas(r, LinhaCabecalho(resto));
            break;
        default: {
            const auto quebra = resto.find('\n');
            const std::string_view l1 = resto.substr(0, quebra);
            const std::string_view l2 = quebra == std::string_view::npos ? std::string_view() : resto.substr(quebra + 1);
            if (ler_arquivo_especial(r, LinhaCabecalho(l1), LinhaCabecalho(l2), chave) == 0) buscar_tipo(chave.c_str());
            break;
        }
    }
    aplicar_mascara_ni(r);
    ValoresTransmissao v;
    (void)montar_cabecalho_transmissao(r, v);
    return 0;
}
