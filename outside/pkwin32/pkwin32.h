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

/* Receives the next decompressed bytes, in order, with the context given
 * to qnd_do_pkd_blocks. */
typedef void (*PkdBlockCallback)(const unsigned char* bytes, unsigned length, void* context);

int _init_pkc(const char* archive_path);
int _hdr_pkc(const char* entry_name);
int _do_pkc(const void* data, unsigned length);
int _fls_pkc(void);
int _end_pkc(void);

int _init_pkd(const char* archive_path);
const char* _get_fn_pkd(void);
int _hdr_pkd(const char* entry_name, int select);
int _do_pkd(PkdByteCallback callback);
int _fls_pkd(void);
int _end_pkd(void);

/* Ours, beside the vendor's interface: _do_pkd handing the decompressed
 * bytes over a block at a time instead of one call per byte, with the same
 * session rules and results (_end_pkd from inside the callback stops it;
 * no block follows). The sealed-file library looks it up by this name in
 * the library it was loaded with and falls back to _do_pkd where it is
 * missing, so a compression library with only the vendor's interface still
 * serves. */
#define QND_PKD_BLOCKS_NAME "qnd_do_pkd_blocks"
typedef int (*PkdBlocksFunction)(PkdBlockCallback callback, void* context);
int qnd_do_pkd_blocks(PkdBlockCallback callback, void* context);

#ifdef __cplusplus
}
#endif

#endif
