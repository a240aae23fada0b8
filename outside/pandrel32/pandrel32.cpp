// The receipt authentication check over the code the reception service
// computes. The key is read from the service's configuration on every call,
// so a changed key takes effect without reloading the library; without a
// key nothing is authentic.
#include "outside/pandrel32/pandrel32.h"

#include "outside/pandrel32/autenticacao.hpp"
#include "platform/export.hpp"

namespace {

int confere(const char* codigo, const char* ni, const char* controle, int dia, int mes, int ano, int hora,
            int minuto, int segundo) {
    return qnd::guarded(0, [&] {
        if (codigo == nullptr || ni == nullptr || controle == nullptr) return 0;
        const auto chave = qnd::recibo::chave_configurada();
        if (!chave) return 0;
        const qnd::recibo::DataHoraRecibo quando{dia, mes, ano, hora, minuto, segundo};
        return qnd::recibo::confere_codigo(*chave, codigo, ni, controle, quando) ? 1 : 0;
    });
}

}  // namespace

QND_EXPORT int VA3(const char* codigo, const char* ni, const char* controle, int dia, int mes, int ano, int hora,
                   int minuto, int segundo) {
    return confere(codigo, ni, controle, dia, mes, ano, hora, minuto, segundo);
}

QND_EXPORT int VA5(const char* codigo, const char* ni, const char* controle, int dia, int mes, int ano, int hora,
                   int minuto, int segundo) {
    return confere(codigo, ni, controle, dia, mes, ano, hora, minuto, segundo);
}
