/* The sealed-file library: recording for declaration-producing programs,
 * header reading, validation, decompression and copy with CRC for the core.
 * Every function returns 0 or a result code 6001-6016; `owner` is the owner
 * window (a QWidget*) or null. The upper-case names reach the same functions
 * (all but CriarCalcularCRCArquivoSelado and Crc32). */
#ifndef QND_TRAMELON_H
#define QND_TRAMELON_H

#ifdef __cplusplus
extern "C" {
#endif

int IniciarGravacao(const char* target);
int GravarRegistro(const char* record);
int FinalizarGravacao(void);
int CancelarGravacao(void);
/* header_out must hold 4,096 bytes. */
int BuscarCabecalho(const char* sealed_path, char* header_out);

int ValidarArquivo(void* owner, const char* sealed_path);
int DescompactarArquivo(void* owner, const char* sealed_path, const char* output_path);
/* crc_out receives ten digits and a terminator. */
int CriarCalcularCRCArquivoSelado(void* owner, const char* source, const char* destination, char* crc_out);

unsigned Crc32(const void* data, unsigned length, unsigned* running);

#ifdef __cplusplus
}
#endif

#endif
