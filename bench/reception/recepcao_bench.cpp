// The reception server under N clients at once. N sender processes
// (reception_sender) each send one declaration through the transmission's
// session and dialog, the key exchange through the key-media kit and a key
// file of its own as the client runs it, to the server of this process with
// its real store; every one must be answered with its receipt and every
// stored copy must be the bytes its sender sent. The anchor, measured in the
// same run: the same N processes sending the same bytes to a plain TCP echo
// in this process and reading them back. Process start-up is outside both:
// the clock starts when every sender is ready and is told to go, and stops
// when the last one has ended.
//
// What is measured is the server: where the machine allows, it (and the
// echo) runs on one half of this process's processors and the senders on
// the other, and the processor time of this process over a round, which is
// the server's alone, is printed per session against the echo's. Rounds
// alternate which side goes first; figures are the median and min-max over
// the rounds.
//
//   reception_bench [N] [KiB per declaration] [rounds]      (defaults 200, 64 and 3)
#include <fcntl.h>
#include <netinet/in.h>
#include <sched.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "bench/reception/maquina.hpp"
#include "bench/run/command_line.hpp"
#include "bench/run/scratch.hpp"
#include "bench/timer/pair_timer.hpp"
#include "platform/read_file.hpp"
#include "tools/reception-server/servidor.hpp"
#include "transmission/testing/meio_teste.hpp"

extern char** environ;

