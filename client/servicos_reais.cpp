// The services of the transmission page in the program: the exports of the
// declaration core and of the transmission library that the program links,
// and plain stand-ins for the page's dialogs that are not built yet.
#include "client/servicos_envio.hpp"

#include "client/texts.hpp"
#include "core/dravenol.hpp"
#include "platform/latin1.hpp"
#include "platform/prompt.hpp"
#include "transmission/korvane32.hpp"

namespace qnd::client {

namespace {

class NucleoDravenol final : public NucleoDeclaracao {
public:
    int IdentificarDeclaracao(void* dono, RegistroDeclaracao& r) override { return ::IdentificarDeclaracao(dono, &r); }
    int ValidarDeclaracao(void* dono, RegistroDeclaracao& r) override { return ::ValidarDeclaracao(dono, &r); }
    int AssinarDeclaracao(void* dono, char* assinante, RegistroDeclaracao& r) override {
        return ::AssinarDeclaracao(dono, assinante, &r);
    }
    void CBTransmissao(char* saida, const ArgumentosCabecalho& a, RegistroDeclaracao& r) override {
        ::CBTransmissao(saida, a.origem.c_str(), a.codigo_origem.c_str(), a.agente1.c_str(), a.agente2.c_str(),
                        a.texto1111.c_str(), a.tentativa, a.opcoes, a.modo_inicio, &r);
    }
    int GetMessageErrorQndlft(int codigo, int somenteComprovante, char* saida, RegistroDeclaracao& r) override {
        return ::GetMessageErrorQndlft(codigo, somenteComprovante, saida, &r);
    }
    void GetMessageError(int codigo, char* saida, const char* textoResultado, RegistroDeclaracao& r) override {
        ::GetMessageError(codigo, saida, reinterpret_cast<std::intptr_t>(textoResultado), &r);
    }
    int LeArquivoRecibo(RegistroDeclaracao& r) override { return ::LeArquivoRecibo(&r); }
};

class TransmissaoKorvane final : public TransmissaoDeclaracao {
public:
    int KVDeclaracao2ZOL(void* dono, const char* remetente, const char* ni, const char* caminho, int tipo,
                         const char* origem, int versao, int certificado, const char* identificacao, char* recibo,
                         char* mensagem, char* erro) override {
        return ::KVDeclaracao2ZOL(dono, remetente, ni, caminho, tipo, origem, versao, certificado, identificacao,
                                  recibo, mensagem, erro);
    }
    int KVVersaoDataHora(char* versao, std::time_t* hora, int forcar, char* erro) override {
        return ::KVVersaoDataHora(versao, hora, forcar, erro);
    }
    int KVDataHora(std::time_t* hora) override { return ::KVDataHora(hora); }
};

constexpr auto kSemControleAcesso = latin1(
    u8"O controle de acesso não está disponível nesta instalação do Quendaloft.\nA declaração NÃO foi transmitida.");
constexpr auto kSemValidacaoEspecial = latin1(
    u8"A validação especial não está disponível nesta instalação do Quendaloft.\nA declaração NÃO foi transmitida.");
constexpr auto kAvisoCertificacao = latin1(
    u8"O Quendaloft permite agora que você transmita sua declaração utilizando um Certificado Digital.\n"
    u8"Usando a Certificação você passa a assinar digitalmente a sua declaração.\n\n"
    u8"Para utilizar esta nova funcionalidade deve estar instalado em seu computador "
    u8"o navegador Internet Explorer versão 5.5 ou superior.\n\n"
    u8"Confirma a transmissão com Certificação Digital?");
constexpr auto kSemServidor = latin1(
    u8"E R R O!\nNenhum dos servidores respondeu ao pedido de conexão.\nA declaração NÃO foi transmitida.\n"
    u8"Você deve reiniciar o processo de transmissão.");
constexpr auto kSemImpressao =
    latin1(u8"A impressão do comprovante de entrega não está disponível nesta versão do Quendaloft.");

// Until their own dialogs exist: the access control and the special
// validation refuse with a word to the user, the notice and the no-server
// dialog are message boxes with their texts.
class DialogosProvisorios final : public DialogosEnvio {
public:
    bool ControleAcesso(void* dono) override {
        tell(texto::kTituloPadrao.str(), kSemControleAcesso.str(), Icon::Error, dono);
        return false;
    }
    bool ValidacaoEspecial(void* dono, const std::string&) override {
        tell(texto::kTituloPadrao.str(), kSemValidacaoEspecial.str(), Icon::Error, dono);
        return false;
    }
    bool AvisoCertificacao(void* dono) override {
        Prompt p;
        p.caption = texto::kTituloPadrao.str();
        p.text = kAvisoCertificacao.str();
        p.icon = Icon::Question;
        p.buttons = Buttons::YesNo;
        p.owner = dono;
        return ask(p) == IDYES;
    }
    void SemServidor(void* dono, const std::string& detalhe) override {
        tell(texto::kTituloPadrao.str(), kSemServidor.str() + "\n\n" + detalhe, Icon::Error, dono);
    }
    void ImprimirRecibo(void* dono, RegistroDeclaracao&) override {
        tell(texto::kTituloPadrao.str(), kSemImpressao.str(), Icon::Information, dono);
    }
};

}  // namespace

std::shared_ptr<NucleoDeclaracao> nucleo_dravenol() { return std::make_shared<NucleoDravenol>(); }
std::shared_ptr<TransmissaoDeclaracao> transmissao_korvane() { return std::make_shared<TransmissaoKorvane>(); }
std::shared_ptr<DialogosEnvio> dialogos_padrao() { return std::make_shared<DialogosProvisorios>(); }

}  // namespace qnd::client
