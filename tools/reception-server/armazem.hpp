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
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/atomic_file.hpp"
#include "platform/unique_fd.hpp"

namespace recepcao {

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
    // `guardar` false: the store keeps nothing (benchmarks), numbers still count.
    Armazem(std::filesystem::path pasta, bool guardar);

    // Makes the folder (0700, narrowed when it was wider) and finds the
    // first free number. 0 or the errno. A folder that goes missing later is
    // not made again: a store whose disk went away must not fill another.
    //
    // A server killed in the middle of a delivery leaves N.sel (and N.cab)
    // under their final names without N.rec, and of an upload a hidden
    // temporary: no client got a receipt for them. They are moved to
    // `incompletos/` (N.sel and N.cab as they are, a temporary without its
    // leading dot), one line in `avisos` for each, unless another server
    // works on the same store now (it may be in the middle of one): the
    // store stays locked, shared, while this server runs.
    [[nodiscard]] int preparar(std::vector<std::string>& avisos);

    Entrega nova_entrega() { return Entrega(*this); }
    // This server no longer works on the store (it has stopped).
    void largar() { trava_.reset(); }

    const std::filesystem::path& pasta() const { return pasta_; }
    bool guarda() const { return guardar_; }
    std::filesystem::path caminho(std::uint64_t numero, const char* extensao) const;

private:
    friend class Entrega;
    // Moves what has no receipt to `incompletos/`.
    [[nodiscard]] int recolher_incompletas(std::vector<std::string>& avisos);

    std::filesystem::path pasta_;
    bool guardar_;
    std::atomic<std::uint64_t> proximo_{1};
    qnd::UniqueFd trava_;  // the store's folder, locked while this server runs
};

}  // namespace recepcao
