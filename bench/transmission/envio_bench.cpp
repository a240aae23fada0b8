// The transmission against plain RC4 over loopback, client and server in two
// processes, and the cost of the first transmission of a process.
//
//   transmission_bench [MiB]
//
// 1. KVDeclaracao2ZOL sends a sealed file (64 MiB unless told) to the
//    reception server, run in a process of its own without a store, against
//    the anchor: a sender that reads the same file and writes it in
//    2,048-byte blocks enciphered with OpenSSL's RC4 to a receiver process
//    that discards them. Alternating pairs; each side's time runs from the
//    call to the end of the transfer (the receipt for ours, the receiver's
//    count of the bytes it read for the anchor, which must be the file's
//    size, as ours must end with a receipt).
// 2. The first transmission of a process: fresh processes each send a 1 KiB
//    file three times and time each call, with no Qt application made by
//    the caller (as a command-line caller; without a desktop the session
//    then runs without its dialog, as in 1.), with one made before the
//    first call, and with a window shown and painted before it (as the
//    client program, whose sheet is up when it sends). A first call costs
//    what the later ones reuse; its median is held to 50 ms, printed
//    beside it.
#include <QApplication>
#include <QDialog>
#include <QLabel>
#include <QPushButton>
#include <QStyle>
#include <QVBoxLayout>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <openssl/evp.h>
#include <openssl/provider.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "bench/run/command_line.hpp"
#include "bench/run/scratch.hpp"
#include "bench/timer/pair_timer.hpp"
#include "tools/reception-server/servidor.hpp"
#include "transmission/korvane32.hpp"
#include "transmission/testing/meio_teste.hpp"

namespace b = qnd::bench;
namespace fs = std::filesystem;

namespace {

// Runs `body` in a child process that reports one integer (a port) through a
// pipe and then lives until the parent closes its end of the other pipe.
struct Child {
    pid_t pid = -1;
    int port = 0;
    int stop_fd = -1;
};

template <class F>
Child spawn(F&& body) {
    int ready[2], stop[2];
    if (::pipe2(ready, O_CLOEXEC) != 0 || ::pipe2(stop, O_CLOEXEC) != 0) return {};
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::close(ready[0]);
        ::close(stop[1]);
        body(ready[1], stop[0]);
        ::_exit(0);
    }
    ::close(ready[1]);
    ::close(stop[0]);
    Child c;
    c.pid = pid;
    c.stop_fd = stop[1];
    if (::read(ready[0], &c.port, sizeof c.port) != sizeof c.port) c.port = 0;
    ::close(ready[0]);
    return c;
}

void end(Child& c) {
    if (c.pid <= 0) return;
    ::close(c.stop_fd);
    int status = 0;
    ::waitpid(c.pid, &status, 0);
    c.pid = -1;
}

// The anchor's receiver: accepts connections one after another and reads
// each to its end, discarding, then answers how many bytes it read.
void discarding_receiver(int ready_fd, int stop_fd) {
    const int listener = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(listener, reinterpret_cast<sockaddr*>(&a), sizeof a);
    ::listen(listener, 4);
    socklen_t n = sizeof a;
    ::getsockname(listener, reinterpret_cast<sockaddr*>(&a), &n);
    const int port = ntohs(a.sin_port);
    if (::write(ready_fd, &port, sizeof port) != sizeof port) return;
    std::vector<char> buffer(1 << 16);
    for (;;) {
        fd_set set;
        FD_ZERO(&set);
        FD_SET(listener, &set);
        FD_SET(stop_fd, &set);
        if (::select(std::max(listener, stop_fd) + 1, &set, nullptr, nullptr, nullptr) <= 0) continue;
        if (FD_ISSET(stop_fd, &set)) return;
        const int fd = ::accept(listener, nullptr, nullptr);
        std::uint64_t count = 0;
        for (ssize_t k; (k = ::read(fd, buffer.data(), buffer.size())) > 0;) count += static_cast<std::uint64_t>(k);
        if (::write(fd, &count, sizeof count) != sizeof count) {
        }
        ::close(fd);
    }
}

// The anchor's sender: the file in 2,048-byte blocks, each enciphered with
// OpenSSL's RC4 and written to the socket. Returns its seconds; `received`
// gets the receiver's count of the bytes it read.
double anchor_send(const std::string& path, int port, EVP_CIPHER* rc4, std::uint64_t& received) {
    const double t0 = b::now();
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = htons(static_cast<std::uint16_t>(port));
    ::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
    EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
    const unsigned char key[16] = {9, 8, 7, 6, 5, 4, 3, 2, 1, 0, 1, 2, 3, 4, 5, 6};
    EVP_EncryptInit_ex2(ctx, rc4, key, nullptr, nullptr);
    std::FILE* f = std::fopen(path.c_str(), "rb");
    unsigned char block[2048];
    std::size_t got;
    while ((got = std::fread(block, 1, sizeof block, f)) > 0) {
        int out = 0;
        EVP_EncryptUpdate(ctx, block, &out, block, static_cast<int>(got));
        for (std::size_t sent = 0; sent < got;) {
            const ssize_t k = ::send(fd, block + sent, got - sent, MSG_NOSIGNAL);
            if (k <= 0) break;
            sent += static_cast<std::size_t>(k);
        }
    }
    std::fclose(f);
    EVP_CIPHER_CTX_free(ctx);
    ::shutdown(fd, SHUT_WR);
    received = 0;
    if (::read(fd, &received, sizeof received) != sizeof received) received = 0;  // the receiver has read everything
    ::close(fd);
    return b::now() - t0;
}

