/* The access-control login library the client loads by name when its
 * access-control dialog opens. SAConnect checks an agent's CPF and password
 * against the access-control server named by `servidor` and `endereco`;
 * the low 16 bits of its result, read as a signed 16-bit number, are
 * negative on failure (the failure code) and zero or positive on success.
 * SADisconn ends what SAConnect began; it takes SAConnect's result, whatever
 * it was, and the same work area. `area` is the caller's, 2,000 bytes. */
#ifndef QND_FERUSK32_H
#define QND_FERUSK32_H

#ifdef __cplusplus
extern "C" {
#endif

enum { FERUSK32_AREA_SIZE = 2000 };

int SAConnect(const char* cpf, const char* senha, const char* servidor, const char* endereco, void* area);
int SADisconn(int sessao, void* area);

#ifdef __cplusplus
}
#endif

#endif
