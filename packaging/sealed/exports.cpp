// The exports of the sealed-file library.
#include "packaging/sealed/tramelon.h"

#include "platform/text/crc32.hpp"
#include "packaging/sealed/engine.hpp"
#include "packaging/sealed/progress_dialog.hpp"
#include "platform/export.hpp"

using namespace qnd::sealed;

QND_EXPORT int IniciarGravacao(const char* target) {
    return qnd::guarded(int{kStartFailed}, [&] { return start_recording(target); });
}
QND_ALIAS(IniciarGravacao, INICIARGRAVACAO)

QND_EXPORT int GravarRegistro(const char* record) {
    return qnd::guarded(int{kBadRecord}, [&] { return write_record(record); });
}
QND_ALIAS(GravarRegistro, GRAVARREGISTRO)

QND_EXPORT int FinalizarGravacao(void) {
    return qnd::guarded(int{kCompressionFailed}, [] { return finish_recording(); });
}
QND_ALIAS(FinalizarGravacao, FINALIZARGRAVACAO)

QND_EXPORT int CancelarGravacao(void) {
    return qnd::guarded(int{kOk}, [] { return cancel_recording(); });
}
QND_ALIAS(CancelarGravacao, CANCELARGRAVACAO)

QND_EXPORT int BuscarCabecalho(const char* sealed_path, char* header_out) {
    // header_out must hold kRecordBuffer (4096) bytes.
    return qnd::guarded(int{kCannotOpen}, [&] { return read_header(sealed_path, header_out); });
}
QND_ALIAS(BuscarCabecalho, BUSCARCABECALHO)

QND_EXPORT int ValidarArquivo(void* owner, const char* sealed_path) {
    return qnd::guarded(int{kDecompressionFailed}, [&] {
        // A null path is answered with kCannotOpen (6008) before the shared engine is touched;
        // otherwise the path goes into engine(), since run() reads its paths from there and takes
        // no arguments.
        if (sealed_path == nullptr) return int{kCannotOpen};
        engine().source = sealed_path;
        // On the GUI thread the work runs on a worker and the dialog appears only after
        // progress_delay(); anywhere else it runs directly on this thread. Either way the cancel
        // state is reset to kRunning first.
        return run_with_progress(Operation::Validate, owner);
    });
}
QND_ALIAS(ValidarArquivo, VALIDARARQUIVO)

QND_EXPORT int DescompactarArquivo(void* owner, const char* sealed_path, const char* output_path) {
    return qnd::guarded(int{kDecompressionFailed}, [&] {
        if (sealed_path == nullptr) return int{kCannotOpen};
        // The destination is replaced only when decompression succeeds.
        if (output_path == nullptr) return int{kCannotCreate};
        engine().source = sealed_path;
        engine().destination = output_path;
        return run_with_progress(Operation::Decompress, owner);
    });
}
QND_ALIAS(DescompactarArquivo, DESCOMPACTARARQUIVO)

QND_EXPORT int CriarCalcularCRCArquivoSelado(void* owner, const char* source, const char* destination,
                                             char* crc_out) {
    return qnd::guarded(int{kCopyFailed}, [&] {
        if (source == nullptr) return int{kCannotOpen};
        if (destination == nullptr) return int{kCannotCreate};
        engine().source = source;
        engine().destination = destination;
        // crc_out may be null, and the copy then skips the CRC text; otherwise it gets the text
        // only after the copy has taken the destination's place. An empty source ends in
        // kCopyFailed (6016).
        engine().crc_out = crc_out;
        return run_with_progress(Operation::Copy, owner);
    });
}

QND_EXPORT unsigned Crc32(const void* data, unsigned length, unsigned* running) {
    // Each call folds into *running, so starting it at 0 and calling once per piece gives the CRC
    // of the whole.
    return qnd::crc32(data, length, running);
}
