/* The compression library's C interface: one archive file holding one named
 * entry, one compression and one decompression session at a time per
 * process. Every function returns -1 on failure. */
#ifndef QND_PKWIN32_H
#define QND_PKWIN32_H

#ifdef __cplusplus
extern "C" {
#endif

/* Receives one decompressed byte (0-255). */
typedef void (*PkdByteCallback)(int byte);

int _init_pkc(const char* archivePath);
int _hdr_pkc(const char* entryName);
int _do_pkc(const void* data, unsigned length);
int _fls_pkc(void);
int _end_pkc(void);

int _init_pkd(const char* archivePath);
const char* _get_fn_pkd(void);
int _hdr_pkd(const char* entryName, int select);
int _do_pkd(PkdByteCallback callback);
int _fls_pkd(void);
int _end_pkd(void);

#ifdef __cplusplus
}
#endif

#endif
