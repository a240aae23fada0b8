#pragma once
// The client's application object: what it reads before any window exists
// (environment type, origin, the INI file, free space, the command line of a
// declaration-producing program) and how it runs the wizard sheet. The pages
// read its state for the whole run.
#include "client/servicos_envio.hpp"
#include "origin/shared/caller_windows.hpp"
#include "platform/prompt.hpp"
#include "platform/volumes.hpp"

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

namespace qnd::client {

class CQuendaloftDlg;

// What start-up takes from its surroundings; tests replace parts of it.
struct AmbienteInicio {
    std::filesystem::path diretorio_programa;   // where the executable lies
    std::string nome_programa = "quendaloft";
    // The folder of the shipped files, where the help pages lie
    // (<prefix>/share/quendaloft once installed); empty: the program's folder.
    std::filesystem::path pasta_dados;
    // The installation folder that key "Path" names, where the code tables
    // are kept and updated; empty: the program's folder. An installed program's
    // folder is not the user's to write, so it is a folder of the user's own.
    std::filesystem::path pasta_instalacao;
    // The writable folder the client works in (the program's folder is not
    // writable once installed).
    std::filesystem::path diretorio_trabalho;
    std::function<int()> tipo_ambiente;          // the build's environment type
    std::shared_ptr<JanelasDeTopo> janelas;      // the caller's window, by title
    std::function<void(CQuendaloftDlg&)> executar_folha;  // runs the sheet modally
    // What the transmission page calls: the core, the transmission library,
    // the page's dialogs and the drives (the real ones when left empty).
    std::shared_ptr<NucleoDeclaracao> nucleo;
    std::shared_ptr<TransmissaoDeclaracao> transmissao;
    std::shared_ptr<DialogosEnvio> dialogos;
    std::function<VolumeTable()> volumes;
};

// The environment the program runs in: its own folder and name, taken from
// the executable itself (`argv0` only when that cannot be read), so that a
// link under another name still finds the help pages; the work folder under
// the data folder, the desktop's window list, the sheet run with exec().
AmbienteInicio ambiente_padrao(const char* argv0);

class CQuendaloftApp {
public:
    explicit CQuendaloftApp(AmbienteInicio ambiente);
    ~CQuendaloftApp();
    CQuendaloftApp(const CQuendaloftApp&) = delete;
    CQuendaloftApp& operator=(const CQuendaloftApp&) = delete;

    // Start-up; runs the sheet when everything holds. Always false: the
    // program ends when the sheet closes.
    bool InitInstance(std::string_view linha_comando);
    // Hands the focus back to the declaration-producing program; the
    // program's exit status: 0 when the sheet ran, 1 when start-up refused.
    int ExitInstance();
    bool folha_executada() const { return folha_executada_; }
    // Opens the help on the current help context.
    void WinHelp() const;

    bool LerValorIni(std::string_view chave, std::string& valor, std::size_t tamanho);
    bool VerificarEspacoLivre(const std::filesystem::path& raiz) const;
    bool VerificarCodigoOrigem() const;
    bool VerificarInstanciaUnica(std::string_view linha_comando) const;

    // The window title (and sheet caption) of an origin, Latin-1.
    static std::string titulo_por_origem(std::string_view letra);

    // The folder of HTML help pages in the shipped files' folder, named after
    // the program, one page per context.
    std::filesystem::path pasta_ajuda() const;
    void abrir_ajuda(int contexto) const;

    // State read by the sheet and its pages.
    std::filesystem::path diretorio_programa;
    std::string nome_programa;
    std::filesystem::path diretorio_programa_curto;  // no short names here: the same folder
    int tipo_ambiente = 0;
    std::string diretorio_declaracao;
    std::string nome_arquivo_declaracao;
    std::string letra_origem;
    std::string codigo_origem;
    int data_validacao_especial_informada = 0;
    std::string data_validacao_especial;   // DDMMYYYY
    std::string cpf_agente;
    std::string terceiro_agente;           // always empty in this program
    std::string titulo_janela_chamadora;
    int declaracao_informada = 0;
    int modo_inicio = 2;                   // 1 started by a declaration program, 2 directly
    int trava_quiosque = 0;
    int contexto_ajuda = 1100;
    // The welcome page's animation; a test points it elsewhere.
    std::string recurso_animacao = ":/quendaloft/animacao.gif";

    const AmbienteInicio& ambiente() const { return ambiente_; }

private:
    bool executar_folha(const std::string& unidade, const JanelaEncontrada& dono);
    bool falha(std::string_view mensagem, Icon icone = Icon::Error) const;

    AmbienteInicio ambiente_;
    bool folha_executada_ = false;
    // A second start without a declaration only raised the first: no refusal.
    bool outra_instancia_trazida_ = false;
};

}  // namespace qnd::client
