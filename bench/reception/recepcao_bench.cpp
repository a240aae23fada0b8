// The reception server under N clients at once. N sender processes
// (reception_sender) each send one declaration through the transmission's
// session and dialog to the server of this process, with its real store;
// every one must be answered with its receipt and every stored copy must be
// the bytes its sender sent. The anchor, measured in the same run: the same
// N processes sending the same bytes to a plain TCP echo and reading them
// back. Process start-up is outside both: the clock starts when every sender
// is ready and is told to go, and stops when the last one has ended.
//
//   reception_bench [N] [KiB per declaration]      (defaults 200 and 64)
#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "platform/read_file.hpp"
#include "tools/reception-server/servidor.hpp"
#include "transmission/testing/meio_teste.hpp"

namespace {

namespace fs = std::filesystem;

double agora() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

std::string dados(std::size_t n, unsigned semente) {
    std::mt19937 gerador(semente);
    std::string d(n, '\0');
    for (char& c : d) c = static_cast<char>(gerador());
    return d;
}

// Runs one sender per argument list, all at once; the seconds from the go to
// the last one's end, and how many ended with 0.
struct Rodada {
    double segundos = 0;
    int sucessos = 0;
};

Rodada rodar(const std::vector<std::vector<std::string>>& listas) {
    int partida[2], prontos[2];
    if (::pipe2(partida, O_CLOEXEC) != 0 || ::pipe2(prontos, O_CLOEXEC) != 0) return {};
    std::vector<pid_t> filhos;
    for (const auto& lista : listas) {
        const pid_t pid = ::fork();
        if (pid == 0) {
            ::dup2(partida[0], STDIN_FILENO);
            ::dup2(prontos[1], STDOUT_FILENO);
            const int nada = ::open("/dev/null", O_WRONLY);
            ::dup2(nada, STDERR_FILENO);
            std::vector<char*> argv;
            std::vector<std::string> copia = lista;
            for (auto& a : copia) argv.push_back(a.data());
            argv.push_back(nullptr);
            ::execv(argv[0], argv.data());
            ::_exit(127);
        }
        filhos.push_back(pid);
    }
    ::close(partida[0]);
    ::close(prontos[1]);
    // "ready\n" from each: six bytes, written whole into the pipe.
    std::size_t lidos = 0;
    char b[4096];
    while (lidos < 6 * listas.size()) {
        const ssize_t k = ::read(prontos[0], b, std::min(sizeof b, 6 * listas.size() - lidos));
        if (k <= 0) break;
        lidos += static_cast<std::size_t>(k);
    }
    const double t0 = agora();
    ::close(partida[1]);  // go
    Rodada r;
    for (pid_t pid : filhos) {
        int estado = 0;
        ::waitpid(pid, &estado, 0);
        if (WIFEXITED(estado) && WEXITSTATUS(estado) == 0) ++r.sucessos;
    }
    r.segundos = agora() - t0;
    ::close(prontos[0]);
    return r;
}

// The anchor's server: every connection's bytes straight back.
class Eco {
public:
    Eco() {
        escuta_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(escuta_, reinterpret_cast<sockaddr*>(&a), sizeof a);
        ::listen(escuta_, SOMAXCONN);
        socklen_t n = sizeof a;
        ::getsockname(escuta_, reinterpret_cast<sockaddr*>(&a), &n);
        porta_ = ntohs(a.sin_port);
        aceitador_ = std::thread([this] {
            for (;;) {
                const int fd = ::accept4(escuta_, nullptr, nullptr, SOCK_CLOEXEC);
                if (fd < 0) return;
                std::thread([fd] {
                    char b[65536];
                    ssize_t k;
                    while ((k = ::recv(fd, b, sizeof b, 0)) > 0) {
                        for (ssize_t feito = 0; feito < k;) {
                            const ssize_t e = ::send(fd, b + feito, static_cast<std::size_t>(k - feito), MSG_NOSIGNAL);
                            if (e <= 0) break;
                            feito += e;
                        }
                    }
                    ::close(fd);
                }).detach();
            }
        });
    }
    ~Eco() {
        ::shutdown(escuta_, SHUT_RDWR);
        ::close(escuta_);
        aceitador_.join();
    }
    int porta() const { return porta_; }

private:
    int escuta_ = -1;
    int porta_ = 0;
    std::thread aceitador_;
};

}  // namespace

