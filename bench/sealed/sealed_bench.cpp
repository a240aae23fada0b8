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
// (QT_QPA_PLATFORM=offscreen, as on a desktop: the readers run on the
// progress dialog's worker thread, and the dialog appears once the work
// has lasted 500 ms, which none of these files' work does); that pass adds
// [T]: the same export called on a thread of its own, where no dialog can
// be had, so that the row shows what the dialog's worker thread and its
// wait cost (a second thread runs slower than the first on a machine whose
// processors idle apart). [D] rows show the dialog: with it at once
// (QND_PROGRESS_DELAY_MS=0) over the 10 MiB files, and after its usual
// delay over 256 MiB of random letters (about a second of work), against
// the same export on a thread of its own; every dialog-side call must have
// shown it. They run offscreen and, when Xvfb is installed, under an X
// server the benchmark starts for itself (in a copy of its process: a
// process's Qt application keeps the platform it began with). Before a
// file is timed both sides must agree: both accept it, and what
// DescompactarArquivo writes is what StormLib gives.
// The files live in /dev/shm when it exists: the decompressed file replaces
// its target through a flushed temporary, and a disk's flush would time
// the disk.
#include <unistd.h>
#include <zlib.h>

#include <QCoreApplication>
#include <QEvent>
#include <QGuiApplication>
#include <QObject>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <optional>
#include <random>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "bench/run/command_line.hpp"
#include "bench/run/scratch.hpp"
#include "bench/sealed/private_x_server.hpp"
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

// Where the readers' progress dialog may appear.
enum class Screen { None, Offscreen, XServer };

// A desktop the benchmark was started on is left out of every pass: the
// dialog is measured on a platform that draws into memory, and on the
// benchmark's own X server.
void set_screen(Screen screen, const std::string& x_display = {}) {
    ::unsetenv("DISPLAY");
    ::unsetenv("WAYLAND_DISPLAY");
    ::unsetenv("QT_QPA_PLATFORM");
    // The offscreen platform warns at every dialog that it cannot pass on
    // size hints, and Qt that it picks a runtime folder: noise between the rows.
    ::setenv("QT_LOGGING_RULES", "default.warning=false", 0);
    if (screen == Screen::Offscreen) ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
    if (screen == Screen::XServer) ::setenv("DISPLAY", x_display.c_str(), 1);
}

// Counts the readers' progress dialogs shown on this thread, so that a row
// said to show the dialog is known to have shown it every time.
class DialogsShown final : public QObject {
public:
    DialogsShown() {
        if (QCoreApplication* app = QCoreApplication::instance()) app->installEventFilter(this);
    }
    ~DialogsShown() override {
        if (QCoreApplication* app = QCoreApplication::instance()) app->removeEventFilter(this);
    }
    DialogsShown(const DialogsShown&) = delete;
    DialogsShown& operator=(const DialogsShown&) = delete;
    [[nodiscard]] int count() const noexcept { return count_; }

protected:
    bool eventFilter(QObject* target, QEvent* event) override {
        if (event->type() == QEvent::Show && target->objectName() == QLatin1String("CProgressoDlg")) ++count_;
        return false;
    }

private:
    int count_ = 0;
};

struct Sealed {
    Kind kind;
    std::size_t size;
    std::string path;
    [[nodiscard]] std::string label() const { return std::string(kind_name(kind)) + " " + b::size_label(size); }
};

struct Bench {
    std::vector<Sealed> files;   // every kind at every standard size
    Sealed long_file;            // work that outlasts the dialog's delay
    std::string ours_out, storm_out;
    std::string x_display;       // the private X server's, or empty
};

// Both sides agree on the file: both accept it, and what
// DescompactarArquivo writes is what StormLib gives.
bool agree(const Bench& bench, const Sealed& f) {
    const std::uint32_t stream_crc = storm(f.path, bench.storm_out.c_str());
    return ValidarArquivo(nullptr, f.path.c_str()) == 0 && storm_checks(f.path) == 0 &&
           DescompactarArquivo(nullptr, f.path.c_str(), bench.ours_out.c_str()) == 0 &&
           file_crc(bench.ours_out) == stream_crc && file_crc(bench.storm_out) == stream_crc;
}

void on_thread(const std::function<void()>& call) { std::thread(call).join(); }

// What the dialog adds to a call: our median time less the anchor's.
void print_added(const b::PairResult& r) {
    std::printf("%-30s the dialog adds %.2f ms a call (median times' difference)\n", "",
                (r.ours_seconds.median - r.anchor_seconds.median) * 1e3);
}