int send_file(const std::string& path) {
    std::vector<char> receipt(2048), message(2048), error(16);
    return KVDeclaracao2ZOL(nullptr, "8849VL", "0", path.c_str(), 1730, "A", 0, 0, "", receipt.data(), message.data(),
                            error.data());
}

void write_korvane(const fs::path& folder, int port, const std::string& key_file) {
    std::ofstream ini(folder / "Korvane32.ini", std::ios::binary);
    ini << "[Recepcao]\r\n";
    for (int i = 0; i < 10; ++i) ini << "Servidor" << i << "=127.0.0.1\r\n";
    ini << "ServidorGrande=127.0.0.1\r\nServidorFixo=127.0.0.1\r\n";
    ini << "Porta=" << port << "\r\nModuloPublico=" << teste::chaves().modulo_hex << "\r\nArquivoChave=" << key_file
        << "\r\nSenhaChave=" << teste::kSenhaTransmissao << "\r\n";
}

// A fresh process's three calls: prints their milliseconds. "app" makes the
// Qt application first; "window" also shows and paints a window of text, an
// image and a button first and closes it, as the client program has its
// sheet up before it sends.
int first_calls(const char* mode, const std::string& path, int argc, char** argv) {
    std::unique_ptr<QApplication> app;
    if (std::strcmp(mode, "none") != 0) app = std::make_unique<QApplication>(argc, argv);
    if (std::strcmp(mode, "window") == 0) {
        QDialog window;
        auto* layout = new QVBoxLayout(&window);
        auto* image = new QLabel(&window);
        image->setPixmap(window.style()->standardIcon(QStyle::SP_MessageBoxInformation).pixmap(32, 32));
        layout->addWidget(image);
        layout->addWidget(new QLabel(QStringLiteral("Declaration"), &window));
        layout->addWidget(new QPushButton(QStringLiteral("Send"), &window));
        window.show();
        window.grab();  // lays out and paints it once
        QCoreApplication::processEvents();
        window.close();
    }
    for (int k = 0; k < 3; ++k) {
        const double t0 = b::now();
        const int code = send_file(path);
        if (code < 3000 || code > 3002) return 1;
        std::printf("%.3f\n", (b::now() - t0) * 1e3);
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (std::getenv("DISPLAY") == nullptr) setenv("QT_QPA_PLATFORM", "offscreen", 0);
    // The benchmark runs itself for its fresh processes' first calls.
    if (argc == 4 && std::strcmp(argv[1], "--first-calls") == 0)
        return first_calls(argv[2], argv[3], argc, argv);

    const b::CommandLine line(
        argc, argv, "transmission_bench", "[MiB]",
        "MiB (default 64) of a sealed file through KVDeclaracao2ZOL to the reception server in a process\n"
        "of its own, against 2,048-byte blocks enciphered with OpenSSL's RC4 to a receiver process that\n"
        "discards them; then the first call of fresh processes, against their later calls and its 50 ms\n"
        "budget. Files in the temporary folder. QND_BENCH_PAIRS and QND_BENCH_SAMPLE_MS trade precision\n"
        "for time.",
        1);
    const std::size_t mib = line.number(0, 64, 1, 4096);
    const fs::path folder = b::make_scratch("transmission_bench", b::ScratchPlace::Temporary);
    setenv("QND_WINDIR", folder.c_str(), 1);
    if (std::getenv("XDG_RUNTIME_DIR") == nullptr) {
        // The fresh processes' Qt applications want one, and warn without it.
        fs::create_directories(folder / "run");
        fs::permissions(folder / "run", fs::perms::owner_all, fs::perm_options::replace);
        setenv("XDG_RUNTIME_DIR", (folder / "run").c_str(), 1);
    }
    if (std::getenv("QND_LIBDIR") == nullptr) setenv("QND_LIBDIR", QND_OUTPUT_DIR, 1);

    const std::size_t size = mib << 20;
    const std::string path = (folder / "BENCH.SEL").string(), small = (folder / "SMALL.SEL").string();
    {
        std::string data(size, '\0');
        for (std::size_t i = 0; i < size; ++i) data[i] = static_cast<char>((i * 2654435761u) >> 24);
        std::ofstream(path, std::ios::binary) << data;
        std::ofstream(small, std::ios::binary) << data.substr(0, 1024);
    }
    const std::string key_file = (folder / "kvt.dat").string(), key_pem = (folder / "kvt-public.pem").string();
    if (!teste::fazer_arquivo_chave(key_file, key_pem)) {
        std::fprintf(stderr, "the key-file tool made no key file\n");
        return 1;
    }

    // Both peers in processes of their own, made before this one starts any
    // thread; the server's key pair is made here first, for both sides.
    const teste::ChavesTeste& keys = teste::chaves();
    Child server = spawn([&](int ready_fd, int stop_fd) {
        recepcao::Configuracao c;
        c.chave_servidor_pem = keys.servidor_pem;
        c.chave_arquivo_pem = key_pem;
        c.guardar = false;
        c.enderecos = {"127.0.0.1"};
        c.porta = 0;
        if (std::getenv("QND_BENCH_SERVER_LOG") == nullptr) c.registrar = [](std::string_view) {};
        recepcao::ServidorRecepcao s(c);
        std::string error;
        int port = s.iniciar(error) ? s.porta() : 0;
        if (::write(ready_fd, &port, sizeof port) != sizeof port) return;
        char ignored;
        while (::read(stop_fd, &ignored, 1) > 0) {
        }
        s.parar();
    });
    Child receiver = spawn(discarding_receiver);
    if (server.port == 0 || receiver.port == 0) {
        std::fprintf(stderr, "a peer did not start\n");
        return 1;
    }
    write_korvane(folder, server.port, key_file);

    b::print_conditions();
    OSSL_LIB_CTX* libctx = OSSL_LIB_CTX_new();
    OSSL_PROVIDER_load(libctx, "legacy");
    EVP_CIPHER* rc4 = EVP_CIPHER_fetch(libctx, "RC4", nullptr);
    int failures = 0;
    b::print_header("KVDeclaracao2ZOL to the reception server", "2,048-byte OpenSSL RC4 blocks to a discarding receiver");
    // Both sides deliver the whole file before they are timed.
    std::uint64_t received = 0;
    const int first_code = send_file(path);
    (void)anchor_send(path, receiver.port, rc4, received);
    if (first_code < 3000 || first_code > 3002 || received != size) {
        std::printf("the transmission ended with %d, the anchor's receiver read %llu of %zu bytes\n", first_code,
                    static_cast<unsigned long long>(received), size);
        ++failures;
    }
    const auto r = b::compare_timed(
        [&] {
            const double t0 = b::now();
            const int code = send_file(path);
            if (code < 3000 || code > 3002) {
                std::fprintf(stderr, "transmission ended with %d\n", code);
                ++failures;
            }
            return b::now() - t0;
        },
        [&] {
            const double seconds = anchor_send(path, receiver.port, rc4, received);
            failures += received != size;
            return seconds;
        });
    b::print_row(b::size_label(size) + " between two processes", r, size);
    EVP_CIPHER_free(rc4);
    OSSL_LIB_CTX_free(libctx);

    // The first calls, in fresh processes. A person waits for the first
    // one inside a dialog that opens anyway: it has an absolute budget, not
    // a ratio to the later ones.
    constexpr double kFirstCallBudgetMs = 50;
    std::printf("\nfirst transmission of a process: a 1 KiB file sent three times per process, 7 processes\n");
    for (const char* mode : {"none", "app", "window"}) {
        std::vector<double> first, later;
        for (int run = 0; run < 7; ++run) {
            const std::string command = "timeout 30 " + std::string(argv[0]) + " --first-calls " + mode + " " + small;
            std::FILE* p = ::popen(command.c_str(), "r");
            double ms[3] = {0, 0, 0};
            int k = 0;
            while (k < 3 && std::fscanf(p, "%lf", &ms[k]) == 1) ++k;
            if (::pclose(p) != 0 || k != 3) {
                ++failures;
                continue;
            }
            first.push_back(ms[0]);
            later.push_back((ms[1] + ms[2]) / 2);
        }
        const auto f = b::spread_of(first), l = b::spread_of(later);
        std::printf("%-34s first call %7.2f ms [%.2f-%.2f], later calls %6.2f ms [%.2f-%.2f], first / later %.2f;"
                    " budget %.0f ms: %s\n",
                    std::strcmp(mode, "window") == 0 ? "caller showed a window before"
                    : std::strcmp(mode, "app") == 0  ? "caller made the Qt application"
                                                     : "no Qt application before",
                    f.median, f.min, f.max, l.median, l.min, l.max, l.median > 0 ? f.median / l.median : 0,
                    kFirstCallBudgetMs, f.median < kFirstCallBudgetMs ? "within" : "OVER");
    }

    end(receiver);  // it holds a copy of the server's stop pipe: it goes first
    end(server);
    if (failures != 0) std::printf("FAILURES: %d\n", failures);
    return failures != 0 ? 1 : 0;
}
