#pragma once
// For tests: the reception server started on a free port. The same port is
// taken on every address, and another test may hold it on one of them, so a
// few fresh tries are made.
#include <memory>
#include <string>

#include "tools/reception-server/servidor.hpp"

namespace teste {

// The port `servidor` listens on, or 0 when it never started (`servidor`
// then holds the last try).
inline int iniciar_servidor(const recepcao::Configuracao& config,
                            std::unique_ptr<recepcao::ServidorRecepcao>& servidor) {
    for (int tentativa = 0; tentativa < 20; ++tentativa) {
        servidor = std::make_unique<recepcao::ServidorRecepcao>(config);
        std::string erro;
        if (servidor->iniciar(erro)) return servidor->porta();
    }
    return 0;
}

}  // namespace teste
