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

constexpr const char* kRemetente = "8849VL";
constexpr std::time_t kUmaSemana = 604800;

// "%d%m%Y" of the local date.
std::string data_local(std::time_t quando) {
    std::tm tm{};
    localtime_r(&quando, &tm);
    char texto[32] = {};
    std::strftime(texto, sizeof texto, "%d%m%Y", &tm);
    return texto;
}

}  // namespace

void ControladorEnvio::Passo() {
    if (estado_.barra_posicao < estado_.barra_maximo) ++estado_.barra_posicao;
}

void ControladorEnvio::Status(const std::string& texto) {
    estado_.status = texto;
    estado_.status_visivel = true;
    Mostrar();
}

void ControladorEnvio::Enviar() {
    estado_.voltar_habilitado = false;
    estado_.avancar_habilitado = false;
    estado_.sair_habilitado = false;
    Mostrar();

    if (modo_impressao_ != 0) {
        servicos_.dialogos->ImprimirRecibo(dono(), registro_);
        EncerrarTentativa();
        return;
    }

    // Another send of this declaration, in this program or another, is left
    // to finish: this one touches nothing of it.
    if (!ReservarEnvio()) {
        EncerrarTentativa();
        return;
    }

    const fs::path pasta = registro_.diretorio;
    if (!origem_cdrom_ && (!VerificarUnidade(pasta, true) || !VerificarUnidade(pasta, false))) {
        EncerrarTentativa();
        return;
    }

    if (autoatendimento()) estado_.lista_unidades_habilitada = false;
    estado_.nao_criticar_cadastro.visivel = false;
    estado_.nao_criticar_original.visivel = false;
    estado_.assinar.visivel = false;
    if (declaracao_informada()) {
        copiar_campo(registro_.caminhoDeclaracao, (fs::path(registro_.diretorio) / registro_.nomeArquivo).string());
    } else if (autoatendimento()) {
        copiar_campo(registro_.diretorio, PastaDaUnidade(unidade_).string());
    } else {
        copiar_campo(registro_.diretorio, unidade_diretorio_);
    }
    copiar_campo(registro_.origem, app_.letra_origem());
    const int tipo = registro_.tipoDeclaracao;

    situacao_especial_ = false;
    if (registro_.indicadorPeriodo != 0 && origem('R') &&
        !tipos::sem_situacao_especial(tipo, registro_.versaoPrograma)) {
        if (!Pergunta(texto::kSituacaoEspecial.str())) {
            Resetar();
            Mensagem(texto::kValidacaoCancelada.str(), Icon::None);
            vista_.VoltarInicio();
            return;
        }
        situacao_especial_ = true;
    }

    if (origem('R') && (estado_.validar_especial.marcada || estado_.nao_criticar_cadastro.marcada ||
                        estado_.nao_criticar_original.marcada || estado_.sem_certificado.marcada ||
                        situacao_especial_)) {
        app_.esquecer_autorizacoes();
        app_.definir_contexto_ajuda(1000);
        if (!servicos_.dialogos->ControleAcesso(dono())) {
            EncerrarTentativa();
            return;
        }
    }

    if (estado_.validar_especial.marcada) {
        app_.definir_contexto_ajuda(1000);
        std::array<char, 512> versao{};
        std::array<char, 16> erro{};
        std::time_t agora = 0;
        if (servicos_.transmissao->KVVersaoDataHora(versao.data(), &agora, 0, erro.data()) != 200) {
            Mensagem(texto::kErroDataServidor.str(), Icon::Error);
            EncerrarTentativa();
            return;
        }
        if (!servicos_.dialogos->ValidacaoEspecial(dono(), data_local(agora))) {
            EncerrarTentativa();
            return;
        }
        copiar_campo(registro_.dataServidor, std::string_view(app_.data_validacao_especial()).substr(0, 8));
    }

    estado_.sem_certificado.visivel = false;
    estado_.barra_minimo = 1;
    estado_.barra_maximo = 6;
    estado_.barra_posicao = 0;
    Passo();
    estado_.barra_visivel = true;
    Status(texto::kValidando.str());

    int codigo = servicos_.nucleo->ValidarDeclaracao(dono(), registro_);
    if (registro_.volumeSeguinte != 0 && !TestarGravacaoDisquete(pasta, false).empty()) codigo = 999;
    if (codigo != 0) {
        // A declaration of 1994-1998 validated without the server's date
        // (5013) is told as the send pipeline tells it: as a special situation.
        MensagemQndlft(codigo == 5013 ? 5011 : codigo);
        EncerrarTentativa();
        return;
    }

    if (tipo == 1130 && registro_.anoPeriodo == 2002 && registro_.periodo == 4 && registro_.versaoPrograma < 210 &&
        !Pergunta(texto::kCreditoPresumido.str())) {
        EncerrarTentativa();
        return;
    }

    nao_transmitido_ = false;
    estado_.controle = ControleMascarado();
    Mostrar();

    if (!Assinatura()) {
        EncerrarTentativa();
        return;
    }

    Passo();
    Status(texto::kCompactando.str());
    vista_.Esperar(500);
    if (registro_.tipoDeclaracao < 0) {
        MensagemQndlft(5001);
        EncerrarTentativa();
        return;
    }

    const int ambiente = app_.tipo_ambiente();
    if (ambiente == 1 || ambiente == 2 || ambiente == 4) {
        const std::string nome = ambiente == 4 ? texto::kHomologacao.str() : texto::kDesenvolvimento.str();
        if (!Pergunta(fill_model(texto::kPerguntaAmbiente, {nome}))) {
            EncerrarTentativa();
            return;
        }
    }

    tentativa_ = 1;
    opcoes_ = estado_.validar_especial.marcada ? 7 : 6;
    if (estado_.nao_criticar_cadastro.marcada) opcoes_ &= ~2;
    if (estado_.nao_criticar_original.marcada) opcoes_ &= ~4;
    if (tipos::opcao_certificado(tipo)) {
        if (estado_.sem_certificado.marcada) opcoes_ &= ~8;
        else opcoes_ |= 8;
    }

    while (Transmitir()) {
    }
    EncerrarTentativa();
}

