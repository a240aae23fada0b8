#pragma once
// The client's application object: what it reads before any window exists
// (environment type, origin, the INI file, free space, the command line of a
// declaration-producing program) and how it runs the wizard sheet. The pages
// read its state for the whole run.
#include "client/servicos_envio.hpp"
#include "platform/gui/prompt.hpp"
#include "platform/gui/top_level_windows.hpp"
#include "platform/volumes.hpp"

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <utility>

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
    std::shared_ptr<gui::TopLevelWindows> janelas;  // the caller's window, by title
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

    // ---- what start-up found, read by the sheet and its pages for the
    // whole run. Start-up sets it; the send sets the origin code to a blank
    // for origin A; tests that run the sheet without a start-up hand it in.
    const std::filesystem::path& diretorio_programa() const { return diretorio_programa_; }
    void definir_diretorio_programa(std::filesystem::path p) { diretorio_programa_ = std::move(p); }
    const std::string& nome_programa() const { return nome_programa_; }
    void definir_nome_programa(std::string n) { nome_programa_ = std::move(n); }
    // No short names here: the same folder.
    const std::filesystem::path& diretorio_programa_curto() const { return diretorio_programa_curto_; }
    void definir_diretorio_programa_curto(std::filesystem::path p) { diretorio_programa_curto_ = std::move(p); }
    int tipo_ambiente() const { return tipo_ambiente_; }
    void definir_tipo_ambiente(int tipo) { tipo_ambiente_ = tipo; }
    const std::string& diretorio_declaracao() const { return diretorio_declaracao_; }
    void definir_diretorio_declaracao(std::string d) { diretorio_declaracao_ = std::move(d); }
    const std::string& nome_arquivo_declaracao() const { return nome_arquivo_declaracao_; }
    void definir_nome_arquivo_declaracao(std::string n) { nome_arquivo_declaracao_ = std::move(n); }
    const std::string& letra_origem() const { return letra_origem_; }
    void definir_letra_origem(std::string letra) { letra_origem_ = std::move(letra); }
    const std::string& codigo_origem() const { return codigo_origem_; }
    void definir_codigo_origem(std::string codigo) { codigo_origem_ = std::move(codigo); }
    const std::string& titulo_janela_chamadora() const { return titulo_janela_chamadora_; }
    void definir_titulo_janela_chamadora(std::string t) { titulo_janela_chamadora_ = std::move(t); }
    bool declaracao_informada() const { return declaracao_informada_; }
    void definir_declaracao_informada(bool sim) { declaracao_informada_ = sim; }
    // 1 started by a declaration program, 2 directly.
    int modo_inicio() const { return modo_inicio_; }
    void definir_modo_inicio(int modo) { modo_inicio_ = modo; }
    bool trava_quiosque() const { return trava_quiosque_; }
    void definir_trava_quiosque(bool sim) { trava_quiosque_ = sim; }
    // The welcome page's animation; a test points it elsewhere.
    const std::string& recurso_animacao() const { return recurso_animacao_; }
    void definir_recurso_animacao(std::string r) { recurso_animacao_ = std::move(r); }

    // ---- what the send's dialogs establish for one try: the agent of the
    // access control, the special-validation date. Their Cancel buttons and
    // every reset of the transmission page forget it all.
    const std::string& cpf_agente() const { return cpf_agente_; }
    void autorizar_agente(std::string cpf) { cpf_agente_ = std::move(cpf); }
    // Always empty in this program; passed on to the identification string.
    const std::string& terceiro_agente() const { return terceiro_agente_; }
    void definir_terceiro_agente(std::string t) { terceiro_agente_ = std::move(t); }
    bool data_validacao_especial_informada() const { return data_validacao_especial_informada_; }
    const std::string& data_validacao_especial() const { return data_validacao_especial_; }  // DDMMYYYY
    void informar_data_especial(std::string data) {
        data_validacao_especial_ = std::move(data);
        data_validacao_especial_informada_ = true;
    }
    void esquecer_autorizacoes() {
        data_validacao_especial_informada_ = false;
        data_validacao_especial_.clear();
        cpf_agente_.clear();
        terceiro_agente_.clear();
    }

    // The help topic the help request shows; the pages change it.
    int contexto_ajuda() const { return contexto_ajuda_; }
    void definir_contexto_ajuda(int contexto) { contexto_ajuda_ = contexto; }

    const AmbienteInicio& ambiente() const { return ambiente_; }

private:
    bool executar_folha(const std::string& unidade, const gui::FoundWindow& dono);
    bool falha(std::string_view mensagem, Icon icone = Icon::Error) const;

    AmbienteInicio ambiente_;
    std::filesystem::path diretorio_programa_;
    std::string nome_programa_;
    std::filesystem::path diretorio_programa_curto_;
    int tipo_ambiente_ = 0;
    std::string diretorio_declaracao_;
    std::string nome_arquivo_declaracao_;
    std::string letra_origem_;
    std::string codigo_origem_;
    std::string titulo_janela_chamadora_;
    bool declaracao_informada_ = false;
    int modo_inicio_ = 2;
    bool trava_quiosque_ = false;
    std::string recurso_animacao_ = ":/quendaloft/animacao.gif";
    std::string cpf_agente_;
    std::string terceiro_agente_;
    bool data_validacao_especial_informada_ = false;
    std::string data_validacao_especial_;
    int contexto_ajuda_ = 1100;
    bool folha_executada_ = false;
    // A second start without a declaration only raised the first: no refusal.
    bool outra_instancia_trazida_ = false;
};

}  // namespace qnd::client
