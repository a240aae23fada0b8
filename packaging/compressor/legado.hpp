#pragma once
// The reader of the sets of earlier generations of the compressor, and of
// KMRO sets whose header record is of the 1998/1999 or 2000 form: 27-byte
// volume headers and 47-byte file entries, each volume's piece of a member
// imploded on its own, the data optionally XORed with the four key bytes of
// the volume header. The library never writes such sets.
//
// Exported as C++ functions of namespace LEGADO (their names in the symbol
// table are the C++ ones). Paths as for the rest of the library: absolute,
// or beginning with a drive label of the volume table ("A:\OLD.DAT").
//
// DescomprimirLegado returns 0 done, 3 error (a bad source included), 105
// cancelled by the user.
#define QND_LEGADO_EXPORT __attribute__((visibility("default")))

namespace LEGADO {

// The CRC-32 of a whole file; 0, after a message, when it cannot be opened.
QND_LEGADO_EXPORT unsigned long CalculaCRC(char* caminho);
// Kept in the reader's state; reading does not consult it.
QND_LEGADO_EXPORT void RequerDiscoVazio(int exige_vazio);
// Stores the integer part of `valor` as the reader's CRC value.
QND_LEGADO_EXPORT void SetaCRC(double valor);
// 1 when the file's first 27 bytes, read as a volume header, have a clear
// continuation byte and volume number 1; else 0 (also for a file that
// cannot be read).
QND_LEGADO_EXPORT int EhMultiVolume(char* caminho);
// Unpacks the set whose volume 1 is `origem` into the folder `destino` (the
// current folder when empty); `com_chave` applies the volume headers' key.
QND_LEGADO_EXPORT int DescomprimirLegado(char* origem, char* destino, int com_chave);
// 1 keeps the folders of the member names (which may only descend); 0, the
// default, writes every member into the destination folder itself.
QND_LEGADO_EXPORT void PreservaDiretorio(int preserva);

}  // namespace LEGADO
