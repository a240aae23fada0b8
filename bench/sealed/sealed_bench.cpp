// The sealed-file readers against StormLib's explode of the same stream,
// on sealed files of 1 KiB, 100 KiB and 10 MiB of three kinds: fixed-width
// records (numbers with leading zeros, names, blanks, as declarations hold;
// about a quarter after compression), the tests' records (a short text and
// a long run of one letter: long copies) and letters and digits at random
// (literals: no smaller compressed). Anchors, each named in the output:
//   [A] explode + zlib's crc32 of the decompressed bytes (and writing them,
//       against DescompactarArquivo): less than a reader does;
//   [B] explode + the same record checks with zlib, against ValidarArquivo:
//       per record its CRC (each byte's CRC taken once) and ten-digit text,
//       and the running CRC fed with the record (by combining, with zlib's
//       operator for each record length made once) and the text, compared
//       at the end with the one the header carries (read from the trailer).
// A floor row times the vendor's byte interface alone (_do_pkd into an
// empty callback) against [A]: the most a reader on that interface could
// do; the readers take blocks from the compression library instead, where
// it offers them. Every row is measured twice: without a display (no Qt
// platform, no progress dialog: a command-line caller), then with one
// (QT_QPA_PLATFORM=offscreen, as on a desktop: the readers run under their
// progress dialog); that pass adds [T]: the same export called on a thread
// of its own, where no dialog can be had, so that the row shows what the
// dialog itself costs beside the worker thread every dialog run has (a
// second thread runs slower than the first on a machine whose processors
// idle apart). Before a file is timed both sides must agree: both
// accept it, and what DescompactarArquivo writes is what StormLib gives.
// The files live in /dev/shm when it exists: the decompressed file replaces
// its target through a flushed temporary, and a disk's flush would time
// the disk.
#include <unistd.h>
#include <zlib.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <optional>
#include <random>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "bench/run/command_line.hpp"
#include "bench/run/scratch.hpp"
#include "bench/timer/pair_timer.hpp"
#include "outside/pkwin32/pkwin32.h"
#include "packaging/codec/tests/samples.hpp"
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

// The bodies of the three kinds of sealed file measured.
enum class Kind { Records, Runs, Noise };
const char* kind_name(Kind k) { return k == Kind::Records ? "records" : k == Kind::Runs ? "runs" : "noise"; }

