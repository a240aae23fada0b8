// reception-server: the server side of the transmission protocol, for tests
// and the demo. `reception-server --help` lists the options and scenarios.
//
// The receipts' authentication key is read from the transmission settings
// (Korvane32.ini, [Recepcao] ChaveRecibo) in the configuration folder.
// SIGINT and SIGTERM stop accepting, let the sessions in flight end, print
// how many clients each limit let go, and exit with 0.
#include <pthread.h>
#include <signal.h>

#include <csignal>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <optional>
#include <string>
#include <system_error>

#include "outside/pandrel32/autenticacao.hpp"
#include "platform/console.hpp"
#include "platform/paths.hpp"
#include "tools/reception-server/servidor.hpp"

namespace {

// `nome`: the name the server was started under (installed, quendaloft-reception-server).
void uso(std::FILE* f, const std::string& nome) {
    // The help text's defaults come from a default-built Configuracao, so they match what the
    // server starts with.
    const recepcao::Configuracao padrao;
    const recepcao::Limites& l = padrao.limites;
    const auto seg = [](std::chrono::milliseconds t) { return recepcao::seconds_text(t.count()); };
    // The arguments follow the placeholders in order: name, size, two counts, handshake time,
    // rate, window, close time, scenarios.
    std::fprintf(f,
                 "usage: %s --server-key PEM --keyfile-public PEM [options]\n"
                 "  --listen A,B,...        IPv4 addresses to listen on (default 127.0.0.1)\n"
                 "  --port N                TCP port, the same on every address (default 3456; 0: any free)\n"
                 "  --store DIR             where deliveries are kept (default: recebidos in the data folder)\n"
                 "  --keep-nothing          FOR BENCHMARKS ONLY: store nothing, yet send receipts\n"
                 "  --max-size BYTES        the largest declaration taken (default %llu)\n"
                 "  --max-sessions N        clients served at once (default %d); more wait for a free session\n"
                 "  --max-per-address N     sessions at once from one client address, and as many of its\n"
                 "                          connections in the handshake or awaiting their close (default %d;\n"
                 "                          0: no limit); a session over it gets reply 401, a connection is closed\n"
                 "  --handshake-time S      the whole handshake, from the accept to the header (default %s)\n"
                 "  --min-upload-rate B     bytes per second an upload keeps up over every --rate-window\n"
                 "                          (default %llu; 0: no least pace)\n"
                 "  --rate-window S         the stretch the least pace is judged over (default %s)\n"
                 "  --close-time S          how long a client with its last reply may neither read nor close\n"
                 "                          (default %s)\n"
                 "  --scenario S            the reply script for every address (default entrega)\n"
                 "  --scenario-for ADDR=S   the reply script for one address\n"
                 "  --version-text TEXT     the version text of the date-time answer (default \"0;0;\"); what\n"
                 "                          follows its second ';' names the accepted certificate root\n"
                 "  --help                  this text\n"
                 "scenarios:\n%s",
                 nome.c_str(), static_cast<unsigned long long>(recepcao::kTamanhoMaximoPadrao), padrao.sessoes_maximas,
                 l.sessoes_por_endereco, seg(l.acordo).c_str(), static_cast<unsigned long long>(l.taxa_minima),
                 seg(l.janela_taxa).c_str(), seg(l.fechamento).c_str(), recepcao::descricao_roteiros().c_str());
}

int erro_de_uso(const std::string& nome, const std::string& texto) {
    std::fprintf(stderr, "%s: %s\n", nome.c_str(), texto.c_str());
    uso(stderr, nome);
    // Exit code 2 marks a usage error, apart from 1 for a failed start.
    return 2;
}

bool numero(const std::string& texto, unsigned long long& valor) {
    // Digits only, so a sign, space or empty text is refused before strtoull could accept it.
    if (texto.empty() || texto.find_first_not_of("0123456789") != std::string::npos) return false;
    // Reset first because strtoull sets errno only on failure, such as ERANGE for a value past
    // unsigned long long.
    errno = 0;
    valor = std::strtoull(texto.c_str(), nullptr, 10);
    return errno == 0;
}

// Seconds, fractions allowed, more than 0 and at most a day.
bool segundos(const std::string& texto, std::chrono::milliseconds& valor) {
    char* fim = nullptr;
    const double s = std::strtod(texto.c_str(), &fim);
    // The whole text must parse; !(s > 0) also refuses NaN, and the upper bound is one day.
    if (fim == texto.c_str() || *fim != '\0' || !(s > 0) || s > 86400) return false;
    valor = std::chrono::milliseconds(static_cast<long long>(s * 1000));
    // "1.5" gives 1500 ms; "0.0004" truncates to 0 ms and is refused here.
    return valor.count() > 0;
}

}  // namespace

