#pragma once
// For the transmission page's tests: an installation whose declarations go
// through the real core and transmission library to the reception server on
// loopback, with a library folder in which the scripted validator stands in
// for the validator libraries not built yet; test doubles of the page's
// dialogs, of the signing export and of the page itself.
#include "client/controlador_envio.hpp"
#include "client/tests/client_fixture.hpp"
#include "platform/testing/scripted_responder.hpp"
#include "tools/reception-server/servidor.hpp"
#include "tools/reception-server/testing/recepcao_loopback.hpp"

#include <deque>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace qnd::client::testes {

// The receipts' authentication key, as the reception server holds it.
inline constexpr const char* kChaveRecibo = teste::kChaveRecibo;

// The moment every receipt of the server carries, and its texts.
long hora_recibo();
std::string data_recibo();        // "dd/mm/yyyy"
std::string hora_recibo_texto();  // "hh:mm:ss"

// A whole file's bytes.
std::string ler_arquivo(const std::filesystem::path& p);

// The declarations the cases send.
enum class Modelo {
    Pessoa1800,   // a person's declaration (VELTRA32), CPF 123.456.789-09
    Empresa61,    // a company's declaration of an older family whose receipt can be printed
    Tosb1716,     // a certificate type (VELTRA32)
    Tosb1716Aux,  // the same with the header's signing indicator set
    Plvt1130,     // an older family's declaration of 2002's fourth quarter, through the scripted validator
};

struct DeclaracaoTeste {
    std::filesystem::path arquivo;
    std::string ni;            // digits
    std::string rotulo;        // "CPF", "CNPJ"
    std::string ni_formatado;
    int tipo = 0;
    int ano = 0;
    std::string controle;      // the control number the header carries
    std::string cauda;         // the identification string's type tail
};

// Writes the declaration into `pasta`.
DeclaracaoTeste escrever_declaracao(Modelo modelo, const std::filesystem::path& pasta);

// The page's dialogs: every call recorded, answers set by the case.
class DialogosFalsos : public DialogosEnvio {
public:
    explicit DialogosFalsos(CQuendaloftApp& app) : app_(app) {}

    bool controle_acesso(void*) override;
    bool validacao_especial(void*, const std::string& data_servidor) override;
    bool aviso_certificacao(void*) override;
    void sem_servidor(void*, const std::string& detalhe) override;
    void ImprimirRecibo(void*, RegistroDeclaracao& r) override;

    bool acesso_ok = true;
    std::string cpf_agente = "11122233344";
    bool data_aceita = true;
    std::string data_especial = "01022008";
    bool aviso_sim = true;

    std::vector<std::string> chamadas;   // "acesso", "especial <date>", "aviso", "sem-servidor <detail>", "imprimir <receipt>"

private:
    CQuendaloftApp& app_;
};

// The real core with the signing export replaced: it appends a stand-in
// signature to the sealed file and records who signed, as the signer would.
class NucleoAssinaturaFalsa : public NucleoDeclaracao {
public:
    explicit NucleoAssinaturaFalsa(std::shared_ptr<NucleoDeclaracao> real) : real_(std::move(real)) {}

    int IdentificarDeclaracao(void* d, RegistroDeclaracao& r) override { return real_->IdentificarDeclaracao(d, r); }
    int ValidarDeclaracao(void* d, RegistroDeclaracao& r) override { return real_->ValidarDeclaracao(d, r); }
    int AssinarDeclaracao(void* d, char* assinante, RegistroDeclaracao& r) override;
    void CBTransmissao(char* s, const ArgumentosCabecalho& a, RegistroDeclaracao& r) override {
        real_->CBTransmissao(s, a, r);
    }
    int GetMessageErrorQndlft(int c, int s, char* t, RegistroDeclaracao& r) override {
        return real_->GetMessageErrorQndlft(c, s, t, r);
    }
    void GetMessageError(int c, char* t, const char* e, RegistroDeclaracao& r) override {
        real_->GetMessageError(c, t, e, r);
    }
    int LeArquivoRecibo(RegistroDeclaracao& r) override { return real_->LeArquivoRecibo(r); }

