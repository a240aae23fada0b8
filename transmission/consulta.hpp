#pragma once
// The server date-time and version query: a short session over the same
// framed, enciphered connection as a transmission, inside the small modal
// "Inicialização" dialog.
#include <array>
#include <memory>
#include <string>

#include "transmission/configuracao.hpp"
#include "transmission/consulta_cache.hpp"
#include "transmission/cripto.hpp"
#include "transmission/dialogo_progresso.hpp"
#include "transmission/sessao.hpp"
#include "transmission/tentativas.hpp"

namespace kv {

class CInicializacaoDlg;

// The query record, with the attempt number (1 to 3).
std::string montar_registro_consulta(int tentativa);

class CSessaoConsulta : public CSessaoTentativa {
public:
    CSessaoConsulta(CInicializacaoDlg& dlg, const FuncoesCripto& funcoes,
                    const ConfiguracaoRecepcao& config);

    void TratarResposta(int codigo, const std::string& texto) override;
    bool MontarCabecalho() override;
    void Conectado() override;

    void EnviarCabecalho();

private:
    CInicializacaoDlg& dlg_;
};

class CInicializacaoDlg : public CDialogoProgresso, public CTentativasServidor {
public:
    static constexpr int kClipConsulta = 135;

    CInicializacaoDlg(const FuncoesCripto& funcoes, const ConfiguracaoRecepcao& config,
                      QWidget* parent = nullptr);
    ~CInicializacaoDlg() override;

    // Runs the query modally; 200 when the reply text holds the answer.
    int exec() override;

    // ---- used by the session -----------------------------------------
    void conectado();
    void respondido(const std::string& texto);

    // The reply's text once the server answered.
    const std::string& texto_resposta() const { return texto_resposta_; }

private:
    std::array<std::string, 3> EnderecosServidor() const override;
    int ConectarServidor() override;
    void AoEncerrar(int codigo) override;
    void Cancelar() override { CTentativasServidor::Cancelar(); }

    std::string texto_resposta_;
    const FuncoesCripto& funcoes_;
    const ConfiguracaoRecepcao& config_;
    std::unique_ptr<CSessaoConsulta> sessao_;
};

// Runs one query in its dialog (a Qt application must exist).
ResultadoConsulta consultar_servidor(const FuncoesCripto& funcoes, const ConfiguracaoRecepcao& config);

}  // namespace kv
