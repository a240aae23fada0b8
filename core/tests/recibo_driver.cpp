// Writes a receipt through the core's receipt write, for the fault tests:
//   recibo_driver <receipt path> <file holding the receipt text>
// exit 0 when written and accepted, 1 when not.
#include "core/recibo.hpp"
#include "platform/read_file.hpp"
#include "platform/text/fields.hpp"

int main(int argc, char** argv) {
    if (argc != 3) return 2;
    const qnd::ReadResult texto = qnd::read_regular_file(argv[2], 1 << 16);
    if (!texto.ok()) return 2;
    RegistroDeclaracao r{};
    qnd::reset(r);
    r.modoChamada = 2;
    r.tipoDeclaracao = 1800;
    qnd::copiar_campo(r.niContribuinte, "12345678000195");
    qnd::copiar_campo(r.numeroControle, "0123456789");
    qnd::copiar_campo(r.caminhoRecibo, argv[1]);
    int erro = 0;
    return qnd::core::GravarArquivoRecibo(r, texto.bytes.c_str(), &erro, qnd::core::autenticador_pandrel()) == 1 ? 0 : 1;
}
