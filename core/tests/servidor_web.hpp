#pragma once
// A web server for the code-table download: Python's http.server over
// <raiz>/web, started for the length of one test.
#include "core/tests/ambiente_teste.hpp"
#include "platform/testing/gui_testing.hpp"

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <string>

namespace qnd::core::testes {

class ServidorWeb {
public:
    explicit ServidorWeb(const std::filesystem::path& raiz) {
        const std::filesystem::path porta = raiz / "porta";
        const std::string script = std::string(QND_SOURCE_DIR) + "/transmission/tests/servidor_http.py";
        const std::string web = (raiz / "web").string(), p = porta.string(), log = (raiz / "pedidos.log").string();
        pid_ = ::fork();
        // In the child, exec replaces the process; if it fails, _exit(127) ends the child without
        // running the test's destructors or returning into test code.
        if (pid_ == 0) {
            ::execlp("python3", "python3", script.c_str(), web.c_str(), p.c_str(), log.c_str(), nullptr);
            ::_exit(127);
        }
        if (qnd::testing::wait_until([&] { return std::filesystem::exists(porta) && !qnd::testing::file_contents(porta).empty(); }, 15000)) {
            host = "127.0.0.1:" + qnd::testing::file_contents(porta);
            while (!host.empty() && (host.back() == '\n' || host.back() == '\r')) host.pop_back();
        }
    }
    ~ServidorWeb() {
        if (pid_ > 0) {
            ::kill(pid_, SIGTERM);
            ::waitpid(pid_, nullptr, 0);
        }
    }
    // Not copyable: two owners of one pid would signal and reap it twice.
    ServidorWeb(const ServidorWeb&) = delete;
    ServidorWeb& operator=(const ServidorWeb&) = delete;
    std::string host;

private:
    pid_t pid_ = -1;
};

}  // namespace qnd::core::testes
