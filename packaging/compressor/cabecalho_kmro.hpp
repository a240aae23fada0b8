#pragma once
// O registro de cabeçalho de uma declaração KMRO, que vai na frente de cada
// volume de um conjunto KMRO. Seu comprimento e a coluna do caractere de
// situação mudaram de ano para ano; cada forma sabe os seus:
//
//   forma      começa com        L    cópia                                   ano em   situação
//   1998/1999  "KMRO9"           217  igual                                   6 (+1900) nenhuma
//   2000       "KMRO2000"        221  igual                                   8        138
//   2001       "KMRO2001"        223  bytes < 32 viram branco; 221-222 CR LF   8        138
//   2002       "KMRO    2002"    250  brancos, depois a cópia; 248-249 CR LF  12       124
//   2003/2004  "KMRO    2003/4"  250  248-249 CR LF; 99-100 guardados, brancos 12      124
//   2005       "KMRO    2005"    250  como 2003                               12       123
//   2006-2008  "KMRO    2006/7/8" 376 374-375 CR LF; 99-100 guardados, brancos 12      123
//
// Situação: "0" conjunto de um volume, "1" primeiro de vários, "2" os outros.
// Na forma de 2008 o compressor ainda grava os campos de controle (101 hash,
// 357 quantidade de volumes, 364 CRC de controle, 374 CR LF).
#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

namespace qnd::compressor {

enum class FormaKmro { F1998, F2000, F2001, F2002, F2003, F2004, F2005, F2006, F2007, F2008 };

class RegistroCabecalhoKmro {
public:
    // A forma do início de uma declaração, ao comprimir: 1998/1999, 2000 a
    // 2005, 2007 e 2008 (não a de 2006), com ao menos L bytes.
    static std::optional<RegistroCabecalhoKmro> para_compressao(std::span<const std::uint8_t> inicio);
    // A forma do início de um volume, ao ler: 2001 a 2008. As de 1998/1999 e
    // 2000 são do leitor de conjuntos antigos (`de_conjunto_antigo`).
    static std::optional<RegistroCabecalhoKmro> para_leitura(std::span<const std::uint8_t> inicio);
    // O registro dado pelo chamador, tomado como a forma de 2008 (376 bytes).
    static RegistroCabecalhoKmro de_2008(std::span<const std::uint8_t, 376> registro);
    // "KMRO98", "KMRO99" ou "KMRO2000": um volume do leitor de conjuntos antigos.
    static bool de_conjunto_antigo(std::span<const std::uint8_t> inicio);

    FormaKmro forma() const { return forma_; }
    std::size_t tamanho() const { return copia_.size(); }
    int ano() const;
    // As formas de 2003 em diante usam os registros novos (31/55 bytes).
    bool registros_novos() const { return forma_ >= FormaKmro::F2003; }
    // As de 2002 em diante dão aos volumes os nomes "-Vnn".
    bool nomes_de_volume() const { return forma_ >= FormaKmro::F2002; }
    bool tem_campos_de_controle() const { return tamanho() == 376; }

    // Põe de volta os dois bytes guardados em 99 e 100 (formas de 2003 em diante).
    void restaurar();
    // Grava o caractere de situação na sua coluna (a forma de 1998/1999 não tem).
    void situacao(char c);
    // Os campos de controle da forma de 376 bytes: hash, quantidade de volumes
    // e o CRC de controle sobre o nome do volume 1 e os bytes 0 a 363.
    void completar(std::uint32_t hash, int volumes, std::string_view nome_volume_1);

    std::span<const std::uint8_t> bytes() const { return copia_; }
    std::span<std::uint8_t> bytes() { return copia_; }

private:
    RegistroCabecalhoKmro(FormaKmro forma, std::span<const std::uint8_t> origem);

    FormaKmro forma_;
    std::vector<std::uint8_t> copia_;
    std::array<std::uint8_t, 2> guardados_{};
    bool guarda_ = false;
};

}  // namespace qnd::compressor
