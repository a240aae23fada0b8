// The medium beside the declaration (often a diskette): the drive check with
// its messages, the silent probe, the receipt saved and checked, and the
// removal of what a try left behind. The probe and the receipt write are the
// core's; the receipt is checked through the core's exported check.
#include "client/controlador_envio.hpp"

#include "client/quendaloft_app.hpp"
#include "client/textos_envio.hpp"
#include "core/estado_compartilhado.hpp"
#include "core/gravacao_recibo.hpp"
#include "platform/profile.hpp"

#include <array>
#include <system_error>

namespace qnd::client {

namespace {

namespace fs = std::filesystem;

// The texts of the probe's causes. A diskette keeps its own for every cause;
// a folder elsewhere that refuses the user (access denied, 5) says so.
bool em_disquete(const VolumeTable& volumes, const fs::path& pasta) {
    const Volume* v = volumes.find(pasta);
    return v != nullptr && v->kind == VolumeKind::Diskette;
}

std::string texto_unidade(unsigned erro, bool disquete) {
    switch (erro) {
        case 2: case 3: case 15: return texto::kVerifiqueUnidade.str();
        case 5: return disquete ? texto::kVerifiqueFormatado.str() : texto::kVerifiquePermissao.str();
        case 19: return texto::kVerifiqueProtegido.str();
        case 21: return texto::kVerifiqueNaUnidade.str();
        case 39: case 112: return texto::kVerifiqueCheio.str();
        default: return texto::kVerifiqueFormatado.str();
    }
}

std::string texto_disquete(unsigned erro, bool disquete) {
    switch (erro) {
        case 5: return disquete ? texto::kDisqueteFormatado.str() : texto::kPastaSemPermissao.str();
        case 19: return texto::kDisqueteProtegido.str();
        case 21: return texto::kDisqueteAusente.str();
        case 39: case 112: return texto::kDisqueteCheio.str();
        default: return texto::kDisqueteFormatado.str();
    }
}

void gravar_ini(const char* chave, const std::string& valor) {
    profile::write_string(profile::config_file("Qnd-lft.ini"), "Qnd-lft", chave, valor);
}

}  // namespace

bool ControladorEnvio::VerificarUnidade(const fs::path& pasta, bool remover) {
    vista_.cursor_espera(true);
    const VolumeTable volumes = servicos_.volumes();
    // A folder that no volume holds is a drive that is not there.
    if (pasta.empty() || volumes.find(pasta) == nullptr) {
        if (autoatendimento()) {
            gravar_ini("Drive", estado_.selecao_unidade == 0 ? "B:" : "A:");
        } else {
            gravar_ini("Drive", unidade_);
            gravar_ini("Diretorio", diretorio_);
        }
        vista_.cursor_espera(false);
        mostrar_mensagem(texto::kVerifiqueUnidade.str(), Icon::Error);
        return false;
    }
    bool deixada = false;
    const unsigned erro = core::provar_gravacao(pasta, remover, volumes, &deixada);
    sonda_deixada_ = sonda_deixada_ || deixada;
    vista_.cursor_espera(false);
    if (erro != 0) {
        mostrar_mensagem(texto_unidade(erro, em_disquete(volumes, pasta)), Icon::Error);
        return false;
    }
    return true;
}

std::string ControladorEnvio::TestarGravacaoDisquete(const fs::path& pasta, bool remover) {
    bool deixada = false;
    const VolumeTable volumes = servicos_.volumes();
    const unsigned erro = core::provar_gravacao(pasta, remover, volumes, &deixada);
    sonda_deixada_ = sonda_deixada_ || deixada;
    return erro == 0 ? std::string() : texto_disquete(erro, em_disquete(volumes, pasta));
}

bool ControladorEnvio::GravarRecibo(const std::string& texto, int& codigo) {
    codigo = 0;
    // Handed in on a CD-ROM: the unit stamps the paper receipt instead.
    if (origem_cdrom_) return true;
    const fs::path pasta = registro_.diretorio;
    for (;;) {
        const std::string erro = TestarGravacaoDisquete(pasta, false);
        if (erro.empty()) break;
        if (!pergunta(texto::kErroGravacaoRecibo.str() + erro + texto::kTentarNovamente.str(), Icon::Error)) {
            return false;
        }
    }
    if (sonda_deixada_) {
        (void)core::remover_arquivo_teste(pasta, servicos_.volumes());
        sonda_deixada_ = false;
    }

    const auto conferir = [this](RegistroDeclaracao& r) { return servicos_.nucleo->LeArquivoRecibo(r); };
    for (;;) {
        switch (core::gravar_recibo_conferido(registro_, texto, conferir)) {
            case core::ResultadoGravacaoRecibo::Gravado: return true;
            case core::ResultadoGravacaoRecibo::NaoAbriu: return false;
            case core::ResultadoGravacaoRecibo::Rejeitado: codigo = 6495; return false;
            case core::ResultadoGravacaoRecibo::FalhaEscrita:
                if (!pergunta(texto::kErroEscritaRecibo.str(), Icon::Error)) return false;
                break;
        }
    }
}

void ControladorEnvio::LimparArquivosTrabalho() {
    // The send's own folder is the program's, never on the declaration's
    // medium: it goes whatever state that medium is in.
    std::error_code ec;
    if (!trabalho_envio_.caminho().empty()) fs::current_path(pasta_trabalho_, ec);
    trabalho_envio_.remover();
    // Only the probe this try left: whatever else bears its name is another's.
    if (sonda_deixada_ && registro_.diretorio[0] != '\0') {
        (void)core::remover_arquivo_teste(registro_.diretorio, servicos_.volumes());
    }
    sonda_deixada_ = false;
    declaracao_reservada_.release();
}

bool ControladorEnvio::reservar_envio() {
    declaracao_reservada_ = core::travar_declaracao(registro_.caminhoDeclaracao);
    if (declaracao_reservada_.outcome() == RunLock::Outcome::Busy) {
        // Told as any other result of the transmission is.
        std::array<char, 1024> texto{};
        servicos_.nucleo->GetMessageError(core::kDeclaracaoEmUso, texto.data(), "", registro_);
        texto.back() = '\0';
        mostrar_mensagem(texto.data(), Icon::Error);
        return false;
    }
    // Without a place for what the user's programs share, neither this lock
    // nor the key medium's can be had: the user is told what stands there.
    if (declaracao_reservada_.outcome() == RunLock::Outcome::Failed) {
        if (const SharedStateFolder estado = find_shared_state_folder(); !estado.found()) {
            mostrar_mensagem(core::texto_sem_estado_compartilhado(estado), Icon::Error);
            return false;
        }
    }
    return preparar_pasta_trabalho();
}

bool ControladorEnvio::preparar_pasta_trabalho() {
    if (!trabalho_envio_.caminho().empty()) return true;
    // A work folder that takes nothing is what validation would have found.
    bool pronta = trabalho_envio_.criar(pasta_trabalho_);
    if (pronta) {
        std::error_code ec;
        fs::current_path(trabalho_envio_.caminho(), ec);
        pronta = !ec;
    }
    if (!pronta) mensagem_qndlft(5024);
    return pronta;
}

fs::path ControladorEnvio::pasta_trabalho_atual() const {
    return trabalho_envio_.caminho().empty() ? pasta_trabalho_ : trabalho_envio_.caminho();
}

}  // namespace qnd::client
