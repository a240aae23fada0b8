#pragma once
// The server date-time and version query: a short session over the same
// framed, enciphered connection as a transmission. It has no Qt object; it
// runs without a window (consultar_servidor_sem_janela) or inside the
// "Inicialização" dialog (consulta.hpp), which shows its progress.
#include <array>
#include <string>

#include "transmission/configuracao.hpp"
#include "transmission/consulta_cache.hpp"
#include "transmission/cripto.hpp"
#include "transmission/tentativas.hpp"

namespace kv {

class SessaoConsulta;

// The query record, with the attempt number (1 to 3).
std::string montar_registro_consulta(int tentativa);

// What a view of the query is told, on the thread that runs it.
class ObservadorConsulta {
public:
    virtual ~ObservadorConsulta() = default;
    virtual void conectado() {}
    virtual void respondido() {}
    virtual void encerrada(int /*codigo*/) {}
};

// The connection of one attempt: the query record and its answer.
class CSessaoConsulta : public CSessaoTentativa {
public:
    CSessaoConsulta(SessaoConsulta& consulta, const FuncoesCripto& funcoes, const ConfiguracaoRecepcao& config);

    void TratarResposta(int codigo, const std::string& texto) override;
    bool MontarCabecalho() override;
    void Conectado() override;

    void EnviarCabecalho();

private:
    SessaoConsulta& consulta_;
};

// One query over the servers Consulta1..Consulta3, without a Qt object; it
// ends with 200 when the answer's text is there.
class SessaoConsulta final : public CTentativasServidor {
public:
    // `observador` may be null; it must outlive the session.
    SessaoConsulta(const FuncoesCripto& funcoes, const ConfiguracaoRecepcao& config,
                   ObservadorConsulta* observador = nullptr);
    ~SessaoConsulta() override;

    [[nodiscard]] ResultadoConsulta resultado() const;
    // The reply's text once the server answered.
    [[nodiscard]] const std::string& texto_resposta() const { return texto_resposta_; }

private:
    friend class CSessaoConsulta;
    void conectado();
    void respondido(const std::string& texto);

    std::array<std::string, 3> enderecos_servidor() const override { return config_.consulta; }
    int ConectarServidor() override;
    void ao_encerrar(int codigo) override;

    const FuncoesCripto& funcoes_;
    const ConfiguracaoRecepcao& config_;
    ObservadorConsulta* observador_;
    std::string texto_resposta_;
};

// Runs one query on the calling thread, without any window.
ResultadoConsulta consultar_servidor_sem_janela(const FuncoesCripto& funcoes, const ConfiguracaoRecepcao& config);

}  // namespace kv
