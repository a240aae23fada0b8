/*
 * Runs the date-time query against the reception servers. SessaoConsulta starts one
 * CSessaoConsulta per address through ConectarServidor. Each connection answers the server's 303
 * with a query record that carries the attempt number, and waits for 542. A 542 whose text reads
 * as a date-time is stored in SessaoConsulta and ends the connection with 200. The observer, when
 * there is one, hears of the connection, the answer and the end.
 */
#include "transmission/sessao_consulta.hpp"

#include <cstdio>
#include <cstring>
#include <ctime>

namespace kv {

std::string montar_registro_consulta(int tentativa) {
    char registro[64];
    // The fixed text is 44 characters and an int adds at most 11, so the record never reaches the
    // 64-byte limit; attempt 2 puts ":2:" in the fifth field.
    std::snprintf(registro, sizeof registro, "205231430;99999;Z;0;0:%d:255.255.255.255:0:0:0", tentativa);
    return registro;
}

// ------------------------------------------------------------- connection

CSessaoConsulta::CSessaoConsulta(SessaoConsulta& consulta, const FuncoesCripto& funcoes,
                                 const ConfiguracaoRecepcao& config)
    : CSessaoTentativa(consulta, funcoes, config), consulta_(consulta) {}

bool CSessaoConsulta::MontarCabecalho() {
    const std::string registro = montar_registro_consulta(consulta_.tentativa());
    // The payload goes at the start of the frame buffer, and pendente_ gives its length to
    // EnviarQuadro, which moves it up behind the header.
    std::memcpy(quadro_.data(), registro.data(), registro.size());
    pendente_ = registro.size();
    return true;
}

void CSessaoConsulta::EnviarCabecalho() {
    MontarCabecalho();
    // A fresh send starts at offset 0; a frame that cannot go has already ended the session inside
    // EnviarQuadro.
    deslocamento_ = 0;
    (void)EnviarQuadro();
}

void CSessaoConsulta::TratarResposta(int codigo, const std::string& texto) {
    switch (codigo) {
    case 303:
        EnviarCabecalho();
        break;
    case 401:
        Abortar(1011);
        break;
    case 542: {
        std::time_t t = 0;
        if (!ler_data_hora(texto, t)) {
            // Without its fourteen digits the answer cannot be used, and
            // nothing else will come on this connection.
            definir_erro(std::to_string(kErroProtocolo));
            Abortar(kErroProtocolo);
            break;
        }
        // The text is stored before Abortar closes the connection, so result() holds it when the
        // session ends.
        consulta_.respondido(texto);
        Abortar(200);
        break;
    }
    case 543:
        Abortar(1012);
        break;
    default:
        // Anything else, a frame that failed its check included: keep
        // waiting for the answer.
        break;
    }
}

void CSessaoConsulta::Conectado() {
    consulta_.conectado();
}

// ---------------------------------------------------------------- session

SessaoConsulta::SessaoConsulta(const FuncoesCripto& funcoes, const ConfiguracaoRecepcao& config,
                               ObservadorConsulta* observador)
    : funcoes_(funcoes), config_(config), observador_(observador) {}

SessaoConsulta::~SessaoConsulta() = default;

ResultadoConsulta SessaoConsulta::resultado() const {
    return {codigo(), texto_resposta_, texto_erro()};
}

int SessaoConsulta::ConectarServidor() {
    const std::string* endereco = proximo_endereco();
    // No address left means no connection is started, and the caller gets kEnderecosEsgotados.
    if (endereco == nullptr) return kEnderecosEsgotados;
    iniciar_sessao(std::make_unique<CSessaoConsulta>(*this, funcoes_, config_), *endereco, config_.porta);
    return 0;
}

void SessaoConsulta::conectado() {
    // The observer may be null, for example when the session runs without a window.
    if (observador_ != nullptr) observador_->conectado();
}

void SessaoConsulta::respondido(const std::string& texto) {
    texto_resposta_ = texto;
    if (observador_ != nullptr) observador_->respondido();
}

void SessaoConsulta::ao_encerrar(int codigo) {
    if (observador_ != nullptr) observador_->encerrada(codigo);
}

ResultadoConsulta consultar_servidor_sem_janela(const FuncoesCripto& funcoes, const ConfiguracaoRecepcao& config) {
    SessaoConsulta sessao(funcoes, config);
    sessao.executar();
    return sessao.resultado();
}

}  // namespace kv