std::string body(Kind kind, std::mt19937& rng, std::size_t sequence) {
    if (kind == Kind::Records) return qnd::codec::testing::fixed_width_record(rng, sequence);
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

// [B]: the record checks of a validation over StormLib's output. A LF after
// a CR ends a record; the record's CRC (zlib's crc32, across the explode's
// blocks), its ten-digit text, and the running CRC fed with the record (by
// combining: the record's bytes are read once) and the text.
struct Checks {
    uLong record_crc = 0;
    std::size_t record_length = 0;
    uLong running = 0;
    bool held_cr = false;  // the last block ended in a CR
    // zlib's combining operator for each record length met, made once.
    std::vector<uLong> shift_by_length;
};

void ten_digits(uLong value, char* text) {
    for (int k = 9; k >= 0; --k) {
        text[k] = static_cast<char>('0' + value % 10);
        value /= 10;
    }
}

void check_record_bytes(Checks& c, const unsigned char* p, std::size_t n) {
    c.record_crc = ::crc32(c.record_crc, p, static_cast<uInt>(n));
    c.record_length += n;
}

void end_record(Checks& c) {
    const std::size_t n = c.record_length;
    if (n >= c.shift_by_length.size()) c.shift_by_length.resize(n + 256, 0);
    uLong& shift = c.shift_by_length[n];
    if (shift == 0) shift = ::crc32_combine_gen(static_cast<z_off_t>(n));
    char text[10];
    ten_digits(c.record_crc, text);
    c.running = ::crc32(::crc32_combine_op(c.running, c.record_crc, shift), reinterpret_cast<const Bytef*>(text), 10);
    c.record_crc = 0;
    c.record_length = 0;
}

void check_records(Checks& c, const unsigned char* p, std::size_t n) {
    const unsigned char* const end = p + n;
    if (c.held_cr) {
        c.held_cr = false;
        if (p < end && *p == '\n') {
            end_record(c);
            ++p;
        } else {
            check_record_bytes(c, reinterpret_cast<const unsigned char*>("\r"), 1);
        }
    }
    const unsigned char* from = p;
    for (;;) {
        const auto* lf = static_cast<const unsigned char*>(std::memchr(p, '\n', static_cast<std::size_t>(end - p)));
        if (lf == nullptr) break;
        if (lf > from && lf[-1] == '\r') {
            check_record_bytes(c, from, static_cast<std::size_t>(lf - 1 - from));
            end_record(c);
            from = lf + 1;
        }
        p = lf + 1;
    }
    if (from < end && end[-1] == '\r') {
        check_record_bytes(c, from, static_cast<std::size_t>(end - 1 - from));
        c.held_cr = true;
    } else if (from < end) {
        check_record_bytes(c, from, static_cast<std::size_t>(end - from));
    }
}

// StormLib's side: the stream read from the sealed file where the
// compression library's archive header says it lies, and what is done with
// the bytes it gives: [A] their crc32 (and writing them), or [B] the checks.
struct Anchor {
    std::FILE* in = nullptr;
    std::uint64_t left = 0;
    uLong crc = 0;
    std::FILE* out = nullptr;
    Checks* checks = nullptr;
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
    if (a->checks != nullptr) {
        check_records(*a->checks, reinterpret_cast<const unsigned char*>(buf), *size);
        return;
    }
    a->crc = ::crc32(a->crc, reinterpret_cast<const Bytef*>(buf), *size);
    if (a->out != nullptr) std::fwrite(buf, 1, *size, a->out);
}

// StormLib's explode of the sealed file's stream into `a` (its output and
// checks already set); false when the archive's header cannot be read.
bool storm_explode(const std::string& sealed, Anchor& a) {
    static std::vector<char> work(64 * 1024);
    a.in = std::fopen(sealed.c_str(), "rb");
    unsigned char head[64];
    if (a.in == nullptr || std::fread(head, 1, 64, a.in) != 64) return false;
    std::uint32_t name = 0;
    std::uint64_t compressed = 0;
    for (int k = 3; k >= 0; --k) name = (name << 8) | head[16 + k];
    for (int k = 7; k >= 0; --k) compressed = (compressed << 8) | head[24 + k];
    std::fseek(a.in, static_cast<long>(64 + name), SEEK_SET);
    a.left = compressed;
    ::explode(anchor_read, anchor_write, work.data(), &a);
    std::fclose(a.in);
    return true;
}

// [A]: the stream's crc32, and the bytes written to `output` when given.
std::uint32_t storm(const std::string& sealed, const char* output) {
    Anchor a;
    if (output != nullptr) a.out = std::fopen(output, "wb");
    const bool read = storm_explode(sealed, a);
    if (a.out != nullptr) std::fclose(a.out);
    return read ? static_cast<std::uint32_t>(a.crc) : 0;
}

// The header text of the trailer (what BuscarCabecalho reads), or empty.
std::string trailer_header(const std::string& sealed) {
    std::FILE* f = std::fopen(sealed.c_str(), "rb");
    if (f == nullptr) return {};
    std::string header;
    unsigned char length[4];
    if (std::fseek(f, -12, SEEK_END) == 0 && std::fread(length, 1, 4, f) == 4) {
        const std::uint32_t k = length[0] | (length[1] << 8) | (length[2] << 16) | (std::uint32_t{length[3]} << 24);
        if (k >= 10 && k <= 4096 && std::fseek(f, -static_cast<long>(k) - 12, SEEK_END) == 0) {
            header.resize(k);
            if (std::fread(header.data(), 1, k, f) != k) header.clear();
        }
    }
    std::fclose(f);
    return header;
}

// [B]: 0 when the running CRC of the records matches the header's.
int storm_checks(const std::string& sealed) {
    const std::string header = trailer_header(sealed);
    static Checks checks;  // keeps its operators from one file to the next, as a reader that checks many would
    checks.record_crc = 0;
    checks.record_length = 0;
    checks.running = 0;
    checks.held_cr = false;
    Anchor a;
    a.checks = &checks;
    if (!storm_explode(sealed, a)) return 1;
    char text[10];
    ten_digits(checks.running, text);
    return header.size() >= 111 && std::memcmp(header.data() + 101, text, 10) == 0 ? 0 : 1;
}

// What the compression interface alone costs: the stand-in decodes the
// stream and hands every byte to a callback that does nothing. No reader
// built on its one-byte callback can be faster than this row.
extern "C" void qnd_bench_empty_byte(int);

int deliver_only(const std::string& sealed) {
    if (_init_pkd(sealed.c_str()) == -1) return 1;
    const char* name = _get_fn_pkd();
    const bool ok =
        name != nullptr && _hdr_pkd(name, 1) != -1 && _do_pkd(qnd_bench_empty_byte) != -1 && _fls_pkd() != -1;
    return _end_pkd() == -1 || !ok ? 1 : 0;
}

// The crc32 of a whole file, or nothing.
std::optional<std::uint32_t> file_crc(const std::string& path) {
    std::FILE* f = std::fopen(path.c_str(), "rb");
    if (f == nullptr) return std::nullopt;
    const std::optional<std::uint32_t> crc = qnd::crc32_of_stream(f);
    std::fclose(f);
    return crc;
}

// A display for the readers' progress dialog, or none.
void set_display(bool present) {
    // A desktop the benchmark was started on is left out of both passes: the
    // dialog is measured on a platform that draws into memory.
    ::unsetenv("DISPLAY");
    ::unsetenv("WAYLAND_DISPLAY");
    if (present) {
        ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
        // The offscreen platform warns at every dialog that it cannot pass
        // on size hints, and Qt that it picks a runtime folder: noise
        // between the rows.
        ::setenv("QT_LOGGING_RULES", "default.warning=false", 0);
    } else {
        ::unsetenv("QT_QPA_PLATFORM");
    }
}

}  // namespace

