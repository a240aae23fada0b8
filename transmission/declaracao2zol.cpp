// KVDeclaracao2ZOL: hands one sealed declaration to the reception service.
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/export.hpp"
#include "platform/gui/application.hpp"
#include "transmission/aplicacao.hpp"
#include "transmission/configuracao.hpp"
#include "transmission/korvane32.hpp"
#include "transmission/ligacao.hpp"
#include "transmission/preparo.hpp"
#include "transmission/sessao_envio.hpp"
#include "transmission/transmissao.hpp"

namespace {

constexpr std::size_t kLimiteTexto = 2032;

void copiar(char* destino, const std::string& texto, std::size_t limite) {
    if (destino == nullptr) return;
    const std::size_t n = std::min(texto.size(), limite);
    std::memcpy(destino, texto.data(), n);
    destino[n] = 0;
}

void escrever_erro(char* destino, const std::string& texto_erro, int codigo) {
    if (destino == nullptr) return;
    if (std::atol(texto_erro.c_str()) != 0) {
        copiar(destino, texto_erro, 15);
    } else {
        std::snprintf(destino, 16, "%ld", static_cast<long>(codigo));
    }
}

std::string texto(const char* s) {
    return s != nullptr ? std::string(s) : std::string();
}

}  // namespace

QND_EXPORT int KVDeclaracao2ZOL(void* /*owner*/, const char* remetente, const char* ni,
                                const char* caminho, int tipo, const char* origem, int argumento7,
                                int servidor_fixo, const char* identificacao, char* recibo,
                                char* mensagem, char* erro) {
    return qnd::guarded(1009, [&]() -> int {
        if (recibo != nullptr) recibo[0] = 0;
        if (mensagem != nullptr) mensagem[0] = 0;
        kv::CTransmissaoApp& app = kv::aplicacao();
        if (!app.VerificarEnderecoLocal()) {
            escrever_erro(erro, "1016", 1016);
            return 1016;
        }
        // Without the server's modulus, or with a key file the kit does
        // not take, no key exchange can succeed: the settings are what is
        // wrong, and the caller can say so before anything connects.
        const kv::ConfiguracaoRecepcao config = kv::ler_configuracao();
        if (!config.modulo_valido || !kv::arquivo_chave_aceito(config.arquivo_chave)) {
            escrever_erro(erro, "6496", kv::kConfiguracaoIlegivel);
            return kv::kConfiguracaoIlegivel;
        }
        kv::PedidoTransmissao pedido;
        pedido.remetente = texto(remetente);
        pedido.ni_contribuinte = texto(ni);
        pedido.caminho = texto(caminho);
        pedido.tipo_declaracao = tipo;
        pedido.origem = texto(origem);
        pedido.argumento7 = argumento7;
        pedido.servidor_fixo = servidor_fixo;
        pedido.identificacao = texto(identificacao);
        pedido.endereco_local = app.endereco_local();
        kv::ResultadoTransmissao r;
        if (qnd::gui::desktop_application_possible()) {
            kv::PreparoAntecipado preparo;
            // The early work is waited for only when the dialog is about to show.
            r = qnd::gui::ensure_desktop_application()
                    ? kv::transmitir(pedido, kv::funcoes_ligadas(), config, [&preparo] { preparo.aguardar(); })
                    : kv::transmitir_sem_janela(pedido, kv::funcoes_ligadas(), config);
        } else {
            // No desktop, or a caller whose Qt application cannot show a
            // window on this thread: the same session runs without its dialog,
            // and no Qt application is made.
            r = kv::transmitir_sem_janela(pedido, kv::funcoes_ligadas(), config);
        }
        copiar(recibo, r.recibo, kLimiteTexto);
        copiar(mensagem, r.mensagem, kLimiteTexto);
        escrever_erro(erro, r.erro, r.codigo);
        return r.codigo;
    });
}
QND_ALIAS(KVDeclaracao2ZOL, KVDECLARACAO2ZOL)
