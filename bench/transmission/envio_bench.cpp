// Sends a 64 MiB sealed file through KVDeclaracao2ZOL to the reception
// server on loopback and, in the same run, the same bytes over a plain
// loopback socket with RC4 applied on both sides (the anchor). Prints the
// ratio of the two throughputs and the client's CPU time per MiB.
//
//   transmission_bench [MiB] [--openssl-medium]
//
// The key file comes from the key-media kit; --openssl-medium runs the same
// dialog and session with the key medium over OpenSSL instead (when the kit
// cannot make a key pair), without the export.
#include <QApplication>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <time.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "outside/pyrkit/pyrkit.hpp"
#include "tools/reception-server/servidor.hpp"
#include "transmission/korvane32.hpp"
#include "transmission/testing/meio_teste.hpp"
#include "transmission/transmissao.hpp"

namespace {

double cpu_thread() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) / 1e9;
}

double agora() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

struct Medida {
    double segundos;
    double cpu;
};

// The anchor: the file read in 2048-byte blocks, enciphered with one RC4
// stream, written to a loopback socket; the reader deciphers.
Medida ancora(const std::string& caminho, std::size_t tamanho) {
    const int escuta = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(escuta, reinterpret_cast<sockaddr*>(&a), sizeof a);
    ::listen(escuta, 1);
    socklen_t n = sizeof a;
    ::getsockname(escuta, reinterpret_cast<sockaddr*>(&a), &n);
    const unsigned char chave[16] = {9, 8, 7, 6, 5, 4, 3, 2, 1, 0, 1, 2, 3, 4, 5, 6};
    std::thread leitor([&] {
        const int fd = ::accept(escuta, nullptr, nullptr);
        unsigned char ctx[pyrkit::kTamanhoContexto];
        pyr_stream_start(0, pyrkit::kAlgoritmoRc4, pyrkit::kModoFluxo, chave, 16, 1, nullptr, ctx);
        std::vector<unsigned char> buf(65536);
        std::size_t total = 0;
        while (total < tamanho) {
            const ssize_t k = ::recv(fd, buf.data(), buf.size(), 0);
            if (k <= 0) break;
            pyr_stream_process(ctx, buf.data(), buf.data(), static_cast<unsigned>(k));
            total += static_cast<std::size_t>(k);
        }
        pyr_stream_end(ctx);
        ::close(fd);
    });
    const double t0 = agora(), c0 = cpu_thread();
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    ::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
    std::FILE* f = std::fopen(caminho.c_str(), "rb");
    unsigned char ctx[pyrkit::kTamanhoContexto];
    pyr_stream_start(0, pyrkit::kAlgoritmoRc4, pyrkit::kModoFluxo, chave, 16, 0, nullptr, ctx);
    unsigned char bloco[2048];
    std::size_t lidos;
    while ((lidos = std::fread(bloco, 1, sizeof bloco, f)) > 0) {
        pyr_stream_process(ctx, bloco, bloco, static_cast<unsigned>(lidos));
        std::size_t enviados = 0;
        while (enviados < lidos) {
            const ssize_t k = ::send(fd, bloco + enviados, lidos - enviados, MSG_NOSIGNAL);
            if (k <= 0) break;
            enviados += static_cast<std::size_t>(k);
        }
    }
    pyr_stream_end(ctx);
    std::fclose(f);
    ::shutdown(fd, SHUT_WR);
    leitor.join();
    const Medida m{agora() - t0, cpu_thread() - c0};
    ::close(fd);
    ::close(escuta);
    return m;
}

}  // namespace

