// The transmission page's flow: activation, identification of the chosen
// file, and leaving the page. Sending is in controlador_envio_enviar.cpp,
// the medium's helpers in controlador_unidade.cpp.
#include "client/controlador_envio.hpp"

#include "client/quendaloft_app.hpp"
#include "client/texts.hpp"
#include "client/textos_envio.hpp"
#include "client/tipos_envio.hpp"
#include "core/gravacao_recibo.hpp"
#include "platform/paths.hpp"
#include "platform/profile.hpp"
#include "platform/text/fields.hpp"
#include "platform/text/fill.hpp"
#include "platform/text/masks.hpp"

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstring>
#include <string_view>
#include <system_error>

namespace qnd::client {

namespace {

namespace fs = std::filesystem;

// The INI file and section where the chosen drive and folder are remembered;
// diretorio_inicial_escolha reads Diretorio back from them.
constexpr std::string_view kIni = "Qnd-lft.ini";
constexpr std::string_view kSecao = "Qnd-lft";

void gravar_ini(std::string_view chave, std::string_view valor) {
    profile::write_string(profile::config_file(kIni), kSecao, chave, valor);
}

// Only these kinds are listed for self-service, and only they are re-selected in the list by
// identificar.
bool removivel(const Volume& v) { return v.kind == VolumeKind::Removable || v.kind == VolumeKind::Diskette; }

}  // namespace

ControladorEnvio::ControladorEnvio(CQuendaloftApp& app, ServicosEnvio servicos, VistaEnvio& vista,
                                   fs::path pasta_trabalho)
    : app_(app), servicos_(std::move(servicos)), vista_(vista), pasta_trabalho_(std::move(pasta_trabalho)) {
    // The record starts zeroed; identificar rebuilds it from zero again before each
    // identification.
    qnd::reset(registro_);
    estado_.legenda_nao_criticar_original = texto::kNaoCriticarOriginal.str();
    estado_.legenda_avancar = texto::kEnviar.str();
}

// Origin letter "U" is self-service; origem() compares only the first letter and is false when no
// letter is set.
bool ControladorEnvio::autoatendimento() const { return app_.letra_origem() == "U"; }
bool ControladorEnvio::origem(char letra) const { return !app_.letra_origem().empty() && app_.letra_origem()[0] == letra; }
bool ControladorEnvio::declaracao_informada() const { return app_.declaracao_informada(); }

// An empty caption falls back to the default title.
void ControladorEnvio::mostrar_mensagem(const std::string& texto, Icon icone, const std::string& legenda) {
    tell(legenda.empty() ? texto::kTituloPadrao.str() : legenda, texto, icone, dono());
}

bool ControladorEnvio::pergunta(const std::string& texto, Icon icone) {
    Prompt p;
    p.caption = texto::kTituloPadrao.str();
    p.text = texto;
    p.icon = icone;
    p.buttons = Buttons::YesNo;
    p.owner = dono();
    return ask(p) == IDYES;
}

void ControladorEnvio::mensagem_qndlft(int codigo) {
    std::array<char, 1024> texto{};
    // The text is shown only when the core answers 1; the last byte is forced to NUL so even a
    // full buffer ends.
    if (servicos_.nucleo->GetMessageErrorQndlft(codigo, modo_impressao_, texto.data(), registro_) == 1) {
        texto.back() = '\0';
        mostrar_mensagem(texto.data(), Icon::Error);
    }
}

// Maps a drive label to its root folder; an unknown label is used as a path as it stands.
fs::path ControladorEnvio::pasta_da_unidade(const std::string& unidade) const {
    const VolumeTable volumes = servicos_.volumes();
    if (const Volume* v = volumes.by_label(unidade)) return v->root;
    return fs::path(unidade);
}

// Self-service gets the sorted labels of the removable drives; every other origin gets the
// file-name group instead.
void ControladorEnvio::inicializar() {
    estado_.assinar.visivel = false;
    if (autoatendimento()) {
        // The drives a declaration program writes to: diskettes and other
        // removable media, by their labels.
        estado_.unidades.clear();
        const VolumeTable volumes = servicos_.volumes();
        for (const Volume& v : volumes.all()) {
            if (removivel(v)) estado_.unidades.push_back(v.label);
        }
        std::sort(estado_.unidades.begin(), estado_.unidades.end());
        estado_.grupo_arquivo_visivel = false;
        estado_.lista_unidades_visivel = true;
    } else {
        estado_.lista_unidades_visivel = false;
        estado_.lista_unidades_habilitada = false;
        estado_.grupo_arquivo_visivel = true;
    }
    mostrar();
}

// Runs each time the page is shown. A nonzero print mode changes the help context and the Avançar
// caption; a declaration handed over on the command line has its paths put in the record at once.
void ControladorEnvio::ativar(const std::string& unidade_inicial, int modo_impressao) {
    modo_impressao_ = modo_impressao;
    app_.definir_contexto_ajuda(modo_impressao_ != 0 ? 1600 : 1300);
    estado_.legenda_avancar = modo_impressao_ != 0 ? texto::kImprimir.str() : texto::kEnviar.str();
    estado_.voltar_habilitado = true;
    // Exit stays disabled while the kiosk lock is on.
    estado_.sair_habilitado = !app_.trava_quiosque();
    if (autoatendimento()) estado_.lista_unidades_habilitada = true;

    estado_.nome_arquivo.clear();
    if (declaracao_informada()) {
        const std::string caminho = (fs::path(app_.diretorio_declaracao()) / app_.nome_arquivo_declaracao()).string();
        copiar_campo(registro_.diretorio, app_.diretorio_declaracao());
        copiar_campo(registro_.nomeArquivo, app_.nome_arquivo_declaracao());
        copiar_campo(registro_.caminhoDeclaracao, caminho);
        estado_.nome_arquivo = caminho;
        estado_.legenda_avancar = texto::kEnviar.str();
        nao_transmitido_ = false;
    } else {
        nao_transmitido_ = true;
    }

    ocultar_caixas_identificacao();
    estado_.assinar.visivel = false;
    estado_.sem_certificado.visivel = false;
    resetar();
    unidade_ = unidade_inicial;

    if (autoatendimento()) {
        // Identification waits until the current event has been handled.
        vista_.agendar_identificacao();
    } else if (declaracao_informada()) {
        // Each failing path of identificar except the print-mode refusal ends through resetar,
        // which sets nao_transmitido_ back to true, so the flag tells the check below whether to
        // leave.
        identificar();
        // The declaration program handed over one file; when it cannot be
        // sent, the program ends.
        if (nao_transmitido_) vista_.pressionar_sair();
    } else {
        // With no file yet, Avançar stays off until one is chosen.
        estado_.avancar_habilitado = false;
        mostrar();
    }
}

void ControladorEnvio::ocultar_caixas_identificacao() {
    estado_.nao_criticar_cadastro.visivel = false;
    estado_.nao_criticar_original.visivel = false;
    estado_.assinar.visivel = false;
}

std::string ControladorEnvio::diretorio_inicial_escolha() const {
    // Paths carry no drive here: the folder alone says where to start.
    char diretorio[256] = {};
    // The value is read into 256 bytes; an empty value, or one that is not an existing folder,
    // gives no start folder, and the error_code keeps is_directory from throwing.
    profile::get_string(profile::config_file(kIni), kSecao, "Diretorio", "", diretorio, sizeof diretorio);
    std::error_code ec;
    if (diretorio[0] == '\0' || !fs::is_directory(diretorio, ec)) return {};
    return diretorio;
}

void ControladorEnvio::arquivo_escolhido(const std::string& caminho) {
    estado_.nome_arquivo = caminho;
    identificar();
}

void ControladorEnvio::unidade_escolhida(int indice) {
    estado_.selecao_unidade = indice;
    identificar();
}

// Works out the folder of the chosen drive, file or handed-over declaration, checks that it takes
// a write, fills the record and asks the core to identify it. Avançar is enabled only when the
// core's code suits the mode; other outcomes show their message and mostly end the try.
void ControladorEnvio::identificar() {
    estado_.avancar_habilitado = false;
    mostrar();
    // Shows the wait cursor for the whole call and restores it on every return path.
    struct Cursor {
        VistaEnvio& v;
        explicit Cursor(VistaEnvio& vista) : v(vista) { v.cursor_espera(true); }
        ~Cursor() { v.cursor_espera(false); }
    } cursor(vista_);

    const VolumeTable volumes = servicos_.volumes();
    // Whatever is not a CD-ROM takes the probe and the receipt.
    const auto tipo_de = [&](const fs::path& pasta) {
        const Volume* v = volumes.find(pasta);
        origem_cdrom_ = v != nullptr && v->kind == VolumeKind::CdRom;
    };

    fs::path pasta;
    if (autoatendimento() && !declaracao_informada()) {
        const int n = static_cast<int>(estado_.unidades.size());
        // A valid list index picks the drive, which is remembered as Drive: "B:" in any case is
        // stored as "B:", any other label as "A:".
        if (estado_.selecao_unidade >= 0 && estado_.selecao_unidade < n) {
            unidade_ = estado_.unidades[static_cast<std::size_t>(estado_.selecao_unidade)];
            gravar_ini("Drive", paths::iequals(unidade_, "B:") ? "B:" : "A:");
        }
        if (!unidade_.empty()) {
            // A drive set by ativar rather than picked is matched case-insensitively to its list
            // entry, so the list shows it selected.
            if (const Volume* v = volumes.by_label(unidade_)) {
                origem_cdrom_ = v->kind == VolumeKind::CdRom;
                if (removivel(*v)) {
                    const auto it = std::find_if(estado_.unidades.begin(), estado_.unidades.end(),
                                                 [&](const std::string& u) { return paths::iequals(u, unidade_); });
                    if (it != estado_.unidades.end()) {
                        estado_.selecao_unidade = static_cast<int>(it - estado_.unidades.begin());
                    }
                }
            }
        }
        // With still no drive, the page just shows the list and waits.
        if (estado_.selecao_unidade < 0) {
            mostrar();
            return;
        }
        pasta = pasta_da_unidade(unidade_);
    } else if (!declaracao_informada()) {
        // For a typed or chosen file unidade_ is emptied, so unidade_diretorio_ is the file's
        // parent folder alone, and both INI keys are rewritten.
        diretorio_ = fs::path(estado_.nome_arquivo).parent_path().string();
        unidade_.clear();
        unidade_diretorio_ = unidade_ + diretorio_;
        gravar_ini("Drive", unidade_);
        gravar_ini("Diretorio", diretorio_);
        tipo_de(unidade_diretorio_);
        pasta = unidade_diretorio_;
    } else {
        pasta = app_.diretorio_declaracao();
    }

    // The folder just chosen must take a write before anything is read.
    if (!origem_cdrom_ && !VerificarUnidade(pasta, true)) {
        resetar();
        return;
    }

    estado_.legenda_nome.clear();
    estado_.legenda_identificacao.clear();
    estado_.legenda_controle.clear();
    estado_.ni.clear();
    estado_.nome.clear();
    estado_.controle.clear();
    estado_.resumo.clear();
    // The record is rebuilt on each identification, so no field of an earlier file carries over.
    qnd::reset(registro_);
    copiar_campo(registro_.origem, app_.letra_origem());
    if (declaracao_informada()) {
        copiar_campo(registro_.diretorio, app_.diretorio_declaracao());
        copiar_campo(registro_.nomeArquivo, app_.nome_arquivo_declaracao());
        copiar_campo(registro_.caminhoDeclaracao,
                     (fs::path(app_.diretorio_declaracao()) / app_.nome_arquivo_declaracao()).string());
    } else if (autoatendimento()) {
        copiar_campo(registro_.diretorio, pasta.string());
    } else {
        copiar_campo(registro_.diretorio, unidade_diretorio_);
        copiar_campo(registro_.caminhoDeclaracao, estado_.nome_arquivo);
    }
    // entregaEmUnidade is 1 only for a CD-ROM source; somenteComprovante carries the print mode.
    registro_.modoChamada = 2;
    registro_.entregaEmUnidade = origem_cdrom_ ? 1 : 0;
    registro_.somenteComprovante = modo_impressao_;

    if (!preparar_pasta_trabalho()) {
        encerrar_tentativa();
        return;
    }
    const int codigo = servicos_.nucleo->IdentificarDeclaracao(dono(), registro_);
    // Only 0, 5026 and 5027 go on; any other code shows the core's error text and ends the try.
    if (codigo != 0 && codigo != 5026 && codigo != 5027) {
        mensagem_qndlft(codigo);
        encerrar_tentativa();
        return;
    }

    nao_transmitido_ = false;
    // Print mode needs a declaration that allows a proof; this refusal goes back to the welcome
    // page without resetar.
    if (modo_impressao_ != 0 && registro_.permiteComprovante == 0) {
        mostrar_mensagem(texto::kSomenteComprovante.str(), Icon::Error);
        vista_.voltar_inicio();
        return;
    }
    mostrar_identificacao();

    // 5027 ends the try in print mode; in send mode the receipt is moved aside and the flow goes
    // on.
    if (codigo == 5027) {
        if (modo_impressao_ != 0) {
            mostrar_mensagem(texto::kReciboNaoPertence.str(), Icon::Error);
            encerrar_tentativa();
            return;
        }
        // Never deleted: the file may be another declaration's proof of delivery.
        (void)core::afastar_recibo_invalido(registro_);
    }
    // 5026 ends a send with the already-transmitted message; in print mode it falls through.
    if (codigo == 5026 && modo_impressao_ == 0) {
        mensagem_ja_transmitida();
        encerrar_tentativa();
        return;
    }
    // Code 0 in print mode means no receipt to print. Avançar is therefore enabled for 0 or 5027
    // when sending, and for 5026 when printing.
    if (codigo == 0 && modo_impressao_ != 0) {
        mostrar_mensagem(texto::kReciboNaoEncontrado.str(), Icon::Error);
        encerrar_tentativa();
        return;
    }
    estado_.avancar_habilitado = true;
    mostrar();
    vista_.focar_avancar();
}

// Copies the record's identification into the page and chooses which check boxes show, by origin
// letter and declaration type.
void ControladorEnvio::mostrar_identificacao() {
    const RegistroDeclaracao& r = registro_;
    const int tipo = r.tipoDeclaracao;
    estado_.legenda_identificacao = r.rotuloIdentificacao;
    estado_.legenda_nome = r.rotuloNome;
    estado_.legenda_controle = texto::kRotuloControle.str();
    estado_.legenda_grupo = texto::kRotuloGrupo.str();
    estado_.legenda_resumo = texto::kRotuloResumo.str();
    estado_.ni = r.niFormatado;
    estado_.nome = r.nomeContribuinte;
    estado_.controle = controle_mascarado();
    estado_.resumo = resumo_declaracao();

    estado_.validar_especial.visivel = false;
    ocultar_caixas_identificacao();
    estado_.sem_certificado.visivel = false;
    estado_.legenda_nao_criticar_original =
        tipos::numero_recibo(tipo) ? texto::kNaoCriticarOriginalRecibo.str() : texto::kNaoCriticarOriginal.str();

    if (origem('R') && modo_impressao_ == 0) {
        // The special validation is a tax unit's tool for any declaration.
        estado_.validar_especial.visivel = true;
        // Types from 1000 up, unless the type table excludes them, also offer the two no-criticism
        // boxes.
        if (tipo >= 1000 && !tipos::sem_criticas_na_unidade(tipo)) {
            estado_.nao_criticar_cadastro.visivel = true;
            estado_.nao_criticar_original.visivel = true;
        }
    }
    if (tipos::sem_nao_criticar_original(tipo)) estado_.nao_criticar_original.visivel = false;
    // Origin A with the auxiliary indicator at 1 shows the sign box, unchecked.
    if (origem('A') && r.indicadorAuxiliar == 1) estado_.assinar = {true, false};
    if (origem('R') && tipos::transmite_sem_certificado(tipo)) estado_.sem_certificado.visivel = true;
    // For certificate-bound types, origin R gets the no-certificate box shown and checked; origin
    // A gets the sign box checked, which is visible only if the line above showed it.
    if (tipos::exige_certificado(tipo)) {
        if (origem('R')) estado_.sem_certificado = {true, true};
        else if (origem('A')) estado_.assinar.marcada = true;
    }
}

std::string ControladorEnvio::controle_mascarado() const {
    std::string controle = registro_.numeroControle;
    // Trailing blanks are removed; for an all-blank number npos + 1 wraps to 0, so everything is
    // erased and the empty text is returned unmasked.
    controle.erase(controle.find_last_not_of(' ') + 1);
    if (controle.empty()) return controle;
    char saida[sizeof texto::kMascaraControle + 1] = {};
    AplicarMascara(controle.c_str(), texto::kMascaraControle, saida);
    return saida;
}

std::string ControladorEnvio::resumo_declaracao() const {
    const RegistroDeclaracao& r = registro_;
    const auto periodo = [&r] { return std::to_string(r.periodo) + "/" + std::to_string(r.anoPeriodo); };
    std::string t = r.nomePrograma;
    if (r.tipoDeclaracao == 1730) {
        char versao[16] = {};
        // Type 1730 shows its version as d.dd: 210 becomes "210" and then "2.10", 5 becomes "005"
        // and then "0.05".
        std::snprintf(versao, sizeof versao, "%03i", r.versaoPrograma);
        const std::string v(versao);
        t += " " + v.substr(0, 1) + "." + v.substr(v.size() - 2) + texto::kResumoPeriodo.str() + periodo();
    } else if (r.periodo < 0 || r.tipoDeclaracao == 15 || r.tipoDeclaracao == 17) {
        t += texto::kResumoAno.str() + std::to_string(r.anoExercicio);
    } else {
        t += texto::kResumoPeriodo.str() + periodo();
    }
    return t;
}

void ControladorEnvio::mensagem_ja_transmitida() {
    const RegistroDeclaracao& r = registro_;
    // The opening names the identification and then adds the receipt's date and time.
    const std::string abertura = fill_model(texto::kJaTransmitidaAbertura, {r.rotuloIdentificacao, r.niFormatado}) +
                                 r.dataRecibo + texto::kAs.str() + r.horaRecibo;
    // When a proof is allowed the user may print it; otherwise the receipt's own message, if any,
    // follows the text.
    if (r.permiteComprovante != 0) {
        if (pergunta(abertura + texto::kJaTransmitidaComprovante.str())) {
            servicos_.dialogos->ImprimirRecibo(dono(), registro_);
        }
        return;
    }
    std::string t = abertura + texto::kJaTransmitidaGerador.str();
    if (r.mensagemRecibo[0] != '\0') t += std::string("\n\n") + r.mensagemRecibo;
    mostrar_mensagem(t, Icon::Information);
}

// Brings the page back to having no identified file: every box is unchecked, texts and captions
// are cleared, this try's work files are removed, the self-service selection is dropped,
// authorizations are forgotten and progress and status are hidden. Setting nao_transmitido_ means
// leaving afterwards gives no warning.
void ControladorEnvio::resetar() {
    nao_transmitido_ = true;
    for (CaixaMarcacao* c : {&estado_.validar_especial, &estado_.nao_criticar_cadastro, &estado_.nao_criticar_original,
                             &estado_.sem_certificado, &estado_.assinar}) {
        c->marcada = false;
    }
    estado_.ni.clear();
    estado_.nome.clear();
    estado_.controle.clear();
    estado_.resumo.clear();
    estado_.legenda_nome.clear();
    estado_.legenda_identificacao.clear();
    estado_.legenda_controle.clear();
    estado_.legenda_grupo.clear();
    estado_.legenda_resumo.clear();
    LimparArquivosTrabalho();
    if (autoatendimento()) estado_.selecao_unidade = -1;
    app_.esquecer_autorizacoes();
    estado_.barra_visivel = false;
    estado_.status.clear();
    estado_.status_visivel = false;
    mostrar();
}

// Each failed or finished try passes through here: reset, then the welcome page.
void ControladorEnvio::encerrar_tentativa() {
    resetar();
    vista_.voltar_inicio();
}

void ControladorEnvio::desativar() {
    // In send mode, a page left while a declaration is identified and its try is unfinished is
    // told it was not transmitted; the flag is then set so the warning comes once.
    if (modo_impressao_ == 0 && !nao_transmitido_) {
        mostrar_mensagem(texto::kNaoFoiTransmitida.str(), Icon::Error);
        nao_transmitido_ = true;
    }
    LimparArquivosTrabalho();
    estado_.voltar_habilitado = true;
    estado_.avancar_habilitado = true;
    estado_.sair_habilitado = !app_.trava_quiosque();
    app_.esquecer_autorizacoes();
    mostrar();
    // A program started for one declaration ends after its one try.
    if (declaracao_informada()) vista_.encerrar_folha(0);
}

// Print mode leaves without a reset or warning; sending warns as desativar does and then resets.
void ControladorEnvio::cancelar() {
    app_.definir_contexto_ajuda(1000);
    if (modo_impressao_ != 0) return;
    if (!nao_transmitido_) mostrar_mensagem(texto::kNaoFoiTransmitida.str(), Icon::Error);
    resetar();
}

void ControladorEnvio::voltar() { vista_.voltar_inicio(); }

}  // namespace qnd::client