namespace {

namespace b = qnd::bench;
namespace fs = std::filesystem;

double processador() {
    timespec t{};
    ::clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

std::string dados(std::size_t n, unsigned semente) {
    std::mt19937 gerador(semente);
    std::string d(n, '\0');
    for (char& c : d) c = static_cast<char>(gerador());
    return d;
}

// The processors of this process, split between the server and the senders.
struct Processadores {
    cpu_set_t servidor{};
    cpu_set_t remetentes{};
    bool separados = false;
    std::string texto;
};

std::string lista(const std::vector<int>& cpus) {
    std::string t;
    for (std::size_t i = 0; i < cpus.size();) {
        std::size_t j = i;
        while (j + 1 < cpus.size() && cpus[j + 1] == cpus[j] + 1) ++j;
        if (!t.empty()) t += ",";
        t += std::to_string(cpus[i]) + (j > i ? "-" + std::to_string(cpus[j]) : "");
        i = j + 1;
    }
    return t;
}

Processadores dividir() {
    Processadores p;
    cpu_set_t todos;
    CPU_ZERO(&todos);
    ::sched_getaffinity(0, sizeof todos, &todos);
    std::vector<int> ids;
    for (int c = 0; c < CPU_SETSIZE; ++c) {
        if (CPU_ISSET(c, &todos)) ids.push_back(c);
    }
    p.servidor = p.remetentes = todos;
    if (ids.size() < 2) {
        p.texto = "server and senders share processor " + lista(ids);
        return p;
    }
    CPU_ZERO(&p.servidor);
    CPU_ZERO(&p.remetentes);
    const std::size_t metade = ids.size() / 2;
    std::vector<int> s(ids.begin(), ids.begin() + static_cast<long>(metade)), r(ids.begin() + static_cast<long>(metade), ids.end());
    for (int c : s) CPU_SET(c, &p.servidor);
    for (int c : r) CPU_SET(c, &p.remetentes);
    p.separados = true;
    p.texto = "server on processors " + lista(s) + ", senders on " + lista(r);
    return p;
}

// One sender to start: its arguments and its environment, made before any
// fork, so that the child calls nothing but what is safe in a process
// forked from one with threads.
struct Lancamento {
    std::vector<std::string> args;
    std::vector<std::string> ambiente;
};

struct Rodada {
    double segundos = 0;
    double processador = 0;  // this process's processor seconds over the round
    int sucessos = 0;
};

Rodada rodar(const std::vector<Lancamento>& lancamentos, const cpu_set_t& afinidade) {
    std::vector<std::vector<char*>> argvs, envps;
    for (const Lancamento& l : lancamentos) {
        std::vector<char*> a, e;
        for (const std::string& s : l.args) a.push_back(const_cast<char*>(s.c_str()));
        for (const std::string& s : l.ambiente) e.push_back(const_cast<char*>(s.c_str()));
        a.push_back(nullptr);
        e.push_back(nullptr);
        argvs.push_back(std::move(a));
        envps.push_back(std::move(e));
    }
    int partida[2], prontos[2];
    if (::pipe2(partida, O_CLOEXEC) != 0 || ::pipe2(prontos, O_CLOEXEC) != 0) return {};
    const int nada = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
    std::vector<pid_t> filhos;
    for (std::size_t i = 0; i < argvs.size(); ++i) {
        const pid_t pid = ::fork();
        if (pid == 0) {
            ::dup2(partida[0], STDIN_FILENO);
            ::dup2(prontos[1], STDOUT_FILENO);
            ::dup2(nada, STDERR_FILENO);
            ::sched_setaffinity(0, sizeof afinidade, &afinidade);
            ::execve(argvs[i][0], argvs[i].data(), envps[i].data());
            ::_exit(127);
        }
        if (pid > 0) filhos.push_back(pid);
    }
    ::close(nada);
    ::close(partida[0]);
    ::close(prontos[1]);
    // "ready\n" from each: six bytes, written whole into the pipe.
    std::size_t lidos = 0;
    char buffer[4096];
    while (lidos < 6 * filhos.size()) {
        const ssize_t k = ::read(prontos[0], buffer, std::min(sizeof buffer, 6 * filhos.size() - lidos));
        if (k <= 0) break;
        lidos += static_cast<std::size_t>(k);
    }
    const double t0 = b::now();
    const double p0 = processador();
    ::close(partida[1]);  // go
    Rodada r;
    for (pid_t pid : filhos) {
        int estado = 0;
        ::waitpid(pid, &estado, 0);
        if (WIFEXITED(estado) && WEXITSTATUS(estado) == 0) ++r.sucessos;
    }
    r.segundos = b::now() - t0;
    r.processador = processador() - p0;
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
                ++abertas_;
                std::thread([this, fd] {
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
                    --abertas_;
                }).detach();
            }
        });
    }
    ~Eco() {
        ::shutdown(escuta_, SHUT_RDWR);
        ::close(escuta_);
        aceitador_.join();
        while (abertas_ > 0) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    int porta() const { return porta_; }

private:
    int escuta_ = -1;
    int porta_ = 0;
    std::atomic<int> abertas_{0};
    std::thread aceitador_;
};

// Every delivery stored once, byte for byte what its sender sent.
int copias_identicas(const fs::path& loja, int n, std::map<std::string, std::string> enviado) {
    int identicas = 0;
    for (int numero = 1; numero <= n; ++numero) {
        const std::string cab = qnd::read_regular_file(loja / (std::to_string(numero) + ".cab"), 4096).bytes;
        const std::size_t fim = cab.find(":0123456789:");
        if (fim == std::string::npos) continue;
        const std::size_t inicio = cab.rfind(':', fim - 1) + 1;
        const auto it = enviado.find(cab.substr(inicio, fim - inicio));
        const std::string sel = qnd::read_regular_file(loja / (std::to_string(numero) + ".sel"), 1u << 30).bytes;
        if (it != enviado.end() && sel == it->second) {
            ++identicas;
            enviado.erase(it);
        }
    }
    return identicas;
}

void imprimir(const char* rotulo, const char* unidade, const b::Spread& s, int casas) {
    std::printf("%s%.*f%s%s median (%.*f-%.*f)", rotulo, casas, s.median, *unidade != '\0' ? " " : "", unidade, casas,
                s.min, casas, s.max);
}

}  // namespace

