/*
 * Runs the built reception-server as a child process so tests can drive it the way a user would.
 * The constructor forks and execs it with the test keys and `--port 0`, then reads its first
 * standard-output line to learn the port. Standard error goes to a log file that registro() reads
 * back. status(), descritores() and vivo() inspect the child through /proc. encerrar() signals and
 * reaps the child and sets pid_ to -1, which makes later calls and the destructor do nothing.
 */
#include "tools/reception-server/tests/processo_servidor.hpp"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <span>

#include "platform/hex.hpp"
#include "platform/paths.hpp"
#include "platform/read_file.hpp"
#include "tools/reception-server/tests/cliente_teste.hpp"

namespace recepcao::teste {

namespace fs = std::filesystem;

ProcessoServidor::ProcessoServidor(const std::vector<std::string>& argumentos, const fs::path& registro,
                                   const std::vector<std::pair<std::string, std::string>>& ambiente)
    : registro_(registro) {
    // With `--port 0` the port is not known in advance, so it must be read from the first output
    // line parsed below; the caller's arguments are appended after these defaults.
    std::vector<std::string> args = {QND_OUTPUT_DIR "/reception-server",
                                     "--server-key",
                                     chaves().servidor_pem.string(),
                                     "--keyfile-public",
                                     chaves().arquivo_publico_pem.string(),
                                     "--port",
                                     "0"};
    args.insert(args.end(), argumentos.begin(), argumentos.end());
    int saida[2];
    // If the pipe cannot be made, pid_ stays -1 and porta_ stays 0, so porta() reports a server
    // that did not start.
    if (::pipe2(saida, O_CLOEXEC) != 0) return;
    pid_ = ::fork();
    if (pid_ == 0) {
        ::prctl(PR_SET_PDEATHSIG, SIGKILL);  // a test that dies takes its server along
        for (const auto& [nome, valor] : ambiente) ::setenv(nome.c_str(), valor.c_str(), 1);
        // Both this log descriptor and the pipe are O_CLOEXEC, but dup2 clears that flag on the
        // copy, so only stdout and stderr stay open across exec.
        const int erro = ::open(registro.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        ::dup2(saida[1], STDOUT_FILENO);
        // If the log cannot be opened, the child keeps the test's own standard error.
        if (erro >= 0) ::dup2(erro, STDERR_FILENO);
        std::vector<char*> argv;
        for (auto& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        ::execv(argv[0], argv.data());
        ::_exit(127);
    }
    ::close(saida[1]);
    // "listening on port N", within a generous time for a sanitized build.
    std::string lido;
    const auto limite = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    // The loop ends at the first newline, at the 30-second limit, or at end of file; the 100 ms
    // poll timeout makes the deadline be checked at least every 100 ms.
    while (lido.find('\n') == std::string::npos && std::chrono::steady_clock::now() < limite) {
        pollfd pfd{saida[0], POLLIN, 0};
        if (::poll(&pfd, 1, 100) <= 0) continue;
        char b[256];
        const ssize_t k = ::read(saida[0], b, sizeof b);
        // Zero means every write end is closed (the server exited before printing), and a negative
        // value is a read error; either way no port line will come.
        if (k <= 0) break;
        lido.append(b, static_cast<std::size_t>(k));
    }
    ::close(saida[0]);
    // For example, "listening on port 41234\n" gives 41234; anything else leaves porta_ at 0.
    if (std::sscanf(lido.c_str(), "listening on port %d", &porta_) != 1) porta_ = 0;
}

ProcessoServidor::~ProcessoServidor() {
    if (pid_ > 0) encerrar(SIGKILL);
}

// kill(pid, 0) still succeeds for an exited child that is not yet reaped, so the /proc State
// letter 'Z' is needed to call it dead.
bool ProcessoServidor::vivo() const { return pid_ > 0 && ::kill(pid_, 0) == 0 && status("State") != 'Z'; }

long ProcessoServidor::status(const char* campo) const {
    const auto r = qnd::read_regular_file("/proc/" + std::to_string(pid_) + "/status", 1 << 16);
    // The leading newline keeps "Pid:" from matching inside "PPid:", so a field on the very first
    // line cannot be found this way.
    const std::string chave = std::string("\n") + campo + ":";
    const std::size_t p = r.bytes.find(chave);
    if (p == std::string::npos) return -1;
    const char* valor = r.bytes.c_str() + p + chave.size();
    while (*valor == ' ' || *valor == '\t') ++valor;
    // The State letter comes back as its character code; other fields parse as decimal, so
    // "VmRSS:\t  1234 kB" gives 1234.
    if (*valor >= 'A' && *valor <= 'Z') return *valor;  // State: one letter
    return std::strtol(valor, nullptr, 10);
}

long ProcessoServidor::descritores() const {
    long n = 0;
    std::error_code ec;
    // With the error_code overload, a vanished process makes the directory fail to open, and the
    // count is 0 instead of an exception.
    for (fs::directory_iterator it("/proc/" + std::to_string(pid_) + "/fd", ec), fim; !ec && it != fim;
         it.increment(ec)) {
        ++n;
    }
    return n;
}

int ProcessoServidor::encerrar(int sinal) {
    if (pid_ <= 0) return -1;
    ::kill(pid_, sinal);
    int estado = 0;
    ::waitpid(pid_, &estado, 0);
    pid_ = -1;
    // A SIGKILL death gives 128 + 9 = 137.
    return WIFEXITED(estado) ? WEXITSTATUS(estado) : 128 + WTERMSIG(estado);
}

// Rereads the whole log on each call, capped at 64 MiB.
std::string ProcessoServidor::registro() const { return qnd::read_regular_file(registro_, 1 << 26).bytes; }

void configurar_chave_recibo(const std::string& chave) {
    std::ofstream ini(qnd::paths::config_dir() / "Korvane32.ini", std::ios::binary);
    const std::span bytes(reinterpret_cast<const std::uint8_t*>(chave.data()), chave.size());
    // The key bytes go in as hex, for example "ab" as 6162, with CRLF line endings; the file is
    // truncated on each call.
    ini << "[Recepcao]\r\nChaveRecibo=" << qnd::hex_encode(bytes) << "\r\n";
}

}  // namespace recepcao::teste
