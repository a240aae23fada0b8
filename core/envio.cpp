// The send pipeline: the same road a declaration takes through the client,
// run inside the core for a declaration-producing program, with every
// outcome turned into one result code and the text the program shows.
#include "core/envio.hpp"

#include "core/assinatura.hpp"
#include "core/cabecalho_transmissao.hpp"
#include "core/contexto.hpp"
#include "core/estado_compartilhado.hpp"
#include "core/gravacao_recibo.hpp"
#include "core/ligacao_korvane.hpp"
#include "core/mensagens.hpp"
#include "core/preparacao.hpp"
#include "core/recibo.hpp"
#include "core/trabalho_envio.hpp"
#include "core/validacao.hpp"
#include "platform/gui/application.hpp"
#include "platform/gui/prompt.hpp"
#include "platform/latin1.hpp"
#include "platform/paths.hpp"
#include "platform/profile.hpp"
#include "platform/text/fields.hpp"

#include <array>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string_view>
#include <system_error>

namespace qnd::core {

namespace {

namespace fs = std::filesystem;

constexpr int kEntregue = 0;
constexpr int kEntregueComMulta = 2;
constexpr int kRecibo = 3000;
constexpr int kJaEntregue = 3001;
constexpr int kForaDoPrazo = 3002;
constexpr int kTamanhoResposta = 2048;
constexpr int kTamanhoErro = 16;
constexpr std::size_t kTamanhoTexto1111 = 31;

constexpr auto kSemIdentificacao = qnd::latin1(
    u8"Não foi possível iniciar o módulo de identificação das declarações. Reinstale o aplicativo Quendaloft.");
constexpr auto kTituloAmbiente = qnd::latin1(u8"Transmissão de declaração");
constexpr auto kPerguntaDesenvolvimento =
    qnd::latin1(u8"Esta transmissão será efetuada para o ambiente de DESENVOLVIMENTO.\n\nConfirma?");
constexpr auto kNaoTransmitida = qnd::latin1(u8"E R R O!\nA DECLARAÇÃO NÃO FOI TRANSMITIDA.\n");

// Writes a composed text into the caller's buffer, cut to its size.
void escrever(char* destino, std::string_view texto) {
    const std::size_t n = std::min(texto.size(), kTamanhoMensagemEnvio - 1);
    std::memcpy(destino, texto.data(), n);
    destino[n] = '\0';
}

// The configuration's origin letter as the client reads it: trimmed and
// upper-cased, a kiosk ('W') sending as self-service ('U').
char origem_configurada() {
    char lido[2] = {};
    profile::get_string(profile::config_file("Qnd-lft.ini"), "Qnd-lft", "Origem", "", lido, sizeof lido);
    char letra = lido[0];
    if (letra >= 'a' && letra <= 'z') letra = static_cast<char>(letra - 'a' + 'A');
    return letra == 'W' ? 'U' : letra;
}

bool origem_admitida(char letra) { return std::strchr("ABJRU", letra) != nullptr && letra != '\0'; }

// The results the pipeline passes on as they are, each with its text.
bool resultado_repassado(int rc) {
    return rc == 1002 || rc == 1004 || rc == 1005 || (rc >= 1011 && rc <= 1016) || rc == 1019 ||
           (rc >= 4700 && rc <= 4714) || rc == 4800 || rc == 4894 || (rc >= 4896 && rc <= 4900);
}

int mapear_identificacao(int rc) {
    switch (rc) {
        case 5007: return 5001;
        case 5008: return 5000;
        case 5009: return 6300;
        case 5013: return 5011;
        default: return rc;
    }
}

int mapear_validacao(int rc) {
    switch (rc) {
        case 5007: return 5001;
        case 5008:
        case 6100: return 5000;
        case 5009: return 6300;
        case 5013: return 5011;
        default: return rc;
    }
}

class Envio {
public:
    explicit Envio(const PedidoEnvio& p) : p_(p), ctx_(&r_, operacoes_padrao()) { qnd::reset(r_); }

    int executar();

private:
    // The final code with its text in the caller's buffer.
    int com_mensagem(int codigo) {
        std::string texto;
        if (mensagem_erro(codigo, r_, ctx_.operacoes(), texto)) entregar(texto, p_.mensagem);
        return codigo;
    }