bool ControladorEnvio::Assinatura() {
    const int tipo = registro_.tipoDeclaracao;
    if (tipos::exige_certificado(tipo)) {
        const std::string nome = tipos::nome_declaracao(tipo);
        if (!origem('R')) {
            if (estado_.assinar.marcada) return Assinar();
            Mensagem(fill_model(texto::kCertificadoObrigatorio, {nome}), Icon::Error);
            return false;
        }
        if (estado_.sem_certificado.marcada) return true;
        Mensagem(fill_model(texto::kMarcarSemCertificado, {nome}), Icon::Error);
        return false;
    }
    if (!estado_.assinar.marcada) return true;
    if (exibir_aviso_certificacao() && !servicos_.dialogos->AvisoCertificacao(dono())) {
        Mensagem(texto::kTransmissaoCancelada.str(), Icon::Error);
        return false;
    }
    return Assinar();
}

bool ControladorEnvio::Assinar() {
    std::array<char, 128> assinante{};
    const int codigo = servicos_.nucleo->AssinarDeclaracao(dono(), assinante.data(), registro_);
    if (codigo == 0) return true;
    // A failed signature (5029) is told too: nothing else would tell the user.
    MensagemQndlft(codigo);
    return false;
}

// One transmission; true when the user asked for it to be repeated.
bool ControladorEnvio::Transmitir() {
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
    servicos_.nucleo->CBTransmissao(identificacao.data(), a, registro_);
    identificacao.back() = '\0';
    Status(texto::kTransmitindo.str());

    std::array<char, 2048> recibo{};
    std::array<char, 2048> mensagem{};
    std::array<char, 16> erro{};
    const std::string selado = (PastaTrabalhoAtual() / fs::path(registro_.nomeSelado).filename()).string();
    const int resultado = servicos_.transmissao->KVDeclaracao2ZOL(
        dono(), kRemetente, registro_.niContribuinte, selado.c_str(), registro_.tipoDeclaracao,
        app_.letra_origem().c_str(), registro_.versaoPrograma, registro_.tipoCertificado, identificacao.data(),
        recibo.data(), mensagem.data(), erro.data());
    recibo.back() = '\0';
    mensagem.back() = '\0';
    erro.back() = '\0';
    Passo();
    Mostrar();

    bool repetir = false;
    TratarResultado(resultado, recibo.data(), mensagem.data(), erro.data(), repetir);
    if (repetir) tentativa_ = 0;
    return repetir;
}