int main(int argc, char** argv) {
    const b::CommandLine line(
        argc, argv, "sealed_bench", "",
        "ValidarArquivo and DescompactarArquivo on sealed files of fixed-width records, long runs and\n"
        "random letters (1 KiB, 100 KiB, 10 MiB; files in /dev/shm) against [A] StormLib's explode with\n"
        "zlib's crc32 and [B] StormLib's explode with the same record checks, without a display and then\n"
        "with one (QT_QPA_PLATFORM=offscreen: the progress dialog runs, and [T] is the same export on a\n"
        "thread of its own, without the dialog); a floor row times the vendor's byte interface alone. QND_BENCH_PAIRS and QND_BENCH_SAMPLE_MS trade precision for time.",
        0);
    set_display(false);
    const fs::path folder = b::make_scratch("sealed_bench", b::ScratchPlace::Memory);
    const std::string ours_out = (folder / "OURS.TXT").string(), storm_out = (folder / "STORM.TXT").string();
    int failures = 0;

    b::print_conditions();
    std::printf("files in %s\n", folder.c_str());
    std::printf("[A] StormLib's explode of the same stream + zlib's crc32 of the bytes (+ writing them to a file)\n");
    std::printf("[B] StormLib's explode + the same record checks with zlib: per record its CRC and its ten-digit\n"
                "    text, the running CRC fed with the record (combined) and the text, compared with the header's\n");
    std::printf("floor: the vendor's byte interface alone (_do_pkd into an empty callback) against [A]\n");
    std::printf("[T] (with a display) the same export called on a thread of its own, where it runs without the\n"
                "    dialog: what the dialog itself costs beside its worker thread\n");

    // Every file sealed once, for both passes.
    struct Sealed {
        Kind kind;
        std::size_t size;
        std::string path;
    };
    std::vector<Sealed> files;
    for (Kind kind : {Kind::Records, Kind::Runs, Kind::Noise}) {
        for (std::size_t size : b::kStandardSizes) {
            Sealed f{kind, size, (folder / (std::string(kind_name(kind)) + "-" + std::to_string(size) + ".SEL")).string()};
            if (!seal(f.path, kind, size)) {
                std::printf("sealing failed\n");
                return 1;
            }
            files.push_back(f);
        }
    }

    for (const bool display : {false, true}) {
        set_display(display);
        std::printf(display ? "\nwith a display (QT_QPA_PLATFORM=offscreen, as on a desktop): the readers' progress "
                              "dialog runs\n"
                            : "\nwithout a display (no Qt platform, as a command-line caller): no progress dialog\n");
        b::print_header("Tramelon", "[A], [B] or the floor, as the row says");
        const char* const pass = display ? ", display" : "";
        for (Sealed& f : files) {
            // Both sides agree on the file before it is timed.
            const std::uint32_t stream_crc = storm(f.path, storm_out.c_str());
            const bool agree = ValidarArquivo(nullptr, f.path.c_str()) == 0 && storm_checks(f.path) == 0 &&
                               DescompactarArquivo(nullptr, f.path.c_str(), ours_out.c_str()) == 0 &&
                               file_crc(ours_out) == stream_crc && file_crc(storm_out) == stream_crc &&
                               deliver_only(f.path) == 0;
            if (!agree) {
                std::printf("%s %s: the readers and StormLib do not agree on the file\n", kind_name(f.kind),
                            b::size_label(f.size).c_str());
                ++failures;
            }
            const std::string label = std::string(kind_name(f.kind)) + " " + b::size_label(f.size);
            const std::string& sealed = f.path;
            const auto v = b::compare([&] { failures += ValidarArquivo(nullptr, sealed.c_str()) != 0; },
                                      [&] { b::keep(storm(sealed, nullptr)); });
            b::print_row("ValidarArquivo " + label + " [A]" + pass, v, f.size);
            const auto same = b::compare([&] { failures += ValidarArquivo(nullptr, sealed.c_str()) != 0; },
                                         [&] { failures += storm_checks(sealed); });
            b::print_row("ValidarArquivo " + label + " [B]" + pass, same, f.size);
            const auto d = b::compare(
                [&] { failures += DescompactarArquivo(nullptr, sealed.c_str(), ours_out.c_str()) != 0; },
                [&] { b::keep(storm(sealed, storm_out.c_str())); });
            b::print_row("DescompactarArquivo " + label + " [A]" + pass, d, f.size);
            if (display) {
                // The same work on a thread of its own, without a dialog.
                const auto on_thread = [&](auto&& call) { std::thread([&] { call(); }).join(); };
                const auto vt = b::compare(
                    [&] { failures += ValidarArquivo(nullptr, sealed.c_str()) != 0; },
                    [&] { on_thread([&] { failures += ValidarArquivo(nullptr, sealed.c_str()) != 0; }); });
                b::print_row("ValidarArquivo " + label + " [T]" + pass, vt, f.size);
                const auto dt = b::compare(
                    [&] { failures += DescompactarArquivo(nullptr, sealed.c_str(), ours_out.c_str()) != 0; },
                    [&] {
                        on_thread([&] {
                            failures += DescompactarArquivo(nullptr, sealed.c_str(), storm_out.c_str()) != 0;
                        });
                    });
                b::print_row("DescompactarArquivo " + label + " [T]" + pass, dt, f.size);
            }
            if (!display) {
                // The byte interface shows no dialog: one pass measures it.
                const auto floor =
                    b::compare([&] { failures += deliver_only(sealed); }, [&] { b::keep(storm(sealed, nullptr)); });
                b::print_row("(floor) " + label, floor, f.size);
            }
            if (!display && f.size == b::kStandardSizes[std::size(b::kStandardSizes) - 1]) {
                std::printf("%-30s compressed / content: %.3f\n", "",
                            static_cast<double>(fs::file_size(sealed)) / static_cast<double>(fs::file_size(ours_out)));
            }
        }
    }
    if (failures != 0) std::printf("FAILURES: %d\n", failures);
    return failures != 0 ? 1 : 0;
}
