#pragma once
// How the cases of sessao_test.cpp run a transmission: in its dialog
// (executor_janela.cpp) or without any window (executor_sem_janela.cpp);
// each test program links one of the two.
#include "transmission/configuracao.hpp"
#include "transmission/cripto.hpp"
#include "transmission/sessao_envio.hpp"

namespace teste {

kv::ResultadoTransmissao enviar(const kv::PedidoTransmissao& pedido, const kv::FuncoesCripto& funcoes,
                                const kv::ConfiguracaoRecepcao& config);

}  // namespace teste
