// KVAtualizaTabelaCodigos: downloads one of the validators' code tables from
// the reception service's web server.
#include "platform/errors.hpp"
#include "platform/export.hpp"
#include "platform/gui/application.hpp"
#include "transmission/atualizacao.hpp"
#include "transmission/configuracao.hpp"
#include "transmission/korvane32.hpp"

QND_EXPORT int KVAtualizaTabelaCodigos(const char* nome_remoto, const char* caminho_local) {
    return qnd::guarded(12004, [&]() -> int {
        // A null name or an empty local path returns the BadPath cause before any window is made;
        // an empty remote name is let through.
        if (nome_remoto == nullptr || caminho_local == nullptr || *caminho_local == '\0') {
            return static_cast<int>(qnd::FileCause::BadPath);
        }
        // Without an application object the call returns 12004 and nothing is downloaded.
        if (!qnd::gui::ensure_application()) return 12004;
        kv::PedidoTabelaCodigos pedido;
        // The web server is read from the configuration on each call.
        pedido.servidor_web = kv::ler_configuracao().servidor_web;
        pedido.nome_remoto = nome_remoto;
        pedido.caminho_local = caminho_local;
        return kv::atualizar_tabela(pedido);
    });
}
QND_ALIAS(KVAtualizaTabelaCodigos, KVATUALIZATABELACODIGOS)
