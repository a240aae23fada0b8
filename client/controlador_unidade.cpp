// The medium beside the declaration (often a diskette): the drive check with
// its messages, the silent probe, the receipt saved and checked, and the
// removal of what a try left behind. The probe and the receipt write are the
// core's; the receipt is checked through the core's exported check.
#include "client/controlador_envio.hpp"

#include "client/quendaloft_app.hpp"
#include "client/textos_envio.hpp"
#include "core/gravacao_recibo.hpp"
#include "platform/profile.hpp"

#include <system_error>

namespace qnd::client {

namespace {

namespace fs = std::filesystem;

std::string texto_unidade(unsigned erro) {
    switch (erro) {
        case 2: case 3: case 15: return texto::kVerifiqueUnidade.str();
        case 19: return texto::kVerifiqueProtegido.str();
        case 21: return texto::kVerifiqueNaUnidade.str();
        case 39: case 112: return texto::kVerifiqueCheio.str();
        default: return texto::kVerifiqueFormatado.str();
    }
}

std::string texto_disquete(unsigned erro) {
    switch (erro) {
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
    vista_.CursorEspera(true);
    const VolumeTable volumes = servicos_.volumes();
    // A folder that no volume holds is a drive that is not there.
    if (pasta.empty() || volumes.find(pasta) == nullptr) {
        if (autoatendimento()) {
            gravar_ini("Drive", estado_.selecao_unidade == 0 ? "B:" : "A:");
        } else {
            gravar_ini("Drive", unidade_);
            gravar_ini("Diretorio", diretorio_);
        }
        vista_.CursorEspera(false);
        Mensagem(texto::kVerifiqueUnidade.str(), Icon::Error);
        return false;
    }
    const unsigned erro = core::ProvarGravacao(pasta, remover, volumes);
    vista_.CursorEspera(false);
    if (erro != 0) {
        Mensagem(texto_unidade(erro), Icon::Error);
        return false;
    }
    return true;
}

std::string ControladorEnvio::TestarGravacaoDisquete(const fs::path& pasta, bool remover) {
    const unsigned erro = core::ProvarGravacao(pasta, remover, servicos_.volumes());
    return erro == 0 ? std::string() : texto_disquete(erro);
}

bool ControladorEnvio::GravarRecibo(const std::string& texto, int& codigo) {
    codigo = 0;
    // Handed in on a CD-ROM: the unit stamps the paper receipt instead.
    if (origem_cdrom_) return true;
    const fs::path pasta = registro_.diretorio;
    for (;;) {
        const std::string erro = TestarGravacaoDisquete(pasta, false);
        if (erro.empty()) break;
        if (!Pergunta(texto::kErroGravacaoRecibo.str() + erro + texto::kTentarNovamente.str(), Icon::Error)) {
            return false;
        }
    }
    (void)core::RemoverArquivoTeste(pasta, servicos_.volumes());

    const auto conferir = [this](RegistroDeclaracao& r) { return servicos_.nucleo->LeArquivoRecibo(r); };
    for (;;) {
        switch (core::GravarReciboConferido(registro_, texto, conferir)) {
            case core::ResultadoGravacaoRecibo::Gravado: return true;
            case core::ResultadoGravacaoRecibo::NaoAbriu: return false;
            case core::ResultadoGravacaoRecibo::Rejeitado: codigo = 6495; return false;
            case core::ResultadoGravacaoRecibo::FalhaEscrita:
                if (!Pergunta(texto::kErroEscritaRecibo.str(), Icon::Error)) return false;
                break;
        }
    }
}

void ControladorEnvio::LimparArquivosTrabalho() {
    if (registro_.diretorio[0] == '\0') return;
    const unsigned erro = core::RemoverArquivoTeste(registro_.diretorio, servicos_.volumes());
    // No further access to a drive whose diskette is gone.
    if (erro == 21 || erro == 1235) return;
    // Only this try's files, in the folder where the core made them: the
    // declaration's folder may hold other declarations' sealed files.
    std::error_code ec;
    fs::remove(pasta_trabalho_ / "DUMMY", ec);
    const fs::path selado = fs::path(registro_.nomeSelado).filename();
    if (!selado.empty()) fs::remove(pasta_trabalho_ / selado, ec);
}

}  // namespace qnd::client
