/*
 * Starts the client program. The constructor fills each empty environment hook with a default.
 * InitInstance then reads origin and paths from Qnd-lft.ini through LerValorIni, which writes
 * defaults when a key is blank, and checks the origin code, a single instance and free space. With
 * no command line the sheet runs unowned; otherwise the "title&path&" call is parsed and the sheet
 * is owned by the caller's window. InitInstance returns false on every path; ExitInstance derives
 * the exit status from the flags it left.
 */
#include "client/quendaloft_app.hpp"

#include "client/command_line.hpp"
#include "client/quendaloft_dlg.hpp"
#include "client/resources.hpp"
#include "client/texts.hpp"
#include "platform/gui/application.hpp"
#include "platform/gui/prompt.hpp"
#include "platform/gui/window_titles.hpp"
#include "platform/paths.hpp"
#include "platform/profile.hpp"
#include "platform/text/fill.hpp"
#include "platform/text/origin_code.hpp"
#include "platform/volumes.hpp"

#include <QDesktopServices>
#include <QFile>
#include <QUrl>
#include <QWindow>

#include <cstdio>
#include <fstream>
#include <system_error>
#include <vector>

namespace qnd::client {

namespace {

constexpr std::string_view kIni = "Qnd-lft.ini";
constexpr std::string_view kSecaoLeitura = "Qnd-Lft";
constexpr std::string_view kSecaoEscrita = "Qnd-lft";

std::filesystem::path arquivo_ini() { return profile::config_file(kIni); }

// Always writes to kSecaoEscrita; the write's result is ignored.
void gravar(std::string_view chave, std::string_view valor) {
    profile::write_string(arquivo_ini(), kSecaoEscrita, chave, valor);
}

// A declaration is a file that can be read; a folder is not one.
bool abre_para_leitura(const std::string& caminho) {
    std::error_code ec;
    // An empty path or a folder is refused before opening. The error_code keeps is_directory from
    // throwing on an unreadable path.
    if (caminho.empty() || std::filesystem::is_directory(caminho, ec)) return false;
    return std::ifstream(caminho, std::ios::binary).is_open();
}

}  // namespace

// The program name is the stem of the executable file, else of argv[0], and stays empty if neither
// is known. The installation folder is the program folder unless the program counts as installed.
AmbienteInicio ambiente_padrao(const char* argv0) {
    AmbienteInicio a;
    a.diretorio_programa = paths::program_dir();
    if (const auto executavel = paths::program_file(); !executavel.empty())
        a.nome_programa = executavel.stem().string();
    else if (argv0 != nullptr && *argv0 != 0)
        a.nome_programa = std::filesystem::path(argv0).stem().string();
    a.pasta_dados = paths::shared_data_dir();
    a.pasta_instalacao = paths::installed() ? paths::default_installation_data_dir() : a.diretorio_programa;
    a.diretorio_trabalho = paths::data_dir() / "trabalho";
    a.janelas = gui::desktop_windows();
    a.executar_folha = [](CQuendaloftDlg& folha) { folha.exec(); };
    return a;
}

// Hooks the caller set are kept; only empty ones get defaults. dialogos_padrao needs this object,
// so it is made here and not in ambiente_padrao.
CQuendaloftApp::CQuendaloftApp(AmbienteInicio ambiente) : ambiente_(std::move(ambiente)) {
    registrar_recursos();
    if (!ambiente_.janelas) ambiente_.janelas = gui::desktop_windows();
    if (!ambiente_.executar_folha) ambiente_.executar_folha = [](CQuendaloftDlg& f) { f.exec(); };
    if (!ambiente_.nucleo) ambiente_.nucleo = nucleo_dravenol();
    if (!ambiente_.transmissao) ambiente_.transmissao = transmissao_korvane();
    if (!ambiente_.dialogos) ambiente_.dialogos = dialogos_padrao(*this);
    if (!ambiente_.volumes) ambiente_.volumes = [] { return VolumeTable::load(); };
}

CQuendaloftApp::~CQuendaloftApp() = default;

// Always returns false, so "return falha(...)" tells the user under the default title and ends the
// check with failure.
bool CQuendaloftApp::falha(std::string_view mensagem, Icon icone) const {
    tell(texto::kTituloPadrao.str(), std::string(mensagem), icone);
    return false;
}

// An empty letter counts as "A". "U" and "W" share one title, so a kiosk and a self-service
// instance find each other in VerificarInstanciaUnica.
std::string CQuendaloftApp::titulo_por_origem(std::string_view letra) {
    const char c = letra.empty() ? 'A' : letra[0];
    switch (c) {
        case 'B': return texto::kTituloBanco.str();
        case 'R': return texto::kTituloUnidade.str();
        case 'U':
        case 'W': return texto::kTituloAutoAtendimento.str();
        default: return texto::kTituloPadrao.str();
    }
}

// The folder is the program name plus ".ajuda"; for a program named "quendaloft" it is
// "quendaloft.ajuda", under the data folder or, when that is empty, the program folder.
std::filesystem::path CQuendaloftApp::pasta_ajuda() const {
    const auto& pasta = ambiente_.pasta_dados.empty() ? diretorio_programa_curto_ : ambiente_.pasta_dados;
    return pasta / (nome_programa_ + ".ajuda");
}

void CQuendaloftApp::abrir_ajuda(int contexto) const {
    // Context 1100 looks for "1100.html" and falls back to index.html when that page is missing.
    auto pagina = pasta_ajuda() / (std::to_string(contexto) + ".html");
    std::error_code ec;
    if (!std::filesystem::exists(pagina, ec)) pagina = pasta_ajuda() / "index.html";
    const QString local = QFile::decodeName(QByteArray::fromStdString(pagina.string()));
    if (QDesktopServices::openUrl(QUrl::fromLocalFile(local))) return;
    // Nothing on this machine opens a page: say so, and where the pages are.
    falha(fill_model(texto::kAjudaSemNavegador, {local.toLatin1().toStdString()}), Icon::Warning);
}

void CQuendaloftApp::WinHelp() const { abrir_ajuda(contexto_ajuda_); }

// The value is read into a zeroed buffer of tamanho bytes, or one byte when tamanho is zero. It is
// trimmed of spaces and upper-cased, so " a " becomes "A", and true is returned.
bool CQuendaloftApp::LerValorIni(std::string_view chave, std::string& valor, std::size_t tamanho) {
    std::vector<char> lido(tamanho == 0 ? 1 : tamanho, '\0');
    profile::get_string(arquivo_ini(), kSecaoLeitura, chave, "", lido.data(), lido.size());
    std::string_view v(lido.data());
    const auto first = v.find_first_not_of(' ');
    if (first != std::string_view::npos) {
        v = v.substr(first, v.find_last_not_of(' ') - first + 1);
        valor = paths::upper_copy(v);
        return true;
    }
    // A blank or missing value clears valor. A blank DRIVE is normal, as its default is a single
    // space.
    valor.clear();
    if (paths::iequals(chave, "DRIVE")) return true;

    // A key is missing: the installation is new or was damaged. Without the
    // help pages it was not installed at all, and nothing is written.
    const auto ajuda = pasta_ajuda();
    std::error_code ec;
    // Without index.html this returns false, and InitInstance tells the user to reinstall.
    if (!std::filesystem::is_regular_file(ajuda / "index.html", ec)) return false;
    // Defaults go only where a key has no value, as this reader sees it;
    // a value the user or an installer set (Path, where the code tables
    // are kept) stays.
    const auto padrao = [](std::string_view nome, std::string_view valor_padrao) {
        const auto atual = profile::get(arquivo_ini(), kSecaoLeitura, nome);
        if (!atual || atual->find_first_not_of(' ') == std::string::npos) gravar(nome, valor_padrao);
    };
    padrao("Help", ajuda.string());
    padrao("Programa", (diretorio_programa_curto_ / nome_programa_).string());
    padrao("Versao", "200802");
    padrao("Drive", " ");
    padrao("Diretorio", " ");
    padrao("Path", (ambiente_.pasta_instalacao.empty() ? diretorio_programa_curto_ : ambiente_.pasta_instalacao).string());
    padrao("ModuloPAR", "1");
    // Origem and CodOrigem are only defaulted when one of them was the key asked for. On a first
    // start with ORIGEM blank, Origem becomes "A" and valor is returned empty; InitInstance then
    // finds "" outside the accepted letters and writes "A" again.
    if (paths::iequals(chave, "ORIGEM") || paths::iequals(chave, "CODORIGEM")) {
        padrao("Origem", "A");
        padrao("CodOrigem", "");
    }
    return true;
}

// Free bytes shifted right by 20 give whole MiB: 9.5 MiB becomes 9 and is refused, while 10 MiB
// passes. A volume with no known size gives the space error.
bool CQuendaloftApp::VerificarEspacoLivre(const std::filesystem::path& raiz) const {
    const auto livre = VolumeTable::load().free_bytes(raiz);
    if (!livre) return falha(texto::kErroEspaco, Icon::Error);
    if ((*livre >> 20) < 10) return falha(texto::kSemEspaco, Icon::Error);
    return true;
}

bool CQuendaloftApp::VerificarCodigoOrigem() const {
    return qnd::VerificarCodigoOrigem(letra_origem_.empty() ? 'A' : letra_origem_[0], codigo_origem_);
}

// Another instance is found by the window title of this origin and brought forward. The message is
// shown only when a command line was given; a direct start is silent.
bool CQuendaloftApp::VerificarInstanciaUnica(std::string_view linha_comando) const {
    const std::string titulo = titulo_por_origem(letra_origem_);
    if (!window_title_open(titulo)) return true;
    raise_window(titulo);
    if (!linha_comando.empty()) falha(texto::kInstanciaAberta, Icon::Error);
    return false;
}

bool CQuendaloftApp::InitInstance(std::string_view linha_comando) {
    // The environment type is 0 when no hook gives it.
    tipo_ambiente_ = ambiente_.tipo_ambiente ? ambiente_.tipo_ambiente() : 0;

    diretorio_programa_ = ambiente_.diretorio_programa;
    nome_programa_ = ambiente_.nome_programa;
    diretorio_programa_curto_ = diretorio_programa_;

    // ORIGEM is read into a 2-byte buffer.
    if (!LerValorIni("ORIGEM", letra_origem_, 2)) return falha(texto::kReinstale);
    // An unknown letter is replaced by "A" and saved, and its code is cleared with it.
    if (letra_origem_ != "B" && letra_origem_ != "A" && letra_origem_ != "R" && letra_origem_ != "U" &&
        letra_origem_ != "W") {
        letra_origem_ = "A";
        gravar("Origem", "A");
        gravar("CodOrigem", "");
    }
    if (letra_origem_ != "A") {
        if (!LerValorIni("CODORIGEM", codigo_origem_, 9)) return falha(texto::kReinstale);
        // An origin without its code cannot identify itself to the service:
        // the check below refuses it and the user is told to reinstall.
        if (codigo_origem_.empty()) letra_origem_ = "A";
        // "W" runs as "U" with the kiosk lock set.
        if (letra_origem_ == "W") {
            letra_origem_ = "U";
            trava_quiosque_ = true;
        }
        if (!VerificarCodigoOrigem()) return falha(texto::kReinstale);
        // After the check the code is cut to 7 characters; it was read with a 9-byte buffer.
        codigo_origem_.resize(7);
    }

    // Only a direct start counts a raised window as success, making ExitInstance return 0. A
    // caller that started the program gets status 1.
    if (!VerificarInstanciaUnica(linha_comando)) {
        outra_instancia_trazida_ = linha_comando.empty();
        return false;
    }

    std::string verificado;
    // HELP and PATH are read only to check them, and their values are discarded. They fail only
    // when blank with no help index.
    if (!LerValorIni("HELP", verificado, 144) || !LerValorIni("PATH", verificado, 144))
        return falha(texto::kCaminhoLongo, Icon::None);
    std::string unidade;
    if (!LerValorIni("DRIVE", unidade, 3)) unidade.clear();

    if (!VerificarEspacoLivre(diretorio_programa_)) return false;

    contexto_ajuda_ = 1100;

    // Without a command line this is mode 2: the declaration folder is the stored drive and the
    // sheet has no owner window.
    if (linha_comando.empty()) {
        modo_inicio_ = 2;
        diretorio_declaracao_ = unidade;
        executar_folha(unidade, gui::FoundWindow{});
        return false;
    }

    modo_inicio_ = 1;
    const auto chamada = interpretar_linha_comando(linha_comando);
    if (!chamada) return falha(texto::kParametroInvalido);
    titulo_janela_chamadora_ = chamada->titulo;
    std::string caminho = chamada->caminho;

    // For a readable file the absolute path is split into folder and name. If making it absolute
    // fails, the given path is used as it is.
    if (abre_para_leitura(caminho)) {
        declaracao_informada_ = true;
        std::error_code ec;
        auto completo = std::filesystem::absolute(caminho, ec);
        if (ec) completo = caminho;
        diretorio_declaracao_ = completo.parent_path().string();
        nome_arquivo_declaracao_ = completo.filename().string();
        if (diretorio_declaracao_.empty() || nome_arquivo_declaracao_.empty())
            return falha(texto::kParametroInvalido2);
        caminho = completo.string();
    } else {
        // A path that is not a file and is longer than 3 characters is reported as unopenable. A
        // shorter one names a drive: "a:" becomes "A:", and any other, such as "C:", becomes
        // empty.
        if (caminho.size() > 3)
            return falha(fill_model(texto::kNaoAbriuDeclaracao, {caminho}));
        declaracao_informada_ = false;
        caminho = (paths::iequals(caminho, "A:") || paths::iequals(caminho, "B:"))
                      ? paths::upper_copy(caminho)
                      : std::string();
        diretorio_declaracao_ = caminho;
    }

    // A caller that gives no title has no window to own the sheet; a window
    // list never matches an empty title, so it would refuse the declaration.
    const auto chamadora = titulo_janela_chamadora_.empty()
                               ? gui::FoundWindow{true, 0}
                               : ambiente_.janelas->find(titulo_janela_chamadora_);
    if (!chamadora.found) return falha(texto::kParametroInvalido2);

    // The previous folder is restored only after the sheet ran, since executar_folha moves into
    // the work folder first.
    std::error_code ec;
    const auto anterior = std::filesystem::current_path(ec);
    if (ec) return falha(texto::kCaminhoLongo, Icon::None);
    if (executar_folha(caminho, chamadora)) std::filesystem::current_path(anterior, ec);
    return false;
}

// Only the change of folder decides failure: the error from create_directories is overwritten by
// the next call.
bool CQuendaloftApp::executar_folha(const std::string& unidade, const gui::FoundWindow& dono_nativo) {
    std::error_code ec;
    std::filesystem::create_directories(ambiente_.diretorio_trabalho, ec);
    std::filesystem::current_path(ambiente_.diretorio_trabalho, ec);
    if (ec) return falha(texto::kCaminhoLongo, Icon::None);

    CQuendaloftDlg folha(*this);
    folha.definir_unidade_inicial(unidade);
    std::unique_ptr<QWindow> dono;
    // Id 0 means no caller window, so the sheet gets no owner. winId() forces a native handle so
    // windowHandle() exists; the wrapper is destroyed when this method returns.
    if (dono_nativo.id != 0) {
        dono.reset(QWindow::fromWinId(static_cast<WId>(dono_nativo.id)));
        folha.winId();
        if (folha.windowHandle() != nullptr) folha.windowHandle()->setTransientParent(dono.get());
    }
    folha_executada_ = true;
    ambiente_.executar_folha(folha);
    // The program ends now: nothing of a selection made in the sheet may
    // hold its end back (see release_selection).
    gui::release_selection();
    return true;
}

int CQuendaloftApp::ExitInstance() {
    // The caller's window is looked up again by its title and raised once the sheet has closed.
    if (!titulo_janela_chamadora_.empty()) {
        const auto janela = ambiente_.janelas->find(titulo_janela_chamadora_);
        if (janela.found) ambiente_.janelas->bring_to_front(janela);
    }
    return folha_executada_ || outra_instancia_trazida_ ? 0 : 1;
}

}  // namespace qnd::client