int main(int argc, char** argv) {
    const b::CommandLine linha(
        argc, argv, "reception_bench", "[N] [KiB per declaration] [rounds]",
        "N sender processes at once (default 200) against the reception server, each sending one\n"
        "declaration (default 64 KiB) through the transmission's session and dialog, the key exchange\n"
        "through the key-media kit, against the same processes sending the same bytes to a plain TCP\n"
        "echo; every receipt and every stored copy checked. Rounds: default 3. Files in the temporary\n"
        "folder.",
        3);
    const int n = static_cast<int>(linha.number(0, 200, 1, 4096));
    const std::size_t kib = linha.number(1, 64, 1, 1024 * 1024);
    const int rodadas = static_cast<int>(linha.number(2, 3, 1, 1000));
    const fs::path pasta = b::make_scratch("reception_bench", b::ScratchPlace::Temporary);
    fs::create_directories(pasta / "config");
    ::setenv("QND_WINDIR", (pasta / "config").c_str(), 1);  // the kit's settings, not the user's
    if (std::getenv("QND_LIBDIR") == nullptr) ::setenv("QND_LIBDIR", QND_OUTPUT_DIR, 1);
    const teste::ChavesTeste& chaves = teste::chaves();
    if (chaves.arquivo_chave_kit.empty()) {
        std::fprintf(stderr, "the kit's key file could not be made\n");
        return 1;
    }

    // The server's threads, made from here on, inherit this thread's processors.
    const Processadores cpus = dividir();
    ::sched_setaffinity(0, sizeof cpus.servidor, &cpus.servidor);

    // Each sender a machine of its own: its own key file and kit section.
    std::vector<std::string> ambiente;
    for (char** e = environ; *e != nullptr; ++e) {
        if (std::strncmp(*e, "QND_SHM_PREFIX=", 15) != 0) ambiente.emplace_back(*e);
    }
    std::map<std::string, std::string> enviado;  // taxpayer number -> the bytes of its file
    std::vector<Lancamento> remetentes, ecos;
    fs::create_directories(pasta / "remetentes");
    for (int i = 0; i < n; ++i) {
        char ni[16];
        std::snprintf(ni, sizeof ni, "9%010d", i);
        const std::string d = dados(kib * 1024, static_cast<unsigned>(i));
        const fs::path arquivo = pasta / "remetentes" / (std::string(ni) + ".sel");
        std::ofstream(arquivo, std::ios::binary) << d;
        const fs::path chave = pasta / "remetentes" / (std::string(ni) + ".dat");
        fs::copy_file(chaves.arquivo_chave_kit, chave);
        enviado[ni] = d;
        Lancamento eco{{QND_SENDER, "--echo", "0", arquivo.string()}, ambiente};
        Lancamento r{{QND_SENDER, "0", chaves.modulo_hex, chave.string(), arquivo.string(), ni}, ambiente};
        r.ambiente.push_back("QND_SHM_PREFIX=" + std::string(b::shared_prefix()) + std::to_string(i) + "-");
        ecos.push_back(std::move(eco));
        remetentes.push_back(std::move(r));
    }

    recepcao::Configuracao c;
    c.chave_servidor_pem = chaves.servidor_pem;
    c.chave_arquivo_pem = chaves.arquivo_publico_pem;
    c.chave_recibo = "chave do banco de provas";
    c.porta = 0;
    c.sessoes_maximas = std::max(256, n);
    c.limites.sessoes_por_endereco = 0;  // every sender comes from loopback
    c.historico = 0;
    std::atomic<int> linhas{0};
    c.registrar = [&](std::string_view) { ++linhas; };

    const std::string antes = recepcao_bench::maquina();
    std::vector<double> por_segundo, eco_por_segundo, sem_disco_por_segundo, razao, razao_sem_disco;
    std::vector<double> ms_sessao, ms_eco, ms_sem_disco, razao_processador;
    int recibos = 0, identicas = 0, ecoados = 0, sem_disco_recibos = 0;
    for (int rodada = 0; rodada < rodadas; ++rodada) {
        Rodada ancora, recepcao, sem_disco;
        const auto medir_eco = [&] {
            Eco eco;
            for (auto& e : ecos) e.args[2] = std::to_string(eco.porta());
            ancora = rodar(ecos, cpus.remetentes);
        };
        const auto medir_servidor = [&] {
            recepcao::Configuracao com_loja = c;
            const fs::path loja = pasta / ("recebidos-" + std::to_string(rodada));
            com_loja.pasta_recebidos = loja;
            {
                recepcao::ServidorRecepcao servidor(com_loja);
                std::string erro;
                if (!servidor.iniciar(erro)) {
                    std::fprintf(stderr, "%s\n", erro.c_str());
                    std::exit(1);
                }
                for (auto& r : remetentes) r.args[1] = std::to_string(servidor.porta());
                recepcao = rodar(remetentes, cpus.remetentes);
            }
            identicas += copias_identicas(loja, n, enviado);
            std::error_code ec;
            fs::remove_all(loja, ec);
        };
        // The anchor first in even rounds, the server in odd ones.
        if (rodada % 2 == 0) {
            medir_eco();
            medir_servidor();
        } else {
            medir_servidor();
            medir_eco();
        }
        {
            recepcao::Configuracao nada = c;
            nada.guardar = false;
            recepcao::ServidorRecepcao rapido(nada);
            std::string erro;
            if (rapido.iniciar(erro)) {
                for (auto& r : remetentes) r.args[1] = std::to_string(rapido.porta());
                sem_disco = rodar(remetentes, cpus.remetentes);
            }
        }
        recibos += recepcao.sucessos;
        ecoados += ancora.sucessos;
        sem_disco_recibos += sem_disco.sucessos;
        por_segundo.push_back(n / recepcao.segundos);
        eco_por_segundo.push_back(n / ancora.segundos);
        sem_disco_por_segundo.push_back(n / sem_disco.segundos);
        razao.push_back(ancora.segundos / recepcao.segundos);
        razao_sem_disco.push_back(ancora.segundos / sem_disco.segundos);
        ms_sessao.push_back(1000.0 * recepcao.processador / n);
        ms_eco.push_back(1000.0 * ancora.processador / n);
        ms_sem_disco.push_back(1000.0 * sem_disco.processador / n);
        razao_processador.push_back(ancora.processador / recepcao.processador);
    }

    std::printf("machine: %s at the start, %s at the end\n", antes.c_str(), recepcao_bench::maquina().c_str());
    std::printf("reception: %d senders at once (key exchange through the kit), %zu KiB each, %d rounds; %s\n", n, kib,
                rodadas, cpus.texto.c_str());
    std::printf("  %d of %d receipts, %d of %d stored copies identical, %d of %d echoed whole, %d log lines\n",
                recibos, n * rodadas, identicas, n * rodadas, ecoados, n * rodadas, linhas.load());
    imprimir("  reception server: ", "sessions/s", b::spread_of(por_segundo), 1);
    imprimir("; anchor, plain TCP echo of the same bytes: ", "sessions/s", b::spread_of(eco_por_segundo), 1);
    imprimir("\n  ratio reception/echo: ", "", b::spread_of(razao), 3);
    imprimir("\n  server processor time per session: ", "ms", b::spread_of(ms_sessao), 3);
    imprimir("; the echo's: ", "ms", b::spread_of(ms_eco), 3);
    imprimir("; ratio echo/server: ", "", b::spread_of(razao_processador), 3);
    imprimir("\n  with a store that keeps nothing: ", "sessions/s", b::spread_of(sem_disco_por_segundo), 1);
    imprimir(", ratio to the echo ", "", b::spread_of(razao_sem_disco), 3);
    imprimir(", processor time per session ", "ms", b::spread_of(ms_sem_disco), 3);
    std::printf(" (%d receipts)\n", sem_disco_recibos);
    const int todos = n * rodadas;
    return recibos == todos && identicas == todos && ecoados == todos && sem_disco_recibos == todos ? 0 : 1;
}