    int identificar();
    int validar_e_assinar();
    bool ambiente_confirmado();
    int transmitir_e_guardar();
    int resultado_recibo(int resultado, const char* recibo);

    const PedidoEnvio& p_;
    RegistroDeclaracao r_;
    CContextoDeclaracao ctx_;
    RunLock declaracao_;
    PastaTrabalhoEnvio trabalho_;
    const char* remetente_ = kRemetentePadrao;
    std::string texto1111_;
};

int Envio::executar() {
    std::error_code ec;
    if (p_.caminho == nullptr || p_.caminho[0] == '\0' || !fs::exists(p_.caminho, ec)) return com_mensagem(6100);
    if (p_.pasta_instalacao.empty()) {
        escrever(p_.mensagem, kSemIdentificacao.view());
        return 6300;
    }

    if (p_.java) {
        copiar_campo(r_.origem, "J");
        remetente_ = kRemetenteJava;
    } else {
        const char letra = origem_configurada();
        if (letra == '\0') return com_mensagem(6300);
        copiar_campo(r_.origem, std::string_view(&letra, 1));
    }
    if (!origem_admitida(r_.origem[0])) return com_mensagem(6496);

    // A path relative to the caller's current folder names the file there.
    const fs::path caminho = fs::absolute(p_.caminho, ec);
    if (ec || caminho.string().size() >= sizeof r_.caminhoDeclaracao ||
        caminho.parent_path().string().size() >= sizeof r_.diretorio) {
        return com_mensagem(6100);
    }
    copiar_campo(r_.caminhoDeclaracao, caminho.string());
    copiar_campo(r_.diretorio, caminho.parent_path().string());
    copiar_campo(r_.nomeArquivo, caminho.filename().string());
    r_.modoChamada = 2;
    r_.entregaEmUnidade = 0;

    // Another send of this declaration, in any process of the user, is left
    // to finish: this one stops before it writes anything. The code is the
    // pipeline's own; the text says why.
    declaracao_ = travar_declaracao(caminho);
    if (declaracao_.outcome() == RunLock::Outcome::Busy) {
        com_mensagem(kDeclaracaoEmUso);
        return 6400;
    }
    // Without a place for what the user's programs share, neither this lock
    // nor the key medium's can be had: the user is told what stands there.
    if (declaracao_.outcome() == RunLock::Outcome::Failed) {
        if (const SharedStateFolder estado = find_shared_state_folder(); !estado.found()) {
            escrever(p_.mensagem, texto_sem_estado_compartilhado(estado));
            return kSemEstadoCompartilhado;
        }
    }

    if (teste_gravacao(r_.diretorio, p_.mensagem, kTamanhoMensagemEnvio) == 0) return 5024;

    // The work files go to a folder of this call's own in the caller's
    // current folder, where no other send's files can meet them.
    const fs::path atual = fs::current_path(ec);
    // A folder that takes none is what validation would have found.
    if (ec || !trabalho_.criar(atual)) return com_mensagem(5024);
    ctx_.pasta_trabalho = trabalho_.caminho();

    if (const int rc = identificar()) return rc;
    if (const int rc = validar_e_assinar()) return com_mensagem(rc);
    if (!ambiente_confirmado()) return com_mensagem(1004);
    return transmitir_e_guardar();
}

int Envio::identificar() {
    const int rc = ctx_.IdentificarDeclaracao(p_.owner);
    if (rc == 5027) {
        // A receipt beside the declaration that does not check out may be
        // another declaration's proof of delivery: it is kept aside, and the
        // declaration goes on to be sent.
        (void)afastar_recibo_invalido(r_);
    } else if (rc != 0) {
        return com_mensagem(mapear_identificacao(rc));
    }

    if (r_.tipoDeclaracao == 1111) {
        // The program hands the declaration's own text in the message buffer.
        if (std::strncmp(p_.mensagem, "1111:", 5) != 0) {
            std::memset(p_.mensagem, 0, 4);
            return com_mensagem(6500);
        }
        texto1111_.assign(p_.mensagem + 5, ::strnlen(p_.mensagem + 5, kTamanhoTexto1111));
    }
    return 0;
}

int Envio::validar_e_assinar() {
    int rc = mapear_validacao(ValidarDeclaracao(p_.owner, ctx_));
    if (rc == 0 && !registro_consistente(r_)) rc = 5001;
    if (rc == 0 && p_.assinar == 1) {
        rc = AssinarDeclaracao(p_.owner, p_.assunto, ctx_, *consulta_korvane(), assinador_sivandor());
    }
    return rc;
}

bool Envio::ambiente_confirmado() {
    const int ambiente = ctx_.operacoes().tipo_ambiente();
    if (ambiente != 1 && ambiente != 2) return true;
    Prompt pergunta;
    pergunta.caption = kTituloAmbiente.str();
    pergunta.text = kPerguntaDesenvolvimento.str();
    pergunta.icon = Icon::Question;
    pergunta.buttons = Buttons::YesNo;
    pergunta.owner = p_.owner;
    return ask(pergunta) == IDYES;
}

int Envio::transmitir_e_guardar() {
    ValoresTransmissao v;
    v.origem = "A";
    v.texto1111 = texto1111_.c_str();
    v.tentativa = 1;
    v.opcoes = 6;
    v.modo_inicio = 4;
    std::string identificacao = montar_cabecalho_transmissao(r_, v);
    if (identificacao.size() >= kTamanhoCabecalhoTransmissao) identificacao.resize(kTamanhoCabecalhoTransmissao - 1);

    const fs::path selado = ctx_.pasta_trabalho / fs::path(r_.nomeSelado).filename();
    std::array<char, kTamanhoResposta> recibo{};
    std::array<char, kTamanhoResposta> servidor{};
    std::array<char, kTamanhoErro> erro{};
    const auto enviar = korvane32().declaracao2zol;
    // Without the transmission library the installation is incomplete.
    const int resultado = enviar == nullptr
                              ? 6300
                              : enviar(p_.owner, remetente_, r_.niContribuinte, selado.c_str(), r_.tipoDeclaracao,
                                       r_.origem, r_.versaoPrograma, r_.tipoCertificado, identificacao.c_str(),
                                       recibo.data(), servidor.data(), erro.data());
    recibo.back() = '\0';
    servidor.back() = '\0';

    std::error_code ec;
    fs::remove(selado, ec);

    switch (resultado) {
        case kRecibo:
        case kJaEntregue:
        case kForaDoPrazo:
            return resultado_recibo(resultado, recibo.data());
        case 1018: {
            const std::string_view texto(servidor.data(), ::strnlen(servidor.data(), 8));
            escrever(p_.mensagem, MensagemErroAcesso(std::atoi(std::string(texto).c_str())));
            return 1018;
        }
        case 2000:
            escrever(p_.mensagem, servidor.data());
            return 6200;
        case 4895:
            escrever(p_.mensagem, kNaoTransmitida.str() + servidor.data());
            return 4895;
        case 6300:
            return com_mensagem(6300);
        default:
            if (resultado_repassado(resultado)) return com_mensagem(resultado);
            // Outside the pipeline's table the code is 6400; where the
            // transmission knows the cause (the key medium in use, its
            // settings unreadable), that cause's text tells the user.
            if (resultado == 1007 || resultado == 6496) {
                com_mensagem(resultado);
                return 6400;
            }
            return com_mensagem(6400);
    }
}

int Envio::resultado_recibo(int resultado, const char* recibo) {
    int erro = 6000;
    if (GravarArquivoRecibo(r_, recibo, &erro, autenticador_pandrel()) == 0) return com_mensagem(erro);
    if (resultado == kJaEntregue) {
        (void)campos_do_texto_recibo(r_, recibo);
        com_mensagem(kJaEntregue);
        return kEntregue;
    }
    if (resultado == kForaDoPrazo) {
        com_mensagem(kForaDoPrazo);
        return kEntregueComMulta;
    }
    return com_mensagem(kEntregue);
}

}  // namespace

int EnviarDeclaracao(const PedidoEnvio& pedido) {
    // A program without a Qt application gets one for the pipeline's
    // dialogs (validation, signing, transmission) when there is a desktop to
    // show them on; without one the transmission runs without its window,
    // and no Qt application is made for it.
    (void)gui::ensure_desktop_application();
    Envio envio(pedido);
    return envio.executar();
}

}  // namespace qnd::core
