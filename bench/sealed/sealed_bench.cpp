// The sealed-file readers against StormLib's explode of the same stream:
// ValidarArquivo against explode + zlib crc32 of the decompressed bytes, and
// DescompactarArquivo against explode + crc32 + writing them to a file, on
// sealed files of 1 KiB, 100 KiB and 10 MiB of three kinds: fixed-width
// records (numbers with leading zeros, names, blanks, as declarations hold;
// about a quarter after compression), the tests' records (a short text and
// a long run of one letter: long copies) and letters and digits at random
// (literals: no smaller compressed). A floor row times the compression
// interface alone, every byte handed to an empty callback, against the same
// anchor: the best any reader on that interface can do. The files live
// in /dev/shm when it exists: the decompressed file replaces its target
// through a flushed temporary, and a disk's flush would time the disk.
#include <unistd.h>
#include <zlib.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "bench/timer/pair_timer.hpp"
#include "outside/pkwin32/pkwin32.h"
#include "packaging/sealed/tramelon.h"
#include "platform/text/crc32.hpp"

extern "C" unsigned int explode(unsigned int (*read_buf)(char* buf, unsigned int* size, void* param),
                                void (*write_buf)(char* buf, unsigned int* size, void* param), char* work_buf,
                                void* param);

namespace b = qnd::bench;
namespace fs = std::filesystem;

namespace {

std::string with_crc(std::string body) {
    return body + qnd::crc_text(qnd::crc32_of(body.data(), body.size()));
}

// One fixed-width record of a declaration: type, sequence number, a
// taxpayer number, a name, amounts in cents with leading zeros, a date and
// flags, padded with blanks to the width of its type.
std::string record(std::mt19937& rng, std::size_t sequence) {
    static const char* const kNames[] = {"MARIA", "JOSE", "ANTONIO", "FRANCISCA", "SILVA", "SANTOS", "OLIVEIRA",
                                         "SOUZA", "LIMA", "PEREIRA", "COSTA", "RODRIGUES", "ALMEIDA", "DE", "DA"};
    static const std::pair<const char*, std::size_t> kTypes[] = {{"R01", 180}, {"R02", 96}, {"R03", 240}, {"R16", 130}};
    const auto& type = kTypes[rng() % 4];
    char number[32];
    std::string r = type.first;
    std::snprintf(number, sizeof number, "%08zu%011u", sequence, static_cast<unsigned>(rng() % 100000000000ull));
    r += number;
    std::string name;
    for (int k = 0; k < 3; ++k) name += std::string(kNames[rng() % 15]) + " ";
    name.resize(50, ' ');
    r += name;
    for (int k = 0; k < 4; ++k) {
        std::snprintf(number, sizeof number, "%013llu", static_cast<unsigned long long>(rng() % 5000000));
        r += number;
    }
    r += "20240315";
    r += rng() % 2 ? "S" : "N";
    r.resize(type.second, ' ');
    return r;
}

// The bodies of the three kinds of sealed file measured.
enum class Kind { Records, Runs, Noise };
const char* kind_name(Kind k) { return k == Kind::Records ? "records" : k == Kind::Runs ? "runs" : "noise"; }

std::string body(Kind kind, std::mt19937& rng, std::size_t sequence) {
    if (kind == Kind::Records) return record(rng, sequence);
    if (kind == Kind::Runs) {  // a short text, then one letter repeated (the tests' declarations)
        const unsigned x = static_cast<unsigned>(rng());
        std::string b = "R" + std::to_string(sequence) + " CONTRIBUINTE " + std::to_string(x % 100000) + " ";
        b.resize(20 + x % 300, static_cast<char>('A' + (x >> 8) % 26));
        return b;
    }
    std::string b(60 + rng() % 240, ' ');  // letters and digits at random: literals, few copies
    for (auto& c : b) c = static_cast<char>('0' + rng() % 43);
    return b;
}

// A declaration of about `size` bytes of records, sealed at `path`.
bool seal(const std::string& path, Kind kind, std::size_t size) {
    std::mt19937 rng(static_cast<unsigned>(size));
    if (IniciarGravacao(path.c_str()) != 0) return false;
    std::string header = "IRPF2024SEALED";
    header.resize(160, 'H');
    if (GravarRegistro(with_crc(header).c_str()) != 0) return false;
    std::size_t content = 162;
    for (std::size_t sequence = 1; content < size; ++sequence) {
        const std::string b = body(kind, rng, sequence);
        if (GravarRegistro(with_crc(b).c_str()) != 0) return false;
        content += b.size() + 2;
    }
    return FinalizarGravacao() == 0;
}

// StormLib's side: the stream read from the sealed file where the
// compression library's archive header says it lies.
struct Anchor {
    std::FILE* in = nullptr;
    std::uint64_t left = 0;
    uLong crc = 0;
    std::FILE* out = nullptr;
};

unsigned anchor_read(char* buf, unsigned* size, void* param) {
    auto* a = static_cast<Anchor*>(param);
    const std::size_t want = a->left < *size ? static_cast<std::size_t>(a->left) : *size;
    const std::size_t got = std::fread(buf, 1, want, a->in);
    a->left -= got;
    return static_cast<unsigned>(got);
}

void anchor_write(char* buf, unsigned* size, void* param) {
    auto* a = static_cast<Anchor*>(param);
    a->crc = ::crc32(a->crc, reinterpret_cast<const Bytef*>(buf), *size);
    if (a->out != nullptr) std::fwrite(buf, 1, *size, a->out);
}

std::uint32_t storm(const std::string& sealed, const char* output) {
    static std::vector<char> work(64 * 1024);
    Anchor a;
    a.in = std::fopen(sealed.c_str(), "rb");
    unsigned char head[64];
    if (std::fread(head, 1, 64, a.in) != 64) return 0;
    std::uint32_t name = 0;
    std::uint64_t compressed = 0;
    for (int k = 3; k >= 0; --k) name = (name << 8) | head[16 + k];
    for (int k = 7; k >= 0; --k) compressed = (compressed << 8) | head[24 + k];
    std::fseek(a.in, static_cast<long>(64 + name), SEEK_SET);
    a.left = compressed;
    if (output != nullptr) a.out = std::fopen(output, "wb");
    ::explode(anchor_read, anchor_write, work.data(), &a);
    if (a.out != nullptr) std::fclose(a.out);
    std::fclose(a.in);
    return static_cast<std::uint32_t>(a.crc);
}

// What the compression interface alone costs: the stand-in decodes the
// stream and hands every byte to a callback that does nothing. No reader
// built on its one-byte callback can be faster than this row.
extern "C" void qnd_bench_empty_byte(int);

int deliver_only(const std::string& sealed) {
    if (_init_pkd(sealed.c_str()) == -1) return 1;
    const char* name = _get_fn_pkd();
    const int r = name != nullptr && _hdr_pkd(name, 1) != -1 && _do_pkd(qnd_bench_empty_byte) != -1 && _fls_pkd() != -1 ? 0 : 1;
    return _end_pkd() == -1 ? 1 : r;
}

}  // namespace

