// The code-table loaders over arbitrary tables: the scrambled container, the
// 2005 rows and their lookup, the three older layouts with their delivery
// periods, code searches and validity tests. The first byte picks the layout;
// the rest is the file as stored.
#include "validators/tables/chave_tabela.hpp"
#include "validators/tables/tabela_codigos_2005.hpp"
#include "validators/tables/tabela_plvt.hpp"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 1) return 0;
    std::string plano(reinterpret_cast<const char*>(data + 1), size - 1);
    qnd::tabelas::DesembaralharTabelaCodigos(plano);
    const std::string_view texto(plano);
    switch (data[0] % 4) {
        case 0: {
            qnd::tabelas::CTabelaCodigos t("PLVT2005.DAT");
            if (t.carregar_texto(texto)) {
                // Every row is found by its own group and code, as the first of them.
                for (std::size_t i = 0; i + 11 <= texto.size(); i += 7) {
                    const auto* r = t.BuscarRegra(texto.substr(i + 1, 2), texto.substr(i + 4, 6));
                    if (r != nullptr && (r->grupo[2] != '\0' || r->codigo[6] != '\0' || r->inicio[8] != '\0')) {
                        __builtin_trap();
                    }
                }
            }
            break;
        }
        default: {
            const auto leiaute = data[0] % 4 == 1   ? qnd::tabelas::LeiauteTabela::Plvt99
                                 : data[0] % 4 == 2 ? qnd::tabelas::LeiauteTabela::Plvt97
                                                    : qnd::tabelas::LeiauteTabela::Plvt96;
            qnd::tabelas::TabelaPlvt t(leiaute);
            t.carregar_texto(texto);
            (void)t.data_entrega(texto.substr(0, 6));
            const std::size_t largura = leiaute == qnd::tabelas::LeiauteTabela::Plvt96 ? 17 : 24;
            for (std::size_t i = 0; i < t.codigos().size() && i < 64; ++i) {
                const std::string& linha = t.codigos()[i];
                if (linha.size() != largura) __builtin_trap();
                const std::size_t achado = t.buscar_codigo(linha, 0, largura == 17 ? 5 : 8);
                if (achado == qnd::tabelas::TabelaPlvt::kNpos || achado > i) __builtin_trap();
                (void)t.vigente(achado, texto.substr(0, 8), 8);
                (void)t.vigente(achado, texto.substr(0, 6), 6);
            }
            break;
        }
    }
    return 0;
}