// [A], [B] and, with no display, the floor; with one, [T].
int reader_rows(const Bench& bench, bool display) {
    int failures = 0;
    const char* const pass = display ? ", display" : "";
    b::print_header("Tramelon", "[A], [B], the floor or [T], as the row says");
    for (const Sealed& f : bench.files) {
        if (!agree(bench, f) || deliver_only(f.path) != 0) {
            std::printf("%s: the readers and StormLib do not agree on the file\n", f.label().c_str());
            ++failures;
        }
        const std::string label = f.label();
        const char* sealed = f.path.c_str();
        const char* ours_out = bench.ours_out.c_str();
        const char* storm_out = bench.storm_out.c_str();
        const auto v = b::compare([&] { failures += ValidarArquivo(nullptr, sealed) != 0; },
                                  [&] { b::keep(storm(f.path, nullptr)); });
        b::print_row("ValidarArquivo " + label + " [A]" + pass, v, f.size);
        const auto same = b::compare([&] { failures += ValidarArquivo(nullptr, sealed) != 0; },
                                     [&] { failures += storm_checks(f.path); });
        b::print_row("ValidarArquivo " + label + " [B]" + pass, same, f.size);
        const auto d = b::compare([&] { failures += DescompactarArquivo(nullptr, sealed, ours_out) != 0; },
                                  [&] { b::keep(storm(f.path, storm_out)); });
        b::print_row("DescompactarArquivo " + label + " [A]" + pass, d, f.size);
        if (display) {
            // The same work on a thread of its own, without a dialog.
            const auto vt = b::compare([&] { failures += ValidarArquivo(nullptr, sealed) != 0; },
                                       [&] { on_thread([&] { failures += ValidarArquivo(nullptr, sealed) != 0; }); });
            b::print_row("ValidarArquivo " + label + " [T]" + pass, vt, f.size);
            const auto dt = b::compare(
                [&] { failures += DescompactarArquivo(nullptr, sealed, ours_out) != 0; },
                [&] { on_thread([&] { failures += DescompactarArquivo(nullptr, sealed, storm_out) != 0; }); });
            b::print_row("DescompactarArquivo " + label + " [T]" + pass, dt, f.size);
        } else {
            // The byte interface shows no dialog: one pass measures it.
            const auto floor = b::compare([&] { failures += deliver_only(f.path); },
                                          [&] { b::keep(storm(f.path, nullptr)); });
            b::print_row("(floor) " + label, floor, f.size);
            if (f.size == b::kStandardSizes[std::size(b::kStandardSizes) - 1]) {
                std::printf("%-30s compressed / content: %.3f\n", "",
                            static_cast<double>(fs::file_size(f.path)) / static_cast<double>(fs::file_size(bench.ours_out)));
            }
        }
    }
    return failures;
}

// [D]: the dialog shown, against the same export on a thread of its own
// (no dialog): at once (QND_PROGRESS_DELAY_MS=0) over the 10 MiB files,
// and after its usual delay over the long file. Every timed call on the
// dialog's side must show it.
int dialog_rows(const Bench& bench, const char* screen) {
    int failures = 0;
    b::print_header("Tramelon, the dialog shown", "[D]: the same call on a thread of its own, no dialog");
    const char* ours_out = bench.ours_out.c_str();
    const char* storm_out = bench.storm_out.c_str();
    DialogsShown shown;
    // One [D] row: `call` with the dialog against it on a thread of its own
    // (with `thread_out` for an output); every dialog-side call must have
    // shown the dialog.
    const auto dialog_row = [&](const std::string& row, std::size_t size, bool added,
                                const std::function<int(const char* out)>& call, const char* out,
                                const char* thread_out) {
        int calls = 0;
        const int before = shown.count();
        const auto r = b::compare(
            [&] {
                ++calls;
                failures += call(out) != 0;
            },
            [&] { on_thread([&] { failures += call(thread_out) != 0; }); });
        b::print_row(row, r, size);
        if (added) print_added(r);
        if (shown.count() - before != calls) {
            std::printf("%s: %d of %d calls showed the dialog\n", row.c_str(), shown.count() - before, calls);
            ++failures;
        }
    };
    ::setenv("QND_PROGRESS_DELAY_MS", "0", 1);
    for (const Sealed& f : bench.files) {
        if (f.size != b::kStandardSizes[std::size(b::kStandardSizes) - 1]) continue;
        const char* sealed = f.path.c_str();
        dialog_row("ValidarArquivo " + f.label() + " [D] at once, " + screen, f.size, true,
                   [&](const char*) { return ValidarArquivo(nullptr, sealed); }, nullptr, nullptr);
        dialog_row("DescompactarArquivo " + f.label() + " [D] at once, " + screen, f.size, true,
                   [&](const char* out) { return DescompactarArquivo(nullptr, sealed, out); }, ours_out, storm_out);
    }
    ::unsetenv("QND_PROGRESS_DELAY_MS");
    const Sealed& f = bench.long_file;
    const char* sealed = f.path.c_str();
    dialog_row("ValidarArquivo " + f.label() + " [D] after its delay, " + screen, f.size, false,
               [&](const char*) { return ValidarArquivo(nullptr, sealed); }, nullptr, nullptr);
    return failures;
}

