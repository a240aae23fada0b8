/*
 * Builds and inspects sealed files for the tests. Each record is a body followed by the ten-digit
 * text of its zlib CRC. declaration makes a repeatable header and records from a seed, and seal
 * writes them through the recording exports in the order those exports need: start, every record,
 * then finish. content_of and running_crc_of work out, on their own, what a correct sealed file
 * must hold, so the tests can compare against it.
 */
#include "packaging/sealed/tests/sealed_fixture.hpp"

#include "packaging/sealed/tramelon.h"
#include "platform/testing/scratch.hpp"

#include <zlib.h>

#include <cstdio>
#include <fstream>

namespace qnd::sealed::testing {

std::string crc_digits(const std::string& text) {
    const auto crc = ::crc32(0L, reinterpret_cast<const Bytef*>(text.data()), static_cast<uInt>(text.size()));
    char digits[16];
    // The zero padding makes the text exactly ten digits, the width write_record compares. A CRC
    // of 3421780262 stays as it is, and a CRC of 5 becomes "0000000005". Sixteen bytes hold the
    // widest 32-bit value plus its terminator.
    std::snprintf(digits, sizeof digits, "%010lu", static_cast<unsigned long>(crc));
    return digits;
}

std::string with_crc(const std::string& body) { return body + crc_digits(body); }

std::string header_body(std::size_t length, char fill) {
    std::string h = "IRPF2024SEALED";
    // resize pads with `fill` or truncates. header_body(160) keeps the 14-character prefix and
    // adds 146 fill characters, while a length under 14 cuts the prefix.
    h.resize(length, fill);
    return h;
}

std::vector<std::string> declaration(std::size_t count, std::uint32_t seed) {
    std::vector<std::string> records = {with_crc(header_body(160))};
    // Mixing in the seed makes different seeds give different records. The same seed gives the
    // same records, and so the same file, on every run.
    std::uint32_t x = seed * 2654435761u + 1;
    for (std::size_t k = 0; k < count; ++k) {
        x = x * 1103515245u + 12345u;
        std::string body = "R" + std::to_string(k) + " CONTRIBUINTE " + std::to_string(x % 100000) + " ";
        // x % 300 is 0 to 299, so every body is 20 to 319 characters, which is under the recording
        // buffer. A longer prefix is cut to the new size.
        body.resize(20 + x % 300, static_cast<char>('A' + (x >> 8) % 26));
        records.push_back(with_crc(body));
    }
    return records;
}

int seal(const fs::path& target, const std::vector<std::string>& records) {
    // It stops at the first failure without cancelling. The failed call has already abandoned the
    // recording, so the target is untouched.
    if (const int r = IniciarGravacao(target.c_str()); r != 0) return r;
    for (const auto& rec : records)
        if (const int r = GravarRegistro(rec.c_str()); r != 0) return r;
    return FinalizarGravacao();
}

std::string content_of(const std::vector<std::string>& records) {
    std::string out;
    // Dropping the last ten characters removes the CRC text. CR LF is then added, as write_record
    // does before compressing.
    for (const auto& rec : records) out += rec.substr(0, rec.size() - 10) + "\r\n";
    return out;
}

std::uint32_t running_crc_of(const std::vector<std::string>& records) {
    // The running CRC covers whole records, CRC text included, like write_record's crc32 over
    // `length`.
    uLong crc = ::crc32(0L, Z_NULL, 0);
    for (const auto& rec : records)
        crc = ::crc32(crc, reinterpret_cast<const Bytef*>(rec.data()), static_cast<uInt>(rec.size()));
    return static_cast<std::uint32_t>(crc);
}

std::string read_file(const fs::path& p) {
    std::string bytes;
    std::FILE* f = std::fopen(p.c_str(), "rb");
    if (f == nullptr) return bytes;
    char chunk[65536];
    // A missing file and an empty file both give an empty string.
    for (std::size_t n; (n = std::fread(chunk, 1, sizeof chunk, f)) > 0;) bytes.append(chunk, n);
    std::fclose(f);
    return bytes;
}

void write_file(const fs::path& p, const std::string& bytes) {
    // The temporary stream closes at the end of the statement, and any write failure is ignored.
    std::ofstream(p, std::ios::binary | std::ios::trunc).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

fs::path scratch_folder(const std::string& name) { return qnd::testing::scratch_folder(name); }

}  // namespace qnd::sealed::testing
