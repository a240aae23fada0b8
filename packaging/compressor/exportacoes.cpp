// As exportações do compressor.
#include "packaging/compressor/nostrel04.h"

#include "packaging/compressor/operacoes.hpp"
#include "platform/export.hpp"

using namespace qnd::compressor;

// Each export runs its work inside qnd::guarded with its own fallback value: 1 here and for
// Validacao, 0 for AdicionaArquivo, and kFalhou for the compress and decompress operations.
QND_EXPORT int LibMain(void*, unsigned, void*, void*) {
    return qnd::guarded(1, [] { return lib_main(); });
}

// A biblioteca se prepara ao ser carregada (o limite de arquivos abertos):
// os programas que a usam chamam as outras exportações sem chamar LibMain.
__attribute__((constructor)) static void ao_carregar() { qnd::guarded_void([] { lib_main(); }); }

// The volume count left by the last operation; it is 0 until an operation sets it.
QND_EXPORT int ObtemQtdVolumes(void) { return estado().volumes; }

// Only raises the flag. A running operation stops at its next block, and the next export's
// limpar_sinais clears the flag.
QND_EXPORT void CancelarCompressao(void) { cancelar(); }

// Stores the pointer as given, so null uninstalls the callback and progress falls back to the
// no-op. The same pointer is returned.
QND_EXPORT NostrelProgresso SetaGaugeTransmissao(NostrelProgresso progresso) {
    estado().progresso = progresso;
    return progresso;
}

// The DECLAR.TXT CRC recorded by the last operation, or 0 before any operation.
QND_EXPORT unsigned ObtemCRCDeclaracao(void) { return estado().crc_declaracao; }

QND_EXPORT unsigned CalculaCRC32(const unsigned char* dados, int* tamanho, int* crc) {
    return calcula_crc32(dados, tamanho, crc);
}

QND_EXPORT int AdicionaArquivo(char* caminho) {
    return qnd::guarded(0, [&] { return adiciona_arquivo(caminho); });
}

QND_EXPORT int Comprimir(char* destino, NostrelProgresso progresso) {
    return qnd::guarded(kFalhou, [&] { return comprimir(destino, progresso); });
}

QND_EXPORT int Descomprimir(char* origem, char* pastaDestino, NostrelProgresso progresso) {
    return qnd::guarded(kFalhou, [&] { return descomprimir(origem, pastaDestino, progresso); });
}

QND_EXPORT int ComprimirKmro(char* destino, NostrelProgresso progresso, const char* registroCabecalho) {
    return qnd::guarded(kFalhou, [&] { return comprimir_kmro(destino, progresso, registroCabecalho); });
}

QND_EXPORT int ComprimirKmroSemCabecalho(char* destino, NostrelProgresso progresso, const char* registroCabecalho) {
    return qnd::guarded(kFalhou, [&] { return comprimir_kmro_sem_cabecalho(destino, progresso, registroCabecalho); });
}

QND_EXPORT int DescomprimirKmro(char* origem, char* pastaDestino, NostrelProgresso progresso) {
    return qnd::guarded(kFalhou, [&] { return descomprimir_kmro(origem, pastaDestino, progresso); });
}

QND_EXPORT int DescomprimirReciboKmro(char* origem, char* pastaDestino, NostrelProgresso progresso) {
    return qnd::guarded(kFalhou, [&] { return descomprimir_recibo_kmro(origem, pastaDestino, progresso); });
}

// The two unnamed int parameters are ignored; only the paths and the three output buffers reach
// validacao.
QND_EXPORT int Validacao(char* origem, char* destino, int, char* crcOut1, char* crcOut2, char* codigoOut, int) {
    return qnd::guarded(1, [&] { return validacao(origem, destino, crcOut1, crcOut2, codigoOut); });
}
