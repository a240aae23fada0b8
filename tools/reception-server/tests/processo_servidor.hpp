#pragma once
// For the server's tests: build/out/reception-server run as its own process,
// as a user runs it, with what /proc tells about it.
#include <sys/types.h>

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

namespace recepcao::teste {

class ProcessoServidor {
public:
    // Starts the program with `--port 0`, the test keys, `argumentos` and
    // the extra environment; its standard error goes to `registro`.
    ProcessoServidor(const std::vector<std::string>& argumentos, const std::filesystem::path& registro,
                     const std::vector<std::pair<std::string, std::string>>& ambiente = {});
    ~ProcessoServidor();
    ProcessoServidor(const ProcessoServidor&) = delete;
    ProcessoServidor& operator=(const ProcessoServidor&) = delete;

    // The port it listens on; 0 when it did not start.
    int porta() const { return porta_; }
    pid_t pid() const { return pid_; }
    bool vivo() const;

    // A field of /proc/<pid>/status in its own unit (kB for memory), -1 when absent.
    long status(const char* campo) const;
    // Open descriptors.
    long descritores() const;

    // Sends the signal and waits: the exit code, or 128 + the signal that ended it.
    int encerrar(int sinal);
    // What it wrote on standard error so far.
    std::string registro() const;

private:
    pid_t pid_ = -1;
    int porta_ = 0;
    std::filesystem::path registro_;
};

// A Korvane32.ini with the receipt key (hex) in this program's configuration folder.
void configurar_chave_recibo(const std::string& chave);

}  // namespace recepcao::teste