// The pass under the private X server, in a copy of the process (a
// process's Qt application keeps the platform it was made with).
int x_server_pass(void* context) {
    const Bench& bench = *static_cast<const Bench*>(context);
    set_screen(Screen::XServer, bench.x_display);
    std::printf("\nunder an X server (Xvfb, display %s): the readers' progress dialog drawn by a real server\n",
                bench.x_display.c_str());
    int failures = 0;
    if (!agree(bench, bench.long_file)) {
        std::printf("%s: the readers and StormLib do not agree on the file\n", bench.long_file.label().c_str());
        ++failures;
    }
    // The readers' first call made the application: on the server, not in memory.
    const QString platform = QGuiApplication::platformName();
    if (platform != QLatin1String("xcb")) {
        std::printf("the readers' dialog runs on Qt's %s platform, not the X server's\n", qPrintable(platform));
        return 1;
    }
    failures += dialog_rows(bench, "X server");
    return failures == 0 ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
    const b::CommandLine line(
        argc, argv, "sealed_bench", "",
        "ValidarArquivo and DescompactarArquivo on sealed files of fixed-width records, long runs and\n"
        "random letters (1 KiB, 100 KiB, 10 MiB; files in /dev/shm) against [A] StormLib's explode with\n"
        "zlib's crc32 and [B] StormLib's explode with the same record checks, without a display and then\n"
        "with one (QT_QPA_PLATFORM=offscreen; [T] is the same export on a thread of its own, without\n"
        "the dialog); a floor row times the vendor's byte interface alone. [D] rows show the progress\n"
        "dialog, at once (QND_PROGRESS_DELAY_MS=0) at 10 MiB and after its delay over 256 MiB of random\n"
        "letters, against the same call on a thread of its own, offscreen and, when Xvfb is installed,\n"
        "under an X server of the benchmark's own. QND_BENCH_PAIRS and QND_BENCH_SAMPLE_MS trade\n"
        "precision for time.",
        0);
    set_screen(Screen::None);
    const fs::path folder = b::make_scratch("sealed_bench", b::ScratchPlace::Memory);
    Bench bench;
    bench.ours_out = (folder / "OURS.TXT").string();
    bench.storm_out = (folder / "STORM.TXT").string();
    int failures = 0;

    b::print_conditions();
    std::printf("files in %s\n", folder.c_str());
    std::printf("[A] StormLib's explode of the same stream + zlib's crc32 of the bytes (+ writing them to a file)\n");
    std::printf("[B] StormLib's explode + the same record checks with zlib: per record its CRC and its ten-digit\n"
                "    text, the running CRC fed with the record (combined) and the text, compared with the header's\n");
    std::printf("floor: the vendor's byte interface alone (_do_pkd into an empty callback) against [A]\n");
    std::printf("[T] (with a display) the same export called on a thread of its own, where it runs without the\n"
                "    dialog, which does not appear within its 500 ms here: what the dialog's worker thread costs\n");
    std::printf("[D] the dialog shown (at once, or after its 500 ms over a long file) against the same export on\n"
                "    a thread of its own, without it: what showing the dialog costs. Goal: after its delay, at most\n"
                "    a tenth of the work (ratio 0.91 or more). At once, a window made, mapped, drawn and taken\n"
                "    down for every call: a cost of its own per call, printed under the row, which 10 MiB of work\n"
                "    does not hide; a user meets it only past 500 ms of work\n");

    // Every file sealed once, for every pass.
    for (Kind kind : {Kind::Records, Kind::Runs, Kind::Noise}) {
        for (std::size_t size : b::kStandardSizes) {
            Sealed f{kind, size, (folder / (std::string(kind_name(kind)) + "-" + std::to_string(size) + ".SEL")).string()};
            if (!seal(f.path, kind, size)) {
                std::printf("sealing failed\n");
                return 1;
            }
            bench.files.push_back(f);
        }
    }
    bench.long_file = {Kind::Noise, std::size_t{256} << 20, (folder / "noise-long.SEL").string()};
    if (!seal(bench.long_file.path, bench.long_file.kind, bench.long_file.size)) {
        std::printf("sealing failed\n");
        return 1;
    }

    std::printf("\nwithout a display (no Qt platform, as a command-line caller): no progress dialog\n");
    failures += reader_rows(bench, false);

    // Before this process has a Qt application of its own.
    {
        const qnd::bench::PrivateXServer x;
        if (x.display().empty()) {
            std::printf("\nno X server pass: Xvfb is not installed or did not start\n");
        } else {
            bench.x_display = x.display();
            failures += qnd::bench::run_in_child(x_server_pass, &bench);
        }
    }

    set_screen(Screen::Offscreen);
    std::printf("\nwith a display (QT_QPA_PLATFORM=offscreen, as on a desktop): the readers run under their\n"
                "progress dialog's worker thread, and the dialog appears once the work has lasted 500 ms\n");
    failures += reader_rows(bench, true);
    if (!agree(bench, bench.long_file)) {
        std::printf("%s: the readers and StormLib do not agree on the file\n", bench.long_file.label().c_str());
        ++failures;
    }
    if (QGuiApplication::platformName() != QLatin1String("offscreen")) {
        std::printf("the readers' dialog runs on Qt's %s platform, not offscreen\n",
                    qPrintable(QGuiApplication::platformName()));
        ++failures;
    }
    failures += dialog_rows(bench, "offscreen");
    if (failures != 0) std::printf("FAILURES: %d\n", failures);
    return failures != 0 ? 1 : 0;
}
