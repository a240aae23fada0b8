// KVVersaoDataHora and KVDataHora: the reception service's date and time and
// the version text of the validation components, kept for ten hours.
#include <cstdio>
#include <ctime>

#include "platform/export.hpp"
#include "platform/gui/application.hpp"
#include "transmission/configuracao.hpp"
#include "transmission/consulta.hpp"
#include "transmission/consulta_cache.hpp"
#include "transmission/korvane32.hpp"
#include "transmission/ligacao.hpp"
#include "transmission/sessao_consulta.hpp"

namespace {

// Lives from the library's load to its unload; callers use it from their
// user-interface thread.
kv::CacheConsulta& cache() {
    static kv::CacheConsulta c([] { return std::time(nullptr); });
    return c;
}

}  // namespace

QND_EXPORT int KVVersaoDataHora(char* versao, std::time_t* hora, int forcar, char* erro) {
    return qnd::guarded(1009, [&]() -> int {
        if (hora == nullptr || erro == nullptr) {
            if (erro != nullptr) std::snprintf(erro, 16, "%d", 1009);
            return 1009;
        }
        return cache().versao_data_hora(versao, hora, forcar, erro, [] {
            const kv::ConfiguracaoRecepcao config = kv::ler_configuracao();
            // Without a desktop the same query runs without its dialog.
            if (!qnd::gui::ensure_desktop_application()) {
                return kv::consultar_servidor_sem_janela(kv::funcoes_ligadas(), config);
            }
            return kv::consultar_servidor(kv::funcoes_ligadas(), config);
        });
    });
}
QND_ALIAS(KVVersaoDataHora, KVVERSAODATAHORA)

QND_EXPORT int KVDataHora(std::time_t* hora) {
    char versao[kv::kTamanhoVersao] = {};
    char erro[16] = {};
    return KVVersaoDataHora(versao, hora, 0, erro);
}
QND_ALIAS(KVDataHora, KVDATAHORA)