    int resultado_assinatura = 0;
    int assinaturas = 0;
    static constexpr const char* kIdentidade = "12345678909:ASSINANTE DE TESTE:2";

private:
    std::shared_ptr<NucleoDeclaracao> real_;
};

// The real transmission library with hooks around each transmission.
class TransmissaoObservada : public TransmissaoDeclaracao {
public:
    explicit TransmissaoObservada(std::shared_ptr<TransmissaoDeclaracao> real) : real_(std::move(real)) {}
    int KVDeclaracao2ZOL(void* dono, const char* remetente, const char* ni, const char* caminho, int tipo,
                         const char* origem, int versao, int certificado, const char* identificacao, char* recibo,
                         char* mensagem, char* erro) override {
        if (antes) antes();
        const int r = real_->KVDeclaracao2ZOL(dono, remetente, ni, caminho, tipo, origem, versao, certificado,
                                              identificacao, recibo, mensagem, erro);
        if (depois) depois();
        return r;
    }
    int KVVersaoDataHora(char* v, std::time_t* h, int f, char* e) override { return real_->KVVersaoDataHora(v, h, f, e); }
    int KVDataHora(std::time_t* h) override { return real_->KVDataHora(h); }

    std::function<void()> antes;
    std::function<void()> depois;

private:
    std::shared_ptr<TransmissaoDeclaracao> real_;
};

// The scripted responder that also acts (a screenshot, a change of the
// medium) when a prompt holding a fragment comes, before it answers.
class RespostasComAcao : public qnd::testing::ScriptedResponder {
public:
    int answer(const Prompt& p) override {
        for (const auto& [fragmento, acao] : acoes) {
            if (p.text.find(fragmento) != std::string::npos) acao();
        }
        return ScriptedResponder::answer(p);
    }
    std::vector<std::pair<std::string, std::function<void()>>> acoes;
};

// The page as the flow sees it, with the sheet's answer to "back to the
// welcome page" (the page is left) and the posted events run on demand.
class VistaFalsa : public VistaEnvio {
public:
    void atualizar() override;
    void voltar_inicio() override;
    void pressionar_sair() override;
    void encerrar_folha(int codigo) override { encerramentos.push_back(codigo); }
    void cursor_espera(bool) override {}
    void esperar(int) override {}
    void reexibir() override { ++reexibicoes; }
    void focar_avancar() override {}
    void agendar_identificacao() override;
    void* dono() override { return nullptr; }

    // Runs what was posted, as the event loop would.
    void processar();

    ControladorEnvio* controlador = nullptr;
    bool ativa = false;
    int voltas_inicio = 0;
    int saidas = 0;
    int reexibicoes = 0;
    std::vector<int> encerramentos;
    std::vector<std::string> status;   // each status text shown, in order, once

private:
    std::deque<std::function<void()>> postados_;
};

// One installation with the reception server.
class InstalacaoEnvio : public Instalacao {
protected:
    static void SetUpTestSuite();
    void SetUp() override;
    void TearDown() override;

    // Starts the reception server with a scenario ("entrega", "recusa:612:x",
    // ...) and writes the transmission settings that reach it.
    void servidor(const std::string& roteiro = "entrega", const std::string& chave_recibo = kChaveRecibo);
    // Settings whose servers nobody listens on.
    void sem_servidor();
    std::vector<recepcao::Recebido> recebidos() const;

    void escrever_qnd_lft(const std::string& origem, const std::string& codigo, const std::string& extra = "");
    // The receipt the server would write for `d`, under `chave`.
    std::string recibo_para(const DeclaracaoTeste& d, const std::string& chave = kChaveRecibo) const;

    std::filesystem::path declaracoes_;
    std::filesystem::path trabalho_;
    std::filesystem::path instalacao_;

private:
    void escrever_korvane(const std::vector<std::string>& servidores, int porta);

    std::unique_ptr<recepcao::ServidorRecepcao> servidor_;
    std::filesystem::path anterior_;
};

}  // namespace qnd::client::testes