int main(int argc, char** argv) {
    const std::string nome = qnd::console::program_name(argc > 0 ? argv[0] : nullptr, "reception-server");
    recepcao::Configuracao config;
    // Sessions are not kept in any history.
    config.historico = 0;  // nobody asks a running program for its sessions
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        std::string v;
        // Takes the next argument as the option's value; on the last argument it fails, and the
        // option falls through to the unknown-or-incomplete error.
        auto valor = [&]() {
            if (i + 1 >= argc) return false;
            v = argv[++i];
            return true;
        };
        unsigned long long n = 0;
        if (a == "--help" || a == "-h") {
            uso(stdout, nome);
            return 0;
        } else if (a == "--server-key" && valor()) {
            config.chave_servidor_pem = v;
        } else if (a == "--keyfile-public" && valor()) {
            config.chave_arquivo_pem = v;
        } else if (a == "--port" && valor()) {
            // Port 0 passes, and the printed port then shows the one picked.
            if (!numero(v, n) || n > 65535) return erro_de_uso(nome, "not a port: " + v);
            config.porta = static_cast<int>(n);
        } else if (a == "--store" && valor()) {
            config.pasta_recebidos = v;
        } else if (a == "--keep-nothing") {
            config.guardar = false;
        } else if (a == "--max-size" && valor()) {
            if (!numero(v, n)) return erro_de_uso(nome, "not a size: " + v);
            config.tamanho_maximo = n;
        } else if (a == "--max-sessions" && valor()) {
            // At least one session; 0 would serve nobody.
            if (!numero(v, n) || n < 1 || n > 65536) return erro_de_uso(nome, "not a session count: " + v);
            config.sessoes_maximas = static_cast<int>(n);
        } else if (a == "--max-per-address" && valor()) {
            // 0 is allowed here and means no per-address limit.
            if (!numero(v, n) || n > 65536) return erro_de_uso(nome, "not a session count: " + v);
            config.limites.sessoes_por_endereco = static_cast<int>(n);
        } else if (a == "--handshake-time" && valor()) {
            if (!segundos(v, config.limites.acordo)) return erro_de_uso(nome, "not a time: " + v);
        } else if (a == "--min-upload-rate" && valor()) {
            if (!numero(v, n) || n > (1ull << 30)) return erro_de_uso(nome, "not a rate: " + v);
            config.limites.taxa_minima = n;
        } else if (a == "--rate-window" && valor()) {
            if (!segundos(v, config.limites.janela_taxa)) return erro_de_uso(nome, "not a time: " + v);
        } else if (a == "--close-time" && valor()) {
            if (!segundos(v, config.limites.fechamento)) return erro_de_uso(nome, "not a time: " + v);
        } else if (a == "--listen" && valor()) {
            config.enderecos.clear();
            std::size_t inicio = 0;
            for (;;) {
                const std::size_t fim = v.find(',', inicio);
                config.enderecos.push_back(v.substr(inicio, fim - inicio));
                if (fim == std::string::npos) break;
                inicio = fim + 1;
            }
        } else if (a == "--version-text" && valor()) {
            // The version text replaces the whole list with this one entry.
            config.consulta.versoes = {v};
        } else if (a == "--scenario" && valor()) {
            if (!recepcao::ler_roteiro(v, config.padrao)) return erro_de_uso(nome, "unknown scenario: " + v);
        } else if (a == "--scenario-for" && valor()) {
            // Split at the first '=', so the scenario part may itself hold '='.
            const std::size_t igual = v.find('=');
            recepcao::Roteiro r;
            if (igual == std::string::npos || !recepcao::ler_roteiro(v.substr(igual + 1), r)) {
                return erro_de_uso(nome, "not ADDRESS=SCENARIO: " + v);
            }
            // A later --scenario-for for the same address replaces the earlier one.
            config.por_endereco[v.substr(0, igual)] = r;
        } else {
            return erro_de_uso(nome, "unknown or incomplete option: " + a);
        }
    }
    if (config.chave_servidor_pem.empty() || config.chave_arquivo_pem.empty()) {
        return erro_de_uso(nome, "--server-key and --keyfile-public are required");
    }
    // Looked for only where the configuration folder is: reading a setting
    // makes no folder.
    std::error_code sem_pasta;
    // The error_code overload does not throw; a missing folder or a failed check both skip the
    // lookup.
    if (auto chave = std::filesystem::is_directory(qnd::paths::config_dir_location(), sem_pasta)
                         ? qnd::recibo::chave_configurada()
                         : std::nullopt) {
        config.chave_recibo = *chave;
    } else {
        // The server still starts; only the receipts go without authentication.
        std::fprintf(stderr, "reception-server: no receipt key configured; receipts will not authenticate\n");
    }

    // The stop signals are taken by this thread alone, the session threads
    // inherit the mask; a file-size limit fails a write instead of ending us.
    sigset_t parada;
    sigemptyset(&parada);
    sigaddset(&parada, SIGINT);
    sigaddset(&parada, SIGTERM);
    // Blocked before the server starts its threads, so they inherit the mask and the signals reach
    // only sigwait here.
    pthread_sigmask(SIG_BLOCK, &parada, nullptr);
    std::signal(SIGPIPE, SIG_IGN);
    std::signal(SIGXFSZ, SIG_IGN);

    recepcao::ServidorRecepcao servidor(config);
    std::string erro;
    if (!servidor.iniciar(erro)) {
        std::fprintf(stderr, "reception-server: %s\n", erro.c_str());
        return 1;
    }
    std::fprintf(stderr, "reception-server: store %s%s\n", servidor.pasta().c_str(),
                 config.guardar ? "" : " (keeping nothing)");
    std::printf("listening on port %d\n", servidor.porta());
    std::fflush(stdout);
    int sinal = 0;
    // sigwait returns nonzero only on error; the loop retries until a signal is actually taken.
    while (sigwait(&parada, &sinal) != 0) {
    }
    std::fprintf(stderr, "reception-server: signal %d, stopping after %d session(s) in flight\n", sinal,
                 servidor.sessoes_ativas());
    // Returns once the server has stopped, so the refusal summary below is final.
    servidor.parar();
    std::fprintf(stderr, "reception-server: stopped; clients let go under the limits: %s\n",
                 servidor.recusas().summary().c_str());
    return 0;
}
