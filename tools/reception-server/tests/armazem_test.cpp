// The store while its start-up sweep runs: deliveries go on under the right
// numbers meanwhile, and the sweep moves only what a killed server left,
// never what this server has in flight. The sweep is held at its gate (the
// leftovers pass done, the store not yet listed) while the deliveries are
// made, so every case meets the sweep at the same point.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <future>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "platform/read_file.hpp"
#include "platform/unique_fd.hpp"
#include "platform/testing/scratch.hpp"
#include "tools/reception-server/armazem.hpp"
#include "tools/reception-server/tests/cliente_teste.hpp"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using recepcao::Armazem;
using recepcao::Entrega;
using recepcao::teste::nomes_em;

void escrever(const fs::path& p, const std::string& texto) { std::ofstream(p) << texto; }

std::string ler(const fs::path& p) { return qnd::read_regular_file(p, 1 << 20).bytes; }

// Deliveries first..last, whole, as a server left them.
void entregues(const fs::path& pasta, int primeira, int ultima) {
    for (int n = primeira; n <= ultima; ++n) {
        for (const char* e : {".sel", ".cab", ".rec"}) escrever(pasta / (std::to_string(n) + e), "kept");
    }
}

// A process that has ended: the maker of a killed writer's leftovers.
pid_t processo_encerrado() {
    const pid_t pid = ::fork();
    if (pid == 0) ::_exit(0);
    int status = 0;
    ::waitpid(pid, &status, 0);
    return pid;
}

// The store with its sweep held at the gate until soltar().
class ArmazemSegurado {
public:
    explicit ArmazemSegurado(const fs::path& pasta) : armazem(pasta, true) {
        armazem.antes_da_listagem([this] {
            std::unique_lock lock(mutex_);
            solto_.wait(lock, [&] { return solta_; });
        });
        EXPECT_EQ(armazem.preparar(avisos_na_partida, [this](const std::string& a) {
            std::lock_guard lock(mutex_);
            avisos_.push_back(a);
        }),
                  0);
    }
    ~ArmazemSegurado() { soltar(); }
    void soltar() {
        {
            std::lock_guard lock(mutex_);
            solta_ = true;
        }
        solto_.notify_all();
    }
    std::vector<std::string> avisos_da_varredura() {
        armazem.esperar_varredura();
        std::lock_guard lock(mutex_);
        return avisos_;
    }

    Armazem armazem;
    std::vector<std::string> avisos_na_partida;

private:
    std::mutex mutex_;
    std::condition_variable solto_;
    bool solta_ = false;
    std::vector<std::string> avisos_;
};

// The declaration and its header published: a delivery short of its receipt.
Entrega publicada(Armazem& armazem, const std::string& texto) {
    Entrega e = armazem.nova_entrega();
    EXPECT_EQ(e.abrir(), 0);
    EXPECT_EQ(e.escrever(texto.data(), texto.size()), 0);
    EXPECT_EQ(e.publicar("cabecalho " + texto), 0);
    return e;
}

std::uint64_t entregue(Armazem& armazem, const std::string& texto) {
    Entrega e = publicada(armazem, texto);
    EXPECT_EQ(e.publicar_recibo("recibo " + texto), 0);
    return e.numero();
}

}  // namespace