int main(int argc, char** argv) {
    const int n = argc > 1 ? std::atoi(argv[1]) : 200;
    const std::size_t kib = argc > 2 ? static_cast<std::size_t>(std::atoi(argv[2])) : 64;
    if (n < 1 || kib < 1) {
        std::fprintf(stderr, "usage: reception_bench [N] [KiB per declaration]\n");
        return 2;
    }
    const fs::path pasta = fs::temp_directory_path() / ("reception-bench-" + std::to_string(::getpid()));
    fs::create_directories(pasta);
    const teste::ChavesTeste& chaves = teste::chaves();

    std::vector<std::string> numeros;
    std::map<std::string, std::string> enviado;  // taxpayer number -> the bytes of its file
    std::vector<std::vector<std::string>> remetentes, ecos;
    for (int i = 0; i < n; ++i) {
        char ni[16];
        std::snprintf(ni, sizeof ni, "9%010d", i);
        const std::string d = dados(kib * 1024, static_cast<unsigned>(i));
        const fs::path arquivo = pasta / (std::string(ni) + ".sel");
        std::ofstream(arquivo, std::ios::binary) << d;
        enviado[ni] = d;
        ecos.push_back({QND_SENDER, "--echo", "0", arquivo.string()});
        remetentes.push_back({QND_SENDER, "0", chaves.modulo_hex, chaves.arquivo_privado_pem, arquivo.string(), ni});
    }

    // The anchor.
    Rodada ancora;
    {
        Eco eco;
        for (auto& e : ecos) e[2] = std::to_string(eco.porta());
        ancora = rodar(ecos);
    }

    // The reception server with its store.
    recepcao::Configuracao c;
    c.chave_servidor_pem = chaves.servidor_pem;
    c.chave_arquivo_pem = chaves.arquivo_publico_pem;
    c.chave_recibo = "chave do banco de provas";
    const fs::path loja = pasta / "recebidos";
    c.pasta_recebidos = loja;
    c.porta = 0;
    c.sessoes_maximas = std::max(256, n);
    std::atomic<int> linhas{0};
    c.registrar = [&](std::string_view) { ++linhas; };
    recepcao::ServidorRecepcao servidor(c);
    std::string erro;
    if (!servidor.iniciar(erro)) {
        std::fprintf(stderr, "%s\n", erro.c_str());
        return 1;
    }
    for (auto& r : remetentes) r[1] = std::to_string(servidor.porta());
    const Rodada recepcao = rodar(remetentes);
    servidor.parar();

    // The same with a store that keeps nothing: what the disk's flushes cost.
    Rodada sem_disco;
    {
        recepcao::Configuracao nada = c;
        nada.guardar = false;
        recepcao::ServidorRecepcao rapido(nada);
        if (rapido.iniciar(erro)) {
            for (auto& r : remetentes) r[1] = std::to_string(rapido.porta());
            sem_disco = rodar(remetentes);
        }
    }

    // Every delivery stored once, byte for byte what its sender sent.
    int identicas = 0;
    for (int numero = 1; numero <= n; ++numero) {
        const std::string cab = qnd::read_regular_file(loja / (std::to_string(numero) + ".cab"), 4096).bytes;
        std::size_t fim = cab.find(":0123456789:");
        if (fim == std::string::npos) continue;
        const std::size_t inicio = cab.rfind(':', fim - 1) + 1;
        const auto it = enviado.find(cab.substr(inicio, fim - inicio));
        const std::string sel =
            qnd::read_regular_file(loja / (std::to_string(numero) + ".sel"), 1u << 30).bytes;
        if (it != enviado.end() && sel == it->second) {
            ++identicas;
            enviado.erase(it);
        }
    }
    std::error_code ec;
    fs::remove_all(pasta, ec);

    const double por_segundo = recepcao.segundos > 0 ? n / recepcao.segundos : 0;
    const double ancora_por_segundo = ancora.segundos > 0 ? n / ancora.segundos : 0;
    std::printf("reception: %d senders at once, %zu KiB each: %d receipts, %d stored copies identical, %d log lines\n",
                n, kib, recepcao.sucessos, identicas, linhas.load());
    std::printf("  reception server: %.1f sessions/s (%.3f s)\n", por_segundo, recepcao.segundos);
    std::printf("  anchor, plain TCP echo of the same bytes: %.1f sessions/s (%.3f s, %d echoed whole)\n",
                ancora_por_segundo, ancora.segundos, ancora.sucessos);
    std::printf("  ratio reception/echo: %.3f\n", ancora_por_segundo > 0 ? por_segundo / ancora_por_segundo : 0.0);
    std::printf("  the same with a store that keeps nothing: %.1f sessions/s, ratio to the echo %.3f\n",
                sem_disco.segundos > 0 ? n / sem_disco.segundos : 0.0,
                sem_disco.segundos > 0 && ancora_por_segundo > 0 ? n / sem_disco.segundos / ancora_por_segundo : 0.0);
    return recepcao.sucessos == n && identicas == n && ancora.sucessos == n ? 0 : 1;
}
