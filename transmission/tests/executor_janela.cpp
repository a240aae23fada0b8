// The transmission in its dialog, in the event loop of the test's QApplication.
#include "transmission/tests/executor_envio.hpp"

#include "transmission/transmissao.hpp"

namespace teste {

kv::ResultadoTransmissao enviar(const kv::PedidoTransmissao& pedido, const kv::FuncoesCripto& funcoes,
                                const kv::ConfiguracaoRecepcao& config) {
    return kv::transmitir(pedido, funcoes, config);
}

}  // namespace teste
