#pragma once
// The store of received declarations: one folder (0700), and for delivery
// number N the files "N.sel" (the declaration as it arrived, deciphered),
// "N.cab" (its header record) and "N.rec" (the receipt sent), each 0600.
// Every file is written under a temporary name, flushed and renamed to its
// final name only when nothing has that name yet; numbers go on from the
// highest one in the folder (and in `incompletos/`), so a restarted server
// never overwrites an earlier delivery nor takes a number again. A delivery
// that fails anywhere removes what it had published, so a number holds a
// whole delivery or nothing; what a killed server left without a receipt is
// moved to `incompletos/` at the next start.
//
// A store of many deliveries is listed after the server starts listening,
// on a thread of its own (the start-up sweep): first what writers killed in
// the folder left (qnd::remove_abandoned_temporaries, which every later
// write in the folder then skips), then what a killed server left without a
// receipt, and the highest number. Until that sweep is done a delivery
// takes the number past the highest found by looking names up (doubling,
// then halving: a few dozen lookups whatever the store holds), and a number
// found taken makes it wait for the sweep. The lookups miss only deliveries
// past a gap longer than the run of them after it (deliveries removed, by
// failures in a row, before a run of later ones): a delivery may then take
// a number of that gap, which no delivery holds. The sweep never moves what
// this server's own deliveries have in flight.
#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <set>
#include <shared_mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "platform/atomic_file.hpp"
#include "platform/unique_fd.hpp"

namespace recepcao {

// The store's lock file: every server that works on the store holds it,
// shared, and exclusively while its start-up sweep moves what a killed one left.
inline constexpr const char* kTravaArmazem = ".trava";

class Armazem;

// One delivery on its way into the store. Whatever it has not published is
// removed when it goes.
class Entrega {
public:
    Entrega(Entrega&&) = default;

    // Each returns 0 or the errno of the failure.
    [[nodiscard]] int abrir();
    [[nodiscard]] int escrever(const void* dados, std::size_t n);
    // The declaration and its header under the next free number.
    [[nodiscard]] int publicar(std::string_view cabecalho);
    [[nodiscard]] int publicar_recibo(std::string_view recibo);
    // Removes every file this delivery published.
    void desfazer();

    std::uint64_t numero() const { return numero_; }
    // The published declaration; empty when the store keeps nothing.
    std::filesystem::path caminho_declaracao() const;

private:
    friend class Armazem;
    explicit Entrega(Armazem& armazem) : armazem_(&armazem) {}
    [[nodiscard]] int publicar_texto(const char* extensao, std::string_view texto);

    Armazem* armazem_;
    std::unique_ptr<qnd::AtomicFile> declaracao_;
    std::uint64_t escritos_ = 0;
    std::uint64_t numero_ = 0;
    int publicados_ = 0;  // files of numero_ this delivery made: .sel, .cab, .rec in that order
};

class Armazem {
public:
    // A line about what the start-up sweep found, from its thread.
    using Aviso = std::function<void(const std::string&)>;

    // `guardar` false: the store keeps nothing (benchmarks), numbers still count.
    Armazem(std::filesystem::path pasta, bool guardar);
    ~Armazem();  // largar()
    Armazem(const Armazem&) = delete;
    Armazem& operator=(const Armazem&) = delete;

    // Makes the folder (0700, narrowed when it was wider), finds the next
    // number by looking names up and starts the start-up sweep. 0 or the
    // errno. A folder that goes missing later is not made again: a store
    // whose disk went away must not fill another.
    //
    // A server killed in the middle of a delivery leaves N.sel (and N.cab)
    // under their final names without N.rec, and of an upload a hidden
    // temporary: no client got a receipt for them. The sweep moves N.sel and
    // N.cab to `incompletos/` as they are, one line to `aviso` for each;
    // the upload's temporary (which held no number yet) the leftovers pass
    // has removed by then, by the platform's rule for what killed writers
    // leave, and any other hidden temporary of a delivery it moves there
    // without its leading dot. It does so unless another
    // server works on the same store now (it may be in the middle of one;
    // one line in `avisos` says so): the store's lock file stays locked,
    // shared, while this server runs, and exclusively until its sweep is
    // done, so a server that starts then waits for that sweep.
    [[nodiscard]] int preparar(std::vector<std::string>& avisos, Aviso aviso);

    // Returns once the start-up sweep is done (or was never needed).
    void esperar_varredura();
    // For tests: called on the sweep's thread once the leftovers pass is
    // done, before the store is listed (set before preparar).
    void antes_da_listagem(std::function<void()> portao) { portao_ = std::move(portao); }

    Entrega nova_entrega() { return Entrega(*this); }
    // This server no longer works on the store (it has stopped): once the
    // sweep is done, the lock goes.
    void largar();

    const std::filesystem::path& pasta() const { return pasta_; }
    bool guarda() const { return guardar_; }
    std::filesystem::path caminho(std::uint64_t numero, const char* extensao) const;

private:
    friend class Entrega;
    void varrer(bool sozinho);
    // Moves what has no receipt to `incompletos/`; the highest number seen into `maior`.
    [[nodiscard]] int recolher_incompletas(std::uint64_t& maior);
    [[nodiscard]] int listar_maior(const std::filesystem::path& pasta, std::uint64_t& maior) const;
    // Whether any file of delivery `n` stands in the store or in `incompletos/`.
    [[nodiscard]] bool numero_em_uso(std::uint64_t n) const;
    [[nodiscard]] std::uint64_t primeiro_livre() const;
    // The sweep is done: numbers go on past `maior`.
    void varredura_feita(std::uint64_t maior);
    // A started delivery's first temporary waits for the sweep to have
    // taken the folder's leftovers pass, so that no delivery pays for it.
    void esperar_inicio_varredura();

    std::filesystem::path pasta_;
    bool guardar_;
    std::atomic<std::uint64_t> proximo_{1};
    qnd::UniqueFd pasta_fd_;  // the store's folder
    qnd::UniqueFd trava_;     // its lock file, locked while this server runs
    Aviso aviso_;
    std::function<void()> portao_;
    std::thread varredura_;

    // Publishing takes it shared; the sweep, exclusively, to move what it
    // found and set the next number.
    std::shared_mutex numeracao_;
    mutable std::mutex estado_;
    std::condition_variable mudou_;
    bool iniciada_ = true;    // the sweep has taken the leftovers pass (or none runs)
    bool varrida_ = true;     // the sweep is done (or none runs)
    std::set<std::uint64_t> em_voo_;  // numbers this server publishes under before the sweep is done
};

}  // namespace recepcao
