/* The multi-volume compressor of the KMRO declaration family, for the
 * declaration programs that pack a list of files onto diskettes or into a
 * folder, unpack such a set, pack and unpack a KMRO declaration with its
 * receipt file, and check a packed declaration.
 *
 * Paths are absolute ("/data/X.DEC") or begin with a drive label of the
 * volume table ("A:\X.DEC", "A:/X.DEC"), which names that volume's root; a
 * '\' reads as '/'. The packing and unpacking functions return 1 done, 0
 * failed (a message was shown), 2 cancelled. Exported by plain name. */
#ifndef QND_NOSTREL04_H
#define QND_NOSTREL04_H

#ifdef __cplusplus
extern "C" {
#endif

/* Receives the percentage done, 0 to 100. */
typedef void (*NostrelProgresso)(int percentual);

int LibMain(void* modulo, unsigned motivo, void* reservado1, void* reservado2);
int ObtemQtdVolumes(void);
void CancelarCompressao(void);
NostrelProgresso SetaGaugeTransmissao(NostrelProgresso progresso);
unsigned ObtemCRCDeclaracao(void);
/* The CRC-32 table step over *length bytes from *crc, with no start value
 * and no final inversion (the callers apply them); *crc is not changed. */
unsigned CalculaCRC32(const unsigned char* dados, int* tamanho, int* crc);
/* 1 when the path is valid and its file name fits the 32 characters of a
 * member name; the path is added to the list as given. */
int AdicionaArquivo(char* caminho);
int Comprimir(char* destino, NostrelProgresso progresso);
int Descomprimir(char* origem, char* pasta_destino, NostrelProgresso progresso);
/* The list holds the receipt file RECIBO.INI and the declaration. With a
 * header record (376 bytes), the record goes in front of the declaration.
 * With several volumes, destino receives the name of volume 1 when it is
 * not longer than the text given. */
int ComprimirKmro(char* destino, NostrelProgresso progresso, const char* registro_cabecalho);
/* The declaration packed is the 376-byte record followed by the second
 * file of the list. */
int ComprimirKmroSemCabecalho(char* destino, NostrelProgresso progresso, const char* registro_cabecalho);
int DescomprimirKmro(char* origem, char* pasta_destino, NostrelProgresso progresso);
int DescomprimirReciboKmro(char* origem, char* pasta_destino, NostrelProgresso progresso);
/* Unpacks and checks a KMRO set, leaving its declaration as `destino`:
 * 0 checked, 1 not checked, 8 cancelled. crc_out1 and crc_out2 (11 bytes
 * each) receive the declaration's CRC text; codigo_out "0", "1" or "5016". */
int Validacao(char* origem, char* destino, int ignorado1, char* crc_out1, char* crc_out2, char* codigo_out,
              int ignorado2);

#ifdef __cplusplus
}
#endif

#endif