int main() {
    const fs::path base = fs::exists("/dev/shm") ? fs::path("/dev/shm") : fs::temp_directory_path();
    const fs::path folder = base / ("sealed-bench-" + std::to_string(getpid()));
    fs::create_directories(folder);
    const std::string sealed = (folder / "BENCH.SEL").string();
    const std::string ours_out = (folder / "OURS.TXT").string(), storm_out = (folder / "STORM.TXT").string();
    int failures = 0;

    b::print_conditions();
    std::printf("files in %s\n", folder.c_str());
    b::print_header("Tramelon", "StormLib explode + zlib crc32 (+ write)");
    for (Kind kind : {Kind::Records, Kind::Runs, Kind::Noise}) {
        for (std::size_t size : b::kStandardSizes) {
            if (!seal(sealed, kind, size)) {
                std::printf("sealing failed\n");
                return 1;
            }
            const std::string label = std::string(kind_name(kind)) + " " + b::size_label(size);
            const auto v = b::compare([&] { failures += ValidarArquivo(nullptr, sealed.c_str()) != 0; },
                                      [&] { b::keep(storm(sealed, nullptr)); });
            b::print_row("ValidarArquivo " + label, v, size);
            const auto floor = b::compare([&] { failures += deliver_only(sealed); }, [&] { b::keep(storm(sealed, nullptr)); });
            b::print_row("(floor: _do_pkd, empty callback) " + label, floor, size);
            const auto d = b::compare(
                [&] { failures += DescompactarArquivo(nullptr, sealed.c_str(), ours_out.c_str()) != 0; },
                [&] { b::keep(storm(sealed, storm_out.c_str())); });
            b::print_row("DescompactarArquivo " + label, d, size);
            std::FILE* f = std::fopen(ours_out.c_str(), "rb");
            std::vector<char> got(static_cast<std::size_t>(fs::file_size(ours_out)));
            const std::size_t n = std::fread(got.data(), 1, got.size(), f);
            std::fclose(f);
            if (n != got.size() || qnd::crc32_of(got.data(), got.size()) != storm(sealed, nullptr)) ++failures;
        }
        std::printf("%-30s compressed / content: %.3f\n", "",
                    static_cast<double>(fs::file_size(sealed)) / static_cast<double>(fs::file_size(ours_out)));
    }
    fs::remove_all(folder);
    if (failures != 0) std::printf("FAILURES: %d\n", failures);
    return failures != 0 ? 1 : 0;
}
