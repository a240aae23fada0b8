/* The outside validator library of the KMRO declarations (type 1880), in
 * the 7-argument form: the declaration is a packed KMRO set, checked and
 * unpacked by the multi-volume compressor, and its declaration becomes the
 * work file. Result 0 accepted; otherwise areaRetorno begins with "1" (not
 * checked) or "5016" (cancelled by the user). */
#ifndef QND_ZEZUZOV08_H
#define QND_ZEZUZOV08_H

#ifdef __cplusplus
extern "C" {
#endif

/* numeroControle (11 bytes) and areaA (16 bytes) receive the declaration's
 * CRC text; relatorioErros and modoChamada are not used. */
int Validacao(const char* caminho_declaracao, const char* arquivo_trabalho, const char* relatorio_erros,
              char* numero_controle, char* area_a, char* area_retorno, int modo_chamada);

#ifdef __cplusplus
}
#endif

#endif
