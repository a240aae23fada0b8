/* The outside validator library of most declaration types, in the
 * 10-argument form: checks the declaration file and writes the validated
 * copy (accepted) or the error report (rejected). Result 0 accepted, 1
 * rejected, 2 when the files cannot be read or written. */
#ifndef QND_VELTRA32_H
#define QND_VELTRA32_H

#ifdef __cplusplus
extern "C" {
#endif

/* numeroControle receives the 10 characters at colunaControle of the
 * header line (when colunaControle is positive); areaA is not used. */
int VLValida(const char* caminho_declaracao, const char* arquivo_trabalho, const char* relatorio_erros,
             char* numero_controle, char* area_a, int coluna_controle, int tipo_declaracao,
             const char* marca_cabecalho, const char* t9, const char* r9);

#ifdef __cplusplus
}
#endif

#endif
