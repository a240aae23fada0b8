// libUmbrevix.so: the validator of the monthly and semiannual declarations.
// The core loads it for one validation and frees it; each call builds its own
// engine, so nothing is kept between calls.
#include "platform/export.hpp"
#include "platform/text/crc32.hpp"
#include "validators/monthly/mensagens_plvt.hpp"
#include "validators/monthly/validador_plvt.hpp"
#include "validators/tables/arquivo_tabela.hpp"

#include <cstdint>
#include <cstring>

QND_EXPORT int VLValida(const char* declaracao, const char* copia, const char* relatorio, char* controle,
                        char* /*areaA*/, int coluna, int tipo, const char* marca_cabecalho, const char* marca_trailler,
                        const char* marca_recibo) {
    return qnd::guarded(static_cast<int>(qnd::umbrevix::kCopiaNaoCriada), [&] {
        qnd::umbrevix::ArgumentosValidacao a;
        a.declaracao = declaracao;
        a.copia = copia;
        a.relatorio = relatorio;
        a.controle = controle;
        a.coluna = coluna;
        a.tipo = tipo;
        a.marca_cabecalho = marca_cabecalho;
        a.marca_trailler = marca_trailler;
        a.marca_recibo = marca_recibo;
        qnd::umbrevix::CValidadorPlvt validador;
        return validador.Validar(a);
    });
}
QND_ALIAS(VLValida, VLVALIDA)

// The version of the installed PLVT2005.DAT into out[0..8], out[9] a NUL;
// out is left as it was when there is no table or it is too short.
QND_EXPORT int VersaoPlvt(char* out) {
    return qnd::guarded(0, [&] {
        if (out == nullptr) return 0;
        const auto versao = qnd::tabelas::versao_tabela(qnd::tabelas::caminho_tabela(qnd::tabelas::kTabela2005));
        if (!versao) return 0;
        std::memset(out, 0, 10);
        std::memcpy(out, versao->data(), 9);
        return 0;
    });
}
QND_ALIAS(VersaoPlvt, VERSAOPLVT)

QND_EXPORT std::uint32_t Crc32(const void* data, std::uint32_t length, std::uint32_t* running) {
    return qnd::crc32(data, length, running);
}
QND_ALIAS(Crc32, CRC32)
