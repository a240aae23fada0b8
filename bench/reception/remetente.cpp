// One sender of the reception benchmark. It gets ready (Qt, the kit's
// functions, the declaration in memory), says "ready" on standard output,
// waits until standard input closes, then sends, and says how it went:
//
//   reception_sender PORT MODULUS_HEX KEY_FILE FILE NUMBER    through the transmission's session and
//                                                             dialog, the key exchange through the
//                                                             key-media kit and its key file, as the
//                                                             client sends
//   reception_sender --echo PORT FILE                         the file's bytes to a TCP echo and back
//
// The exit code is 0 when the sending succeeded (3000, or every byte echoed),
// 2 for a command line it does not take.
#include <QApplication>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>

#include "platform/console.hpp"
#include "platform/read_file.hpp"
#include "transmission/testing/meio_teste.hpp"
#include "transmission/transmissao.hpp"

namespace {

void pronto() {
    std::fputs("ready\n", stdout);
    std::fflush(stdout);
    char c;
    while (::read(STDIN_FILENO, &c, 1) > 0) {
    }
}

int eco(int porta, const std::string& dados) {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(static_cast<std::uint16_t>(porta));
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) return 1;
    std::thread escritor([&] {
        for (std::size_t feito = 0; feito < dados.size();) {
            const ssize_t k = ::send(fd, dados.data() + feito, dados.size() - feito, MSG_NOSIGNAL);
            if (k <= 0) break;
            feito += static_cast<std::size_t>(k);
        }
        ::shutdown(fd, SHUT_WR);
    });
    std::string volta;
    char b[65536];
    ssize_t k;
    while ((k = ::recv(fd, b, sizeof b, 0)) > 0) volta.append(b, static_cast<std::size_t>(k));
    escritor.join();
    ::close(fd);
    return volta == dados ? 0 : 1;
}

std::string uso(const char* argv0) {
    const std::string nome = qnd::console::program_name(argv0, "reception_sender");
    return "usage: " + nome + " PORT MODULUS_HEX KEY_FILE FILE NUMBER\n       " + nome +
           " --echo PORT FILE\n       " + nome +
           " --help\n\nOne sender of the reception benchmarks: it gets ready, says \"ready\" on standard output,\n"
           "waits until standard input closes, then sends FILE through the transmission (the key exchange\n"
           "through the kit and KEY_FILE) to the server on PORT, or to a TCP echo and back, and prints the\n"
           "result. Exit status: 0 delivered (3000, or every byte echoed), 1 not delivered, 2 for a command\n"
           "line it does not take.\n";
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 2 && std::strcmp(argv[1], "--help") == 0) {
        std::fputs(uso(argv[0]).c_str(), stdout);
        return 0;
    }
    if (argc == 4 && std::strcmp(argv[1], "--echo") == 0) {
        const qnd::ReadResult arquivo = qnd::read_regular_file(argv[3], 1u << 30);
        if (!arquivo.ok()) return 2;
        pronto();
        return eco(std::atoi(argv[2]), arquivo.bytes);
    }
    for (int k = 1; k < argc; ++k) {
        if (argv[k][0] == '-') {
            std::fprintf(stderr, "%s: unknown option %s\n", qnd::console::program_name(argv[0], "reception_sender").c_str(),
                         argv[k]);
            std::fputs(uso(argv[0]).c_str(), stderr);
            return 2;
        }
    }
    if (argc != 6) {
        std::fputs(uso(argv[0]).c_str(), stderr);
        return 2;
    }
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    QApplication app(argc, argv);
    kv::ConfiguracaoRecepcao config;
    for (auto& s : config.servidores) s = "127.0.0.1";
    config.servidor_grande = config.servidor_fixo = "127.0.0.1";
    config.porta = std::atoi(argv[1]);
    const std::string modulo = argv[2];
    if (modulo.size() != 256) return 2;
    for (std::size_t i = 0; i < 128; ++i) {
        config.modulo[i] = static_cast<unsigned char>(std::stoi(modulo.substr(2 * i, 2), nullptr, 16));
    }
    config.modulo_valido = true;
    config.arquivo_chave = argv[3];
    config.senha_chave = teste::kSenhaTransmissao;

    kv::PedidoTransmissao pedido;
    pedido.remetente = "8849VL";
    pedido.ni_contribuinte = argv[5];
    pedido.caminho = argv[4];
    pedido.tipo_declaracao = 1730;
    pedido.origem = "A";
    pedido.identificacao = "0123456789:0:0000000000:A:  :2026:0:4";
    pedido.endereco_local = "127.0.0.1";
    const kv::FuncoesCripto& kit = teste::funcoes_kit();  // bound before the go, as the client has it
    if (!kit.completas()) return 2;
    pronto();
    const kv::ResultadoTransmissao r = kv::transmitir(pedido, kit, config);
    std::printf("%d\n", r.codigo);
    return r.codigo == 3000 ? 0 : 1;
}