int main(int argc, char** argv) {
    std::size_t mib = 64;
    bool openssl = false;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--openssl-medium") == 0) {
            openssl = true;
        } else {
            mib = static_cast<std::size_t>(std::atoi(argv[i]));
        }
    }
    if (std::getenv("DISPLAY") == nullptr) setenv("QT_QPA_PLATFORM", "offscreen", 0);
    const auto pasta = std::filesystem::temp_directory_path() / ("transmission-bench-" + std::to_string(getpid()));
    std::filesystem::create_directories(pasta);
    setenv("QND_WINDIR", pasta.c_str(), 1);
    setenv("QND_SHM_PREFIX", ("kvbench" + std::to_string(getpid())).c_str(), 1);
    if (std::getenv("QND_LIBDIR") == nullptr) setenv("QND_LIBDIR", QND_OUTPUT_DIR, 1);
    QApplication app(argc, argv);

    const std::size_t tamanho = mib * 1024 * 1024;
    const std::string caminho = (pasta / "BENCH.SEL").string();
    {
        std::string dados(tamanho, '\0');
        for (std::size_t i = 0; i < tamanho; ++i) dados[i] = static_cast<char>((i * 2654435761u) >> 24);
        std::ofstream(caminho, std::ios::binary) << dados;
    }

    const std::string kvt = (pasta / "kvt.dat").string();
    const std::string kvt_pem = (pasta / "kvt-public.pem").string();
    if (!openssl && !teste::fazer_arquivo_chave(kvt, kvt_pem)) {
        std::fprintf(stderr, "the key-file tool made no key file; run with --openssl-medium\n");
        std::filesystem::remove_all(pasta);
        return 1;
    }
    recepcao::Configuracao c;
    c.chave_servidor_pem = teste::chaves().servidor_pem;
    c.chave_arquivo_pem = openssl ? teste::chaves().arquivo_publico_pem : kvt_pem;
    c.enderecos = {"127.0.0.1"};
    c.porta = 0;
    c.guardar = false;  // the transfer is measured, not the store's disk
    recepcao::ServidorRecepcao servidor(c);
    std::string erro;
    if (!servidor.iniciar(erro)) {
        std::fprintf(stderr, "%s\n", erro.c_str());
        return 1;
    }
    {
        std::ofstream ini(pasta / "Korvane32.ini", std::ios::binary);
        ini << "[Recepcao]\r\n";
        for (int i = 0; i < 10; ++i) ini << "Servidor" << i << "=127.0.0.1\r\n";
        ini << "ServidorGrande=127.0.0.1\r\nServidorFixo=127.0.0.1\r\n";
        ini << "Porta=" << servidor.porta() << "\r\nModuloPublico=" << teste::chaves().modulo_hex
            << "\r\nArquivoChave=" << kvt << "\r\nSenhaChave=" << teste::kSenhaTransmissao << "\r\n";
    }

    const Medida base = ancora(caminho, tamanho);

    const double t0 = agora(), c0 = cpu_thread();
    int codigo;
    if (openssl) {
        kv::PedidoTransmissao p;
        p.remetente = "8849VL";
        p.ni_contribuinte = "0";
        p.caminho = caminho;
        p.origem = "A";
        auto config = teste::configuracao(servidor.porta(), 60000);
        config.servidor_grande = "127.0.0.1";
        codigo = kv::transmitir(p, teste::funcoes_openssl(), config).codigo;
    } else {
        std::vector<char> recibo(2048), mensagem(2048), texto_erro(16);
        codigo = KVDeclaracao2ZOL(nullptr, "8849VL", "0", caminho.c_str(), 1730, "A", 0, 0, "", recibo.data(),
                                  mensagem.data(), texto_erro.data());
    }
    const Medida kv{agora() - t0, cpu_thread() - c0};
    servidor.parar();
    std::filesystem::remove_all(pasta);
    if (codigo != 3000) {
        std::fprintf(stderr, "transmission ended with %d\n", codigo);
        return 1;
    }
    const double mb = static_cast<double>(mib);
    std::printf("anchor (plain loopback + RC4): %.1f MiB/s, %.2f ms CPU/MiB\n", mb / base.segundos,
                1000.0 * base.cpu / mb);
    std::printf("KVDeclaracao2ZOL%s: %.1f MiB/s, %.2f ms CPU/MiB (client thread)\n",
                openssl ? " (OpenSSL medium)" : "", mb / kv.segundos, 1000.0 * kv.cpu / mb);
    std::printf("ratio KVDeclaracao2ZOL / anchor throughput: %.2f (goal >= 0.5)\n", base.segundos / kv.segundos);
    return 0;
}
