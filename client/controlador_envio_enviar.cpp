// Sending the identified declaration: the checks and questions before it,
// validation and sealing, the signature, the transmission with the one retry
// the user confirms, the receipt saved beside the declaration, and the
// message of every outcome.
#include "client/controlador_envio.hpp"

#include "client/preferencias.hpp"
#include "client/quendaloft_app.hpp"
#include "client/texts.hpp"
#include "client/textos_envio.hpp"
#include "client/tipos_envio.hpp"
#include "core/gravacao_recibo.hpp"
#include "platform/text/fields.hpp"
#include "platform/text/fill.hpp"

#include <array>
#include <cstdio>
#include <cstring>
#include <ctime>

namespace qnd::client {

namespace {

namespace fs = std::filesystem;

// Passed unchanged as the sender argument of every transmission.
constexpr const char* kRemetente = "8849VL";
// 7 × 24 × 3600 seconds, added to the server time for the consultation date.
constexpr std::time_t kUmaSemana = 604800;

// "%d%m%Y" of the local date.
std::string data_local(std::time_t quando) {
    std::tm tm{};
    // localtime_r fills the caller's tm rather than a shared static; the text is day, month and
    // four-digit year, eight digits in all.
    localtime_r(&quando, &tm);
    char texto[32] = {};
    std::strftime(texto, sizeof texto, "%d%m%Y", &tm);
    return texto;
}

}  // namespace

// Moves the bar one step but never past its maximum: a send reaches 1 at validation, 2 at
// compacting and 3 after transmitting, then 4 and 5 on a 3000 result before 6 is set outright.
void ControladorEnvio::passo() {
    if (estado_.barra_posicao < estado_.barra_maximo) ++estado_.barra_posicao;
}

void ControladorEnvio::mostrar_status(const std::string& texto) {
    estado_.status = texto;
    estado_.status_visivel = true;
    mostrar();
}

// Sends the identified declaration, or prints its receipt in print mode. Back, Avançar and Exit
// are disabled first so no page event runs mid-send, and every exit path goes through
// encerrar_tentativa, which resets the page.
void ControladorEnvio::enviar() {
    estado_.voltar_habilitado = false;
    estado_.avancar_habilitado = false;
    estado_.sair_habilitado = false;
    mostrar();

    if (modo_impressao_ != 0) {
        servicos_.dialogos->ImprimirRecibo(dono(), registro_);
        encerrar_tentativa();
        return;
    }

    // Another send of this declaration, in this program or another, is left
    // to finish: this one touches nothing of it.
    if (!reservar_envio()) {
        encerrar_tentativa();
        return;
    }

    const fs::path pasta = registro_.diretorio;
    // Unless the source is a CD-ROM, the folder is checked twice, first with remover true and then
    // with it false.
    if (!origem_cdrom_ && (!VerificarUnidade(pasta, true) || !VerificarUnidade(pasta, false))) {
        encerrar_tentativa();
        return;
    }

    if (autoatendimento()) estado_.lista_unidades_habilitada = false;
    estado_.nao_criticar_cadastro.visivel = false;
    estado_.nao_criticar_original.visivel = false;
    estado_.assinar.visivel = false;
    // The paths are written again from the chosen source: the handed-over folder and file, the
    // self-service drive's root, or the chosen folder.
    if (declaracao_informada()) {
        copiar_campo(registro_.caminhoDeclaracao, (fs::path(registro_.diretorio) / registro_.nomeArquivo).string());
    } else if (autoatendimento()) {
        copiar_campo(registro_.diretorio, pasta_da_unidade(unidade_).string());
    } else {
        copiar_campo(registro_.diretorio, unidade_diretorio_);
    }
    copiar_campo(registro_.origem, app_.letra_origem());
    const int tipo = registro_.tipoDeclaracao;

    situacao_especial_ = false;
    // Only origin R is asked about a special situation, when the record marks a period and the
    // type table does not exclude it; declining resets the page and shows the cancellation.
    if (registro_.indicadorPeriodo != 0 && origem('R') &&
        !tipos::sem_situacao_especial(tipo, registro_.versaoPrograma)) {
        if (!pergunta(texto::kSituacaoEspecial.str())) {
            resetar();
            mostrar_mensagem(texto::kValidacaoCancelada.str(), Icon::None);
            vista_.voltar_inicio();
            return;
        }
        situacao_especial_ = true;
    }

    // Any special option at origin R needs the access-control dialog, after earlier authorizations
    // have been forgotten.
    if (origem('R') && (estado_.validar_especial.marcada || estado_.nao_criticar_cadastro.marcada ||
                        estado_.nao_criticar_original.marcada || estado_.sem_certificado.marcada ||
                        situacao_especial_)) {
        app_.esquecer_autorizacoes();
        app_.definir_contexto_ajuda(1000);
        if (!servicos_.dialogos->controle_acesso(dono())) {
            encerrar_tentativa();
            return;
        }
    }

    if (estado_.validar_especial.marcada) {
        app_.definir_contexto_ajuda(1000);
        std::array<char, 512> versao{};
        std::array<char, 16> erro{};
        std::time_t agora = 0;
        // The server's date must answer 200; its local day goes to the special-validation dialog,
        // and the first eight characters of the app's validation date go to the record.
        if (servicos_.transmissao->KVVersaoDataHora(versao.data(), &agora, 0, erro.data()) != 200) {
            mostrar_mensagem(texto::kErroDataServidor.str(), Icon::Error);
            encerrar_tentativa();
            return;
        }
        if (!servicos_.dialogos->validacao_especial(dono(), data_local(agora))) {
            encerrar_tentativa();
            return;
        }
        copiar_campo(registro_.dataServidor, std::string_view(app_.data_validacao_especial()).substr(0, 8));
    }

    // The bar runs from 1 to 6 and starts at its first step.
    estado_.sem_certificado.visivel = false;
    estado_.barra_minimo = 1;
    estado_.barra_maximo = 6;
    estado_.barra_posicao = 0;
    passo();
    estado_.barra_visivel = true;
    mostrar_status(texto::kValidando.str());

    int codigo = servicos_.nucleo->ValidarDeclaracao(dono(), registro_);
    // When the declaration continues on another volume, a diskette probe that returns any text
    // turns success into 999.
    if (registro_.volumeSeguinte != 0 && !TestarGravacaoDisquete(pasta, false).empty()) codigo = 999;
    if (codigo != 0) {
        // A declaration of 1994-1998 validated without the server's date
        // (5013) is told as the send pipeline tells it: as a special situation.
        mensagem_qndlft(codigo == 5013 ? 5011 : codigo);
        encerrar_tentativa();
        return;
    }

    // Type 1130 for that year and period from a program version below 210 needs the user's consent
    // to continue.
    if (tipo == 1130 && registro_.anoPeriodo == 2002 && registro_.periodo == 4 && registro_.versaoPrograma < 210 &&
        !pergunta(texto::kCreditoPresumido.str())) {
        encerrar_tentativa();
        return;
    }

    // From here on, a try that is abandoned gives a warning on leaving.
    nao_transmitido_ = false;
    estado_.controle = controle_mascarado();
    mostrar();

    if (!assinatura()) {
        encerrar_tentativa();
        return;
    }

    passo();
    mostrar_status(texto::kCompactando.str());
    vista_.esperar(500);
    // A negative type at this point is reported with the core's text for 5001.
    if (registro_.tipoDeclaracao < 0) {
        mensagem_qndlft(5001);
        encerrar_tentativa();
        return;
    }

    const int ambiente = app_.tipo_ambiente();
    // Environments 1, 2 and 4 ask before sending; 4 is named with the homologation text, 1 and 2
    // with the development one.
    if (ambiente == 1 || ambiente == 2 || ambiente == 4) {
        const std::string nome = ambiente == 4 ? texto::kHomologacao.str() : texto::kDesenvolvimento.str();
        if (!pergunta(fill_model(texto::kPerguntaAmbiente, {nome}))) {
            encerrar_tentativa();
            return;
        }
    }

    tentativa_ = 1;
    // Options are bits, 6 normally and 7 with special validation: 6 with the registry box checked
    // gives 6 & ~2 = 4, and a certificate-optional type without the no-certificate box then gives
    // 4 | 8 = 12.
    opcoes_ = estado_.validar_especial.marcada ? 7 : 6;
    if (estado_.nao_criticar_cadastro.marcada) opcoes_ &= ~2;
    if (estado_.nao_criticar_original.marcada) opcoes_ &= ~4;
    if (tipos::opcao_certificado(tipo)) {
        if (estado_.sem_certificado.marcada) opcoes_ &= ~8;
        else opcoes_ |= 8;
    }

    // Loops only while transmitir reports that the user asked for a retry.
    while (transmitir()) {
    }
    encerrar_tentativa();
}

// Certificate-bound types need the sign box and a good signature outside origin R, and the
// no-certificate box at origin R; other types sign only when the box is checked, after the
// optional certification notice.
bool ControladorEnvio::assinatura() {
    const int tipo = registro_.tipoDeclaracao;
    if (tipos::exige_certificado(tipo)) {
        const std::string nome = tipos::nome_declaracao(tipo);
        if (!origem('R')) {
            if (estado_.assinar.marcada) return assinar();
            mostrar_mensagem(fill_model(texto::kCertificadoObrigatorio, {nome}), Icon::Error);
            return false;
        }
        if (estado_.sem_certificado.marcada) return true;
        mostrar_mensagem(fill_model(texto::kMarcarSemCertificado, {nome}), Icon::Error);
        return false;
    }
    if (!estado_.assinar.marcada) return true;
    if (exibir_aviso_certificacao() && !servicos_.dialogos->aviso_certificacao(dono())) {
        mostrar_mensagem(texto::kTransmissaoCancelada.str(), Icon::Error);
        return false;
    }
    return assinar();
}

bool ControladorEnvio::assinar() {
    std::array<char, 128> assinante{};
    const int codigo = servicos_.nucleo->AssinarDeclaracao(dono(), assinante.data(), registro_);
    if (codigo == 0) return true;
    // A failed signature (5029) is told too: nothing else would tell the user.
    mensagem_qndlft(codigo);
    return false;
}

// One transmission; true when the user asked for it to be repeated.
bool ControladorEnvio::transmitir() {
    // Origin A sends a blank origin code.
    if (origem('A')) app_.definir_codigo_origem(" ");
    std::array<char, 1024> identificacao{};
    ArgumentosCabecalho a;
    a.origem = "A";
    a.codigo_origem = app_.codigo_origem();
    a.agente1 = app_.cpf_agente();
    a.agente2 = app_.data_validacao_especial();
    a.texto1111 = app_.terceiro_agente();
    a.tentativa = tentativa_;
    a.opcoes = opcoes_;
    a.modo_inicio = app_.modo_inicio();
    // The core writes the header into identificacao, and its last byte is forced to NUL
    // afterwards.
    servicos_.nucleo->CBTransmissao(identificacao.data(), a, registro_);
    identificacao.back() = '\0';
    mostrar_status(texto::kTransmitindo.str());

    std::array<char, 2048> recibo{};
    std::array<char, 2048> mensagem{};
    std::array<char, 16> erro{};
    // Only the sealed file's name is taken from the record; it is looked for in this try's work
    // folder.
    const std::string selado = (pasta_trabalho_atual() / fs::path(registro_.nomeSelado).filename()).string();
    const int resultado = servicos_.transmissao->KVDeclaracao2ZOL(
        dono(), kRemetente, registro_.niContribuinte, selado.c_str(), registro_.tipoDeclaracao,
        app_.letra_origem().c_str(), registro_.versaoPrograma, registro_.tipoCertificado, identificacao.data(),
        recibo.data(), mensagem.data(), erro.data());
    recibo.back() = '\0';
    mensagem.back() = '\0';
    erro.back() = '\0';
    passo();
    mostrar();

    bool repetir = false;
    tratar_resultado(resultado, recibo.data(), mensagem.data(), erro.data(), repetir);
    // A retry goes out with tentativa 0 instead of 1.
    if (repetir) tentativa_ = 0;
    return repetir;
}

void ControladorEnvio::tratar_resultado(int resultado, const char* recibo, const char* mensagem, const char* erro,
                                        bool& repetir) {
    // Only 1017, after the user answers yes, asks for a retry; every other code shows its message
    // once.
    repetir = false;
    switch (resultado) {
        case 1005:
            // The page is hidden and shown again before the no-server dialog, which gets the error
            // text in parentheses.
            vista_.reexibir();
            servicos_.dialogos->sem_servidor(dono(), std::string("(") + erro + ")");
            return;
        case 1014:
        case 4895:
            mostrar_mensagem(texto::kNaoTransmitidaPrefixo.str() + mensagem, Icon::Error,
                             texto::kLegendaPelvoran.str());
            return;
        case 1017:
            repetir = pergunta(texto::kPergunta1017.str());
            return;
        case 2000:
            mostrar_mensagem(mensagem, Icon::Error);
            return;
        case 3000:
        case 3001: {
            // 3000 and 3001 both need the receipt fields parsed and the receipt saved; only 3000
            // advances the bar, beeps and shows the success message, while 3001 shows the
            // already-received one.
            const bool campos = campos_recibo(recibo);
            if (resultado == 3000) passo();
            mostrar_status(texto::kGravandoRecibo.str());
            int codigo = 6495;  // a text too short to hold the receipt fields is no receipt
            if (!campos || !GravarRecibo(recibo, codigo)) {
                mensagem_falha_gravacao(codigo);
                return;
            }
            if (resultado == 3000) {
                passo();
                beep();
            }
            estado_.barra_posicao = 6;
            mostrar_status(texto::kConcluida.str());
            if (resultado == 3000) mensagem_sucesso();
            else mensagem_ja3001();
            return;
        }
        case 3002: {
            mostrar_status(texto::kGravandoRecibo.str());
            // 3002 saves the receipt without parsing its fields and shows the core's text for
            // 3002.
            int codigo = 0;
            if (!GravarRecibo(recibo, codigo)) {
                mensagem_falha_gravacao(codigo);
                return;
            }
            std::array<char, 1024> texto{};
            servicos_.nucleo->GetMessageError(3002, texto.data(), erro, registro_);
            texto.back() = '\0';
            estado_.barra_posicao = 6;
            mostrar_status(texto::kConcluida.str());
            mostrar_mensagem(texto.data(), Icon::Information);
            return;
        }
        default: {
            std::array<char, 1024> texto{};
            servicos_.nucleo->GetMessageError(resultado, texto.data(), erro, registro_);
            texto.back() = '\0';
            // Codes whose text the caller composes (1018) carry the server's own.
            mostrar_mensagem(texto[0] != '\0' ? std::string(texto.data()) : std::string(mensagem), Icon::Error);
            return;
        }
    }
}

bool ControladorEnvio::campos_recibo(const char* recibo) { return core::campos_do_texto_recibo(registro_, recibo); }

void ControladorEnvio::mensagem_falha_gravacao(int codigo) {
    // 6495 tells the user to try again; any other saving failure gives the copy text.
    mostrar_mensagem(codigo == 6495 ? texto::kFalhaGravarTentar.str() : texto::kFalhaGravarCopiar.str(), Icon::Error);
}

void ControladorEnvio::mensagem_sucesso() {
    const RegistroDeclaracao& r = registro_;
    // A proof-capable declaration only offers printing; others get a text whose tail depends on
    // whether the source was a CD-ROM, a handed-over file or neither.
    if (r.permiteComprovante != 0) {
        if (pergunta(texto::kSucessoComprovante.str())) servicos_.dialogos->ImprimirRecibo(dono(), registro_);
        return;
    }
    std::string t = fill_model(texto::kSucesso, {r.rotuloIdentificacao, r.niFormatado});
    if (r.mensagemRecibo[0] != '\0') t += std::string("\n\n") + r.mensagemRecibo;
    if (origem_cdrom_) t += texto::kCaudaCdRom.str();
    else if (declaracao_informada()) t += texto::kCaudaInformada.str();
    else t += texto::kCaudaPadrao.str();
    std::time_t agora = 0;
    // Type 1880 for exercises after 2001, when the server time answers 200, adds a consultation
    // note dated one week later as dd/mm/yyyy.
    if (r.tipoDeclaracao == 1880 && r.anoExercicio > 2001 && servicos_.transmissao->KVDataHora(&agora) == 200) {
        agora += kUmaSemana;
        std::tm tm{};
        localtime_r(&agora, &tm);
        char data[32] = {};
        std::snprintf(data, sizeof data, "%02d/%02d/%d", tm.tm_mday, tm.tm_mon + 1, tm.tm_year + 1900);
        t += fill_model(texto::kConsultaAbertura, {texto::kSecretaria.view()}) + texto::kEnderecoAutoridade.str() +
             fill_model(texto::kConsultaFecho, {data});
    }
    mostrar_mensagem(t, Icon::Information, texto::kLegendaEntregue.str());
}

void ControladorEnvio::mensagem_ja3001() {
    const RegistroDeclaracao& r = registro_;
    // The earlier receipt's date and time, joined by the "at" text.
    const std::string quando = std::string(r.dataRecibo) + texto::kAs.str() + r.horaRecibo;
    if (r.permiteComprovante != 0) {
        if (pergunta(texto::kJa3001Abertura.str() + quando + texto::kJaTransmitidaComprovante.str())) {
            servicos_.dialogos->ImprimirRecibo(dono(), registro_);
        }
        return;
    }
    std::string t = fill_model(texto::kJaTransmitidaAbertura, {r.rotuloIdentificacao, r.niFormatado}) + quando +
                    texto::kJa3001Gerador.str();
    if (r.mensagemRecibo[0] != '\0') t += std::string("\n\n") + r.mensagemRecibo;
    mostrar_mensagem(t, Icon::Information);
}

}  // namespace qnd::client
