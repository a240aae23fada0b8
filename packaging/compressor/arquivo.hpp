#pragma once
// Um arquivo de volume ou de membro, com a sua posição de 64 bits. Os que
// o compressor cria só aparecem inteiros: são gravados num temporário ao
// lado e trocados pelo nome de uma vez ao concluir; os que lê vêm de fora e
// só se abrem quando são arquivos comuns.
#include "platform/atomic_file.hpp"
#include "platform/file_handle.hpp"

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>

namespace qnd::compressor {

class Arquivo {
public:
    Arquivo() = default;
    Arquivo(const Arquivo&) = delete;
    Arquivo& operator=(const Arquivo&) = delete;
    ~Arquivo();

    // Cada um dá 0 ou o errno da falha; tenta duas vezes, para que uma falha
    // passageira da mídia (um disquete recém-inserido) não chegue ao usuário.
    [[nodiscard]] int abrir_leitura(const std::filesystem::path& p);
    [[nodiscard]] int criar(const std::filesystem::path& p);          // aparece ao concluir
    [[nodiscard]] int abrir_reescrita(const std::filesystem::path& p); // um arquivo que já existe

    bool aberto() const { return stream() != nullptr; }
    const std::filesystem::path& caminho() const { return caminho_; }

    // Lê até n bytes; `erro` recebe o errno de uma falha (0 no fim do arquivo).
    std::size_t ler(void* destino, std::size_t n, int& erro);
    [[nodiscard]] int gravar(const void* dados, std::size_t n);
    [[nodiscard]] int posicionar(std::uint64_t posicao);
    std::uint64_t posicao() const { return posicao_; }
    std::uint64_t tamanho() const;

    // Conclui: o criado aparece com o seu nome, o reescrito vai ao disco.
    [[nodiscard]] int concluir();
    // Larga o arquivo; um criado não aparece.
    void abandonar() noexcept;

private:
    std::FILE* stream() const;

    std::filesystem::path caminho_;
    FileHandle arquivo_;                    // leitura e reescrita
    std::unique_ptr<AtomicFile> novo_;      // criado
    bool reescrita_ = false;
    std::uint64_t posicao_ = 0;
};

}  // namespace qnd::compressor