TEST(ReceptionStoreSweep, DeliveriesWhileItRunsTakeTheNextNumbersAndOnlyTheKilledServersFilesGoAside) {
    const fs::path pasta = qnd::testing::scratch_folder("recebidos");
    entregues(pasta, 1, 40);
    escrever(pasta / "41.sel", "killed before its receipt");
    escrever(pasta / "41.cab", "its header");
    const std::string temporario = ".42.sel.tmp-" + std::to_string(processo_encerrado()) + "-7";
    escrever(pasta / temporario, "an upload a killed server left");

    ArmazemSegurado s(pasta);
    EXPECT_TRUE(s.avisos_na_partida.empty());
    // Before the sweep lists anything: the number past the killed one's,
    // and the next one after it, without waiting for the sweep.
    std::optional<Entrega> em_voo;
    std::uint64_t inteira = 0;
    auto antes = std::async(std::launch::async, [&] {
        em_voo.emplace(publicada(s.armazem, "in flight"));
        inteira = entregue(s.armazem, "whole");
    });
    const bool sem_esperar = antes.wait_for(20s) == std::future_status::ready;
    s.soltar();
    antes.get();
    ASSERT_TRUE(sem_esperar) << "the deliveries waited for the sweep";
    EXPECT_EQ(em_voo->numero(), 42u);
    EXPECT_EQ(inteira, 43u);
    EXPECT_FALSE(fs::exists(pasta / temporario)) << "the leftovers pass comes before any delivery";

    EXPECT_EQ(s.avisos_da_varredura(),
              std::vector<std::string>{"delivery 41 has no receipt: 41.sel 41.cab moved to incompletos/"});
    EXPECT_EQ(nomes_em(pasta / "incompletos"), (std::vector<std::string>{"41.cab", "41.sel"}));
    EXPECT_EQ(ler(pasta / "42.sel"), "in flight") << "a delivery in flight is not a killed server's";
    EXPECT_EQ(ler(pasta / "42.cab"), "cabecalho in flight");
    EXPECT_EQ(em_voo->publicar_recibo("recibo in flight"), 0);
    EXPECT_EQ(ler(pasta / "43.rec"), "recibo whole");
    EXPECT_EQ(entregue(s.armazem, "after"), 44u);
}

// Deliveries 1-10, then none up to 100, then 101-103: the lookups stop at
// the gap. A number found taken there, whole or in part, sends the delivery
// to wait for the sweep, which knows the highest; what took it stays.
TEST(ReceptionStoreSweep, ANumberFoundTakenBeforeItEndsWaitsForItAndGoesPastTheHighest) {
    struct Row {
        const char* name;
        bool another_server;             // holds the store: this one's sweep moves nothing
        std::vector<std::string> before; // files there at the start, besides the deliveries
        std::vector<std::string> after;  // files made once the lookups are done
        int free_first;                  // deliveries that find their numbers free (in the gap)
        std::vector<std::string> warnings;
    };
    const Row rows[] = {
        {"another server's delivery", true, {}, {"11.sel", "11.cab", "11.rec"}, 0, {}},
        // A header an earlier start could not move, where the lookups did not look.
        {"a header left alone", false, {"13.cab"}, {}, 2, {"delivery 13 has no receipt: 13.cab moved to incompletos/"}},
    };
    for (const Row& row : rows) {
        const fs::path pasta = qnd::testing::scratch_folder("recebidos");
        entregues(pasta, 1, 10);
        entregues(pasta, 101, 103);
        for (const std::string& n : row.before) escrever(pasta / n, "kept");
        qnd::UniqueFd outro;
        if (row.another_server) {
            outro.reset(::open((pasta / recepcao::kTravaArmazem).c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600));
            ASSERT_EQ(::flock(outro.get(), LOCK_SH), 0) << "the other server's hold";
        }

        ArmazemSegurado s(pasta);
        EXPECT_EQ(s.avisos_na_partida.size(), row.another_server ? 1u : 0u) << row.name;
        for (const std::string& n : row.after) escrever(pasta / n, "kept");
        for (int i = 0; i < row.free_first; ++i) (void)entregue(s.armazem, "in the gap");
        std::uint64_t numero = 0;
        std::thread entrega([&] { numero = entregue(s.armazem, "late"); });
        s.soltar();
        entrega.join();
        EXPECT_EQ(numero, 104u) << row.name;
        EXPECT_EQ(ler(pasta / "104.sel"), "late") << row.name;
        for (const std::string& n : row.after) EXPECT_EQ(ler(pasta / n), "kept") << row.name << ": " << n;
        EXPECT_EQ(s.avisos_da_varredura(), row.warnings) << row.name;
    }
}
