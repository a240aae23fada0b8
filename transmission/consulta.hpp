#pragma once
// The server date-time and version query: a short session over the same
// framed, enciphered connection as a transmission, inside the small modal
// "Inicialização" dialog.
#include <memory>
#include <string>

#include "transmission/configuracao.hpp"
#include "transmission/consulta_cache.hpp"
#include "transmission/cripto.hpp"
#include "transmission/dialogo_progresso.hpp"
#include "transmission/sessao.hpp"

namespace kv {

class CInicializacaoDlg;

// The query record, with the attempt number (1 to 3).
std::string montar_registro_consulta(int tentativa);

class CSessaoConsulta : public CSessaoSocket {
public:
    CSessaoConsulta(CInicializacaoDlg& dlg, const FuncoesCripto& funcoes,
                    const ConfiguracaoRecepcao& config);

    int Cancelado() override;
    void EncerrarSemCrc() override;
    void TratarResposta(int codigo, const std::string& texto) override;
    bool MontarCabecalho() override;
    void Reconectar() override;
    void Conectado() override;
    void Finalizar(int codigo) override;

    void EnviarCabecalho();

private:
    CInicializacaoDlg& dlg_;
};

class CInicializacaoDlg : public CDialogoProgresso {
public:
    static constexpr int kClipConsulta = 135;

    CInicializacaoDlg(const FuncoesCripto& funcoes, const ConfiguracaoRecepcao& config,
                      QWidget* parent = nullptr);
    ~CInicializacaoDlg() override;

    // Runs the query modally; 200 when the reply text holds the answer.
    int exec() override;

    // ---- used by the session -----------------------------------------
    int cancelado() const { return cancelado_; }
    int tentativa() const { return tentativas_; }
    void Encerrar(int codigo);
    void ProximaTentativa();
    void copiar_erro(const char* texto);
    void conectado();
    void respondido(const std::string& texto);

    std::string texto_resposta;
    const char* texto_erro() const { return erro_; }

private:
    int ConectarServidor();
    void Cancelar() override;

    char erro_[16] = {};
    int tentativas_ = 0;
    int cancelado_ = 0;
    char enderecos_[3][16] = {};
    const FuncoesCripto& funcoes_;
    const ConfiguracaoRecepcao& config_;
    bool terminado_ = false;
    std::unique_ptr<CSessaoConsulta> sessao_;
};

// Runs one query in its dialog (a Qt application must exist).
ResultadoConsulta consultar_servidor(const FuncoesCripto& funcoes, const ConfiguracaoRecepcao& config);

}  // namespace kv
