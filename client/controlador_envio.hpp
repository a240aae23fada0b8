#pragma once
// The transmission page's flow without its widgets: identification of one
// declaration file, the send (validation, signature, transmission with the
// one confirmed retry, the receipt saved and checked), the messages of every
// outcome, the clean-up after each try, and the state of the page's controls
// that the page shows. It runs on the user-interface thread; the exports it
// calls show their own modal windows.
#include "client/servicos_envio.hpp"
#include "core/registro_declaracao.hpp"
#include "core/trabalho_envio.hpp"
#include "platform/gui/prompt.hpp"
#include "platform/run_lock.hpp"
#include "platform/volumes.hpp"

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace qnd::client {

class CQuendaloftApp;

struct CaixaMarcacao {
    bool visivel = false;
    bool marcada = false;
};

// What the page's controls show; the page copies it to its widgets.
struct EstadoPaginaEnvio {
    // Self-service: the drive list (1001) and its label (1002).
    bool lista_unidades_visivel = false;
    bool lista_unidades_habilitada = false;
    std::vector<std::string> unidades;
    int selecao_unidade = -1;
    // Every other origin: the file-name group (1029, 1030, 1031).
    bool grupo_arquivo_visivel = true;
    std::string nome_arquivo;
    // The identification: captions 1011, 1010, 1009, 1013, 1012 and the
    // texts 1006, 1008, 1007, 1053 (Latin-1).
    std::string legenda_identificacao, legenda_nome, legenda_controle, legenda_grupo, legenda_resumo;
    std::string ni, nome, controle, resumo;
    // The check boxes and the caption of 1055.
    CaixaMarcacao validar_especial;      // 1052
    CaixaMarcacao nao_criticar_cadastro; // 1056
    CaixaMarcacao nao_criticar_original; // 1055
    CaixaMarcacao sem_certificado;       // 1057
    CaixaMarcacao assinar;               // 1026
    std::string legenda_nao_criticar_original;
    // Progress bar (1016) and status text (1017).
    bool barra_visivel = false;
    int barra_minimo = 1, barra_maximo = 6, barra_posicao = 0;
    bool status_visivel = false;
    std::string status;
    // The sheet's buttons while the page is active.
    bool voltar_habilitado = true, avancar_habilitado = false, sair_habilitado = true;
    std::string legenda_avancar;
};

// The page as the flow sees it.
class VistaEnvio {
public:
    virtual ~VistaEnvio() = default;
    // Shows the state's values (and lets the window repaint).
    virtual void atualizar() = 0;
    // The sheet shows the welcome page (this page is left through its
    // deactivation).
    virtual void voltar_inicio() = 0;
    // Presses the sheet's Cancel button, after the current event.
    virtual void pressionar_sair() = 0;
    // Ends the whole sheet with a code.
    virtual void encerrar_folha(int codigo) = 0;
    virtual void cursor_espera(bool ativo) = 0;
    // A pause the user sees before the transmission starts.
    virtual void esperar(int ms) = 0;
    // Hides the page and brings it back, before the no-server dialog.
    virtual void reexibir() = 0;
    virtual void focar_avancar() = 0;
    // Runs identificar() once the current event has been handled.
    virtual void agendar_identificacao() = 0;
    // The owner window of the modal calls (a QWidget*), or nullptr.
    virtual void* dono() = 0;
};

struct ServicosEnvio {
    std::shared_ptr<NucleoDeclaracao> nucleo;
    std::shared_ptr<TransmissaoDeclaracao> transmissao;
    std::shared_ptr<DialogosEnvio> dialogos;
    // The drives; the configuration's volumes.ini takes part.
    std::function<VolumeTable()> volumes = [] { return VolumeTable::load(); };
};

class ControladorEnvio {
public:
    // `pasta_trabalho` is the program's work folder (its current folder
    // while the sheet runs): each send makes a folder of its own in it,
    // where the core puts the sealed file and "DUMMY", and is the current
    // folder for the length of the send.
    ControladorEnvio(CQuendaloftApp& app, ServicosEnvio servicos, VistaEnvio& vista,
                     std::filesystem::path pasta_trabalho);

    // The page's events.
    void inicializar();
    void ativar(const std::string& unidade_inicial, int modo_impressao);
    void desativar();
    void cancelar();
    void voltar();
    void identificar();
    void enviar();
    // The file chooser accepted a file.
    void arquivo_escolhido(const std::string& caminho);
    // The drive list closed up on an entry.
    void unidade_escolhida(int indice);
    // The user typed into the file-name edit, or clicked a check box.
    void definir_nome_arquivo(std::string texto) { estado_.nome_arquivo = std::move(texto); }
    void marcar_caixa(CaixaMarcacao EstadoPaginaEnvio::*caixa, bool marcada) { (estado_.*caixa).marcada = marcada; }

    // The folder the file chooser opens at: `Diretorio` of the INI when it
    // names a folder, else none.
    std::string diretorio_inicial_escolha() const;

    const EstadoPaginaEnvio& estado() const { return estado_; }
    RegistroDeclaracao& registro() { return registro_; }
    const RegistroDeclaracao& registro() const { return registro_; }
    bool nao_transmitido() const { return nao_transmitido_; }
    int modo_impressao() const { return modo_impressao_; }
    bool origem_cdrom() const { return origem_cdrom_; }
    const std::string& unidade() const { return unidade_; }

    // Helpers of the medium (also run by the flow): the drive check with its
    // messages, the silent probe with its diskette text, the receipt saved
    // and checked, and the removal of this try's work files (its probe, its
    // own work folder), after which the declaration is free for other sends.
    bool VerificarUnidade(const std::filesystem::path& pasta, bool remover);
    std::string TestarGravacaoDisquete(const std::filesystem::path& pasta, bool remover);
    bool GravarRecibo(const std::string& texto, int& codigo);
    void LimparArquivosTrabalho();

private:
    bool autoatendimento() const;
    bool origem(char letra) const;
    bool declaracao_informada() const;
    void* dono() { return vista_.dono(); }

    void resetar();
    void mostrar() { vista_.atualizar(); }
    void ocultar_caixas_identificacao();
    void mostrar_identificacao();
    std::string resumo_declaracao() const;
    std::string controle_mascarado() const;
    std::filesystem::path pasta_da_unidade(const std::string& unidade) const;
    void encerrar_tentativa();

    // Takes the declaration for this send and makes the try's own work
    // folder the current one; false (with its message) when another send of
    // the declaration is under way or no folder can be made.
    bool reservar_envio();
    // The try's own work folder, made the current one (identification
    // validates and seals there too when a receipt lies beside the
    // declaration); false, with its message, when none can be made.
    bool preparar_pasta_trabalho();
    // The folder the core works in during this send.
    std::filesystem::path pasta_trabalho_atual() const;
    void mensagem_qndlft(int codigo);
    void mensagem_ja_transmitida();
    bool assinatura();
    bool transmitir();
    void tratar_resultado(int resultado, const char* recibo, const char* mensagem, const char* erro, bool& repetir);
    bool campos_recibo(const char* recibo);
    void mensagem_falha_gravacao(int codigo);
    void mensagem_sucesso();
    void mensagem_ja3001();
    bool assinar();
    void passo();
    void mostrar_status(const std::string& texto);
    void mostrar_mensagem(const std::string& texto, Icon icone, const std::string& legenda = {});
    // Yes/No; true for Yes.
    bool pergunta(const std::string& texto, Icon icone = Icon::Question);

    CQuendaloftApp& app_;
    ServicosEnvio servicos_;
    VistaEnvio& vista_;
    std::filesystem::path pasta_trabalho_;
    // This try's: the declaration's lock (while it sends), its work folder,
    // and whether it left ~test.dat beside the declaration (only then is it
    // removed).
    RunLock declaracao_reservada_;
    core::PastaTrabalhoEnvio trabalho_envio_;
    bool sonda_deixada_ = false;
    EstadoPaginaEnvio estado_;
    RegistroDeclaracao registro_{};

    bool nao_transmitido_ = true;
    int modo_impressao_ = 0;
    bool origem_cdrom_ = false;
    std::string unidade_;           // the drive text ("A:"), or empty
    std::string diretorio_;         // the directory text of the chosen file
    std::string unidade_diretorio_; // drive + directory
    int tentativa_ = 1;
    int opcoes_ = 6;
    bool situacao_especial_ = false;
};

}  // namespace qnd::client
