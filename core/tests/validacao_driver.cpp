// Identifies and validates a declaration through the core's exports, with
// the current folder as the work folder, for the fault tests:
//   validacao_driver <declaration> <work folder>
// exit 0 when validated and sealed, 1 when validation failed, 3 when
// identification did.
#include "core/registro_declaracao.hpp"
#include "platform/text/fields.hpp"

#include <unistd.h>

extern "C" int IdentificarDeclaracao(void* owner, RegistroDeclaracao* registro);
extern "C" int ValidarDeclaracao(void* owner, RegistroDeclaracao* registro);

int main(int argc, char** argv) {
    if (argc != 3 || ::chdir(argv[2]) != 0) return 2;
    RegistroDeclaracao r{};
    qnd::reset(r);
    r.modoChamada = 2;
    qnd::copiar_campo(r.origem, "A");
    qnd::copiar_campo(r.caminhoDeclaracao, argv[1]);
    if (IdentificarDeclaracao(nullptr, &r) != 0) return 3;
    return ValidarDeclaracao(nullptr, &r) == 0 ? 0 : 1;
}
