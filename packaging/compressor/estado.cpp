/*
 * Holds the compressor's single per-process state and the helpers built on it. estado() returns a
 * function-local static Estado. Exports clear the cancel and error flags at their start, and the
 * callbacks poll them through interrompido(). Progress goes through an installed callback or, when
 * none is installed, a no-op. Every prompt is a system-modal box built by one helper.
 * mostrar_erro_arquivo turns an errno into a message through a cause table, and grave causes also
 * set both flags.
 */
#include "packaging/compressor/estado.hpp"

#include "packaging/compressor/textos.hpp"
#include "platform/errors.hpp"
#include "platform/text/fill.hpp"

#include <QCoreApplication>
#include <QThread>

namespace qnd::compressor {

namespace {

// The fallback progress callback, so that avisar_progresso never calls through a null pointer.
void nada(int) {}

Prompt aviso(const std::string& texto, Buttons botoes, Icon icone) {
    Prompt p;
    // The caption follows the icon: only Icon::Error gets the error title, and every other icon
    // gets the information title.
    p.caption = icone == Icon::Error ? textos::kTituloErro.str() : textos::kTituloInformacao.str();
    p.text = texto;
    p.icon = icone;
    p.buttons = botoes;
    p.system_modal = true;
    return p;
}

}  // namespace

// Built on first call and then shared by every export in the process.
Estado& estado() {
    static Estado e;
    return e;
}

void limpar_sinais() {
    estado().cancelado = false;
    estado().erro = false;
}

bool interrompido() { return estado().cancelado || estado().erro; }
void cancelar() { estado().cancelado = true; }
void marcar_erro() { estado().erro = true; }

void instalar_progresso(Progresso p) {
    // A null p keeps the callback already installed, whereas SetaGaugeTransmissao stores null as
    // given.
    if (p != nullptr) estado().progresso = p;
}

void avisar_progresso(int percentual) {
    const Progresso p = estado().progresso != nullptr ? estado().progresso : &nada;
    // Only the upper end is clamped: 150 is reported as 100, while a negative value passes
    // unchanged.
    p(percentual > 100 ? 100 : percentual);
}

void bombear_mensagens() {
    const QCoreApplication* app = QCoreApplication::instance();
    // Events are pumped only when an application exists and the caller runs on its thread;
    // otherwise the call does nothing.
    if (app != nullptr && QThread::currentThread() == app->thread()) QCoreApplication::processEvents();
}

void mostrar_erro(const std::string& texto) { ask(aviso(texto, Buttons::Ok, Icon::Error)); }

int perguntar(const std::string& texto, Buttons botoes, Icon icone) { return ask(aviso(texto, botoes, icone)); }

bool confirmar(const std::string& texto, Icon icone) {
    // Any answer other than IDOK, including closing the box, counts as Cancel.
    if (perguntar(texto, Buttons::OkCancel, icone) == IDOK) return true;
    cancelar();
    return false;
}

std::string trocar(std::string modelo, std::string_view marca, std::string_view valor) {
    const std::size_t em = modelo.find(marca);
    // Only the first occurrence is replaced, and a model without the mark comes back unchanged.
    // For example, trocar on "Disco %c: cheio" with "%c:" and "A:" gives "Disco A: cheio".
    if (em != std::string::npos) modelo.replace(em, marca.size(), valor);
    return modelo;
}

void mostrar_erro_arquivo(int erro_sistema, const std::string& caminho) {
    struct Causa {
        FileCause causa;
        std::string_view texto;
        bool grave;
    };
    // Not-found, remove-current-directory and end-of-file are shown without stopping the
    // operation. Sharing and lock violations share one text.
    static const Causa causas[] = {
        {FileCause::FileNotFound, textos::kNaoLocalizado, false},
        {FileCause::BadPath, textos::kDiretorioInvalido, true},
        {FileCause::TooManyOpenFiles, textos::kExcessoAbertos, true},
        {FileCause::AccessDenied, textos::kAcessoNegado, true},
        {FileCause::RemoveCurrentDir, textos::kNaoRemovivel, false},
        {FileCause::DirectoryFull, textos::kImpossivelCriarDiretorio, true},
        {FileCause::HardIO, textos::kErroHardware, true},
        {FileCause::SharingViolation, textos::kJaAberto, true},
        {FileCause::LockViolation, textos::kJaAberto, true},
        {FileCause::DiskFull, textos::kDiscoCheio, true},
        {FileCause::EndOfFile, textos::kFimDeArquivo, false},
        {FileCause::Generic, textos::kErroAcesso, true},
        {FileCause::InvalidFile, textos::kErroAcesso, true},
        {FileCause::BadSeek, textos::kErroAcesso, true},
    };
    const FileCause causa = file_cause_from_errno(erro_sistema);
    // A cause that is not in the table shows nothing and sets no flag.
    for (const Causa& c : causas) {
        if (c.causa != causa) continue;
        if (c.grave) {
            cancelar();
            marcar_erro();
        }
        mostrar_erro(fill_model(c.texto, {caminho}));
        return;
    }
}

}  // namespace qnd::compressor
