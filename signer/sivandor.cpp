// The certificate signer's one export, AD: it checks its arguments, runs the
// signing dialog and, when the user signs, hands the signer's identity back.
// Nothing is kept between calls.
#include "platform/export.hpp"
#include "platform/gui/application.hpp"
#include "platform/latin1.hpp"
#include "platform/paths.hpp"
#include "platform/text/fill.hpp"
#include "signer/dialogo_assinar.hpp"
#include "signer/resultado_ad.hpp"

#include <QApplication>
#include <QThread>

#include <sys/stat.h>

#include <string>

namespace {

constexpr int kAssinado = 0;
constexpr int kArquivoInexistente = 1;
constexpr int kParametrosInvalidos = 2;
constexpr int kCancelado = -1;
// Any other non-zero result is a failure to its caller.
constexpr int kFalhaInterna = 99;

constexpr auto kInexistente = qnd::latin1(u8"O arquivo %s a ser assinado não existe.");
constexpr auto kInvalidos =
    qnd::latin1(u8"Erro interno: os parâmetros para assinatura do arquivo declaração estão inválidos.");

// CAssinador: one per call; its error text goes with it.
class CAssinador {
public:
    int executar(void* owner, const char* arquivo, const char* filtro, const char* ni, int natureza, int* tipo,
                 char* assunto, char* identidade) {
        if (owner == nullptr || arquivo == nullptr || ni == nullptr) {
            erro_ = kInvalidos.str();
            return kParametrosInvalidos;
        }
        struct stat st {};
        if (::stat(arquivo, &st) != 0) {
            erro_ = qnd::fill_model(kInexistente.view(), {arquivo});
            return kArquivoInexistente;
        }
        // Without a window to show, the answer is the user's cancel, at once.
        if (!qnd::gui::ensure_application() ||
            QThread::currentThread() != QCoreApplication::instance()->thread()) {
            return kCancelado;
        }
        qnd::signer::CAssinarDlg dialogo(qnd::gui::owner_widget(owner), arquivo, natureza, ni,
                                         qnd::signer::ler_filtro_raiz(filtro), qnd::paths::certificate_store_dir());
        if (dialogo.exec() != QDialog::Accepted) {
            return dialogo.codigo_resultado() != 0 ? dialogo.codigo_resultado() : kCancelado;
        }
        qnd::signer::escrever_resultado(dialogo.identidade(), tipo, assunto, identidade);
        return kAssinado;
    }

private:
    std::string erro_;
};

}  // namespace

QND_EXPORT int AD(void* owner, const char* arquivo, const void* /*hora_servidor*/, const char* filtro, const char* ni,
                  int natureza, int* tipo, char* assunto, char* identidade) {
    return qnd::guarded(kFalhaInterna, [&] {
        CAssinador assinador;
        return assinador.executar(owner, arquivo, filtro, ni, natureza, tipo, assunto, identidade);
    });
}