void ControladorEnvio::TratarResultado(int resultado, const char* recibo, const char* mensagem, const char* erro,
                                       bool& repetir) {
    repetir = false;
    switch (resultado) {
        case 1005:
            vista_.Reexibir();
            servicos_.dialogos->SemServidor(dono(), std::string("(") + erro + ")");
            return;
        case 1014:
        case 4895:
            Mensagem(texto::kNaoTransmitidaPrefixo.str() + mensagem, Icon::Error, texto::kLegendaPelvoran.str());
            return;
        case 1017:
            repetir = Pergunta(texto::kPergunta1017.str());
            return;
        case 2000:
            Mensagem(mensagem, Icon::Error);
            return;
        case 3000:
        case 3001: {
            const bool campos = CamposRecibo(recibo);
            if (resultado == 3000) Passo();
            Status(texto::kGravandoRecibo.str());
            int codigo = 6495;  // a text too short to hold the receipt fields is no receipt
            if (!campos || !GravarRecibo(recibo, codigo)) {
                MensagemFalhaGravacao(codigo);
                return;
            }
            if (resultado == 3000) {
                Passo();
                beep();
            }
            estado_.barra_posicao = 6;
            Status(texto::kConcluida.str());
            if (resultado == 3000) MensagemSucesso();
            else MensagemJa3001();
            return;
        }
        case 3002: {
            Status(texto::kGravandoRecibo.str());
            int codigo = 0;
            if (!GravarRecibo(recibo, codigo)) {
                MensagemFalhaGravacao(codigo);
                return;
            }
            std::array<char, 1024> texto{};
            servicos_.nucleo->GetMessageError(3002, texto.data(), erro, registro_);
            texto.back() = '\0';
            estado_.barra_posicao = 6;
            Status(texto::kConcluida.str());
            Mensagem(texto.data(), Icon::Information);
            return;
        }
        default: {
            std::array<char, 1024> texto{};
            servicos_.nucleo->GetMessageError(resultado, texto.data(), erro, registro_);
            texto.back() = '\0';
            // Codes whose text the caller composes (1018) carry the server's own.
            Mensagem(texto[0] != '\0' ? std::string(texto.data()) : std::string(mensagem), Icon::Error);
            return;
        }
    }
}

bool ControladorEnvio::CamposRecibo(const char* recibo) { return core::campos_do_texto_recibo(registro_, recibo); }

void ControladorEnvio::MensagemFalhaGravacao(int codigo) {
    Mensagem(codigo == 6495 ? texto::kFalhaGravarTentar.str() : texto::kFalhaGravarCopiar.str(), Icon::Error);
}

void ControladorEnvio::MensagemSucesso() {
    const RegistroDeclaracao& r = registro_;
    if (r.permiteComprovante != 0) {
        if (Pergunta(texto::kSucessoComprovante.str())) servicos_.dialogos->ImprimirRecibo(dono(), registro_);
        return;
    }
    std::string t = fill_model(texto::kSucesso, {r.rotuloIdentificacao, r.niFormatado});
    if (r.mensagemRecibo[0] != '\0') t += std::string("\n\n") + r.mensagemRecibo;
    if (origem_cdrom_) t += texto::kCaudaCdRom.str();
    else if (declaracao_informada()) t += texto::kCaudaInformada.str();
    else t += texto::kCaudaPadrao.str();
    std::time_t agora = 0;
    if (r.tipoDeclaracao == 1880 && r.anoExercicio > 2001 && servicos_.transmissao->KVDataHora(&agora) == 200) {
        agora += kUmaSemana;
        std::tm tm{};
        localtime_r(&agora, &tm);
        char data[32] = {};
        std::snprintf(data, sizeof data, "%02d/%02d/%d", tm.tm_mday, tm.tm_mon + 1, tm.tm_year + 1900);
        t += fill_model(texto::kConsultaAbertura, {texto::kSecretaria.view()}) + texto::kEnderecoAutoridade.str() +
             fill_model(texto::kConsultaFecho, {data});
    }
    Mensagem(t, Icon::Information, texto::kLegendaEntregue.str());
}

void ControladorEnvio::MensagemJa3001() {
    const RegistroDeclaracao& r = registro_;
    const std::string quando = std::string(r.dataRecibo) + texto::kAs.str() + r.horaRecibo;
    if (r.permiteComprovante != 0) {
        if (Pergunta(texto::kJa3001Abertura.str() + quando + texto::kJaTransmitidaComprovante.str())) {
            servicos_.dialogos->ImprimirRecibo(dono(), registro_);
        }
        return;
    }
    std::string t = fill_model(texto::kJaTransmitidaAbertura, {r.rotuloIdentificacao, r.niFormatado}) + quando +
                    texto::kJa3001Gerador.str();
    if (r.mensagemRecibo[0] != '\0') t += std::string("\n\n") + r.mensagemRecibo;
    Mensagem(t, Icon::Information);
}

}  // namespace qnd::client
