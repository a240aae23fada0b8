#pragma once
// Sealing: the validated copy of a declaration compressed into one archive
// entry through the compression library, with the CRC texts of what went in
// and of the archive that came out.
#include <cstdint>
#include <filesystem>
#include <optional>

namespace qnd::core {

// 0, or 400 (no path), 401 (input unreadable), 403-406 (a compression step
// failed; 402 a block refused), 407 (archive unreadable). The CRC texts ("%010lu", 11 bytes) are
// cleared first and written only on success; every failure also goes to
// *erro when given.
int CompactarArquivoComCrc(const char* entrada, const char* saida, char* crc_entrada, char* crc_saida, int* erro);

// The uncompressed length the archive header records (bytes 48-51, little
// endian), or nothing when the file is shorter or unreadable.
std::optional<std::uint32_t> tamanho_registrado(const std::filesystem::path& arquivo);

}  // namespace qnd::core
