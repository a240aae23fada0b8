#pragma once
// The "Inicialização" dialog: the date-time and version query
// (sessao_consulta.hpp) run from the dialog's event loop, its progress shown.
#include <string>

#include "transmission/configuracao.hpp"
#include "transmission/cripto.hpp"
#include "transmission/dialogo_progresso.hpp"
#include "transmission/motor_qt.hpp"
#include "transmission/sessao_consulta.hpp"

namespace kv {

class CInicializacaoDlg : public CDialogoProgresso, private ObservadorConsulta {
public:
    static constexpr int kClipConsulta = 135;

    CInicializacaoDlg(const FuncoesCripto& funcoes, const ConfiguracaoRecepcao& config,
                      QWidget* parent = nullptr);
    ~CInicializacaoDlg() override;

    // Runs the query modally; 200 when the reply text holds the answer.
    int exec() override;

    const SessaoConsulta& sessao() const { return sessao_; }
    const char* texto_erro() const { return sessao_.texto_erro(); }
    const std::string& texto_resposta() const { return sessao_.texto_resposta(); }

private:
    void cancelar() override;
    void conectado() override;
    void respondido() override;
    void encerrada(int codigo) override;

    SessaoConsulta sessao_;
    MotorQt motor_;
    bool executando_ = false;
};

// Runs one query in its dialog (a Qt application must run on this thread).
ResultadoConsulta consultar_servidor(const FuncoesCripto& funcoes, const ConfiguracaoRecepcao& config);

}  // namespace kv
