#pragma once
// Caminhos como os programas geradores os dão: absolutos ("/dados/X.DEC") ou
// com o rótulo de um volume da tabela de volumes ("A:\X.DEC", "A:/X.DEC"),
// que nomeia a raiz desse volume. Uma '\' vale como '/'; a caixa fica como
// veio. O rótulo é resolvido a cada uso, pois o disquete da unidade pode ter
// sido trocado entre um volume e outro.
#include "platform/volumes.hpp"

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace qnd::compressor {

class Caminho {
public:
    // Nulo quando o texto não é um caminho válido: absoluto ou com rótulo,
    // ao menos um segmento depois da raiz, nenhum segmento vazio, nada de
    // separador no fim, e nenhum de * ? " < > | depois da raiz.
    static std::optional<Caminho> ler(std::string_view texto);
    // Uma pasta: como `ler`, mas a raiz ("A:", "A:\", "/") também vale e
    // separadores no fim são deixados de lado.
    static std::optional<Caminho> ler_pasta(std::string_view texto);

    const std::string& texto() const { return texto_; }      // com '/'
    const std::string& rotulo() const { return rotulo_; }    // "A:", ou vazio
    std::string nome() const;                                // o último segmento
    // A pasta do caminho (pode ser a raiz, que não é um Caminho válido por si).
    Caminho pasta() const;
    Caminho com_nome(std::string_view nome) const;
    Caminho filho(std::string_view nome) const;
    bool raiz() const { return resto_.empty(); }

    // O caminho no sistema de arquivos; vazio quando o rótulo não está na tabela.
    std::filesystem::path local(const VolumeTable& volumes) const;
    std::filesystem::path local() const;

private:
    std::string texto_;
    std::string rotulo_;
    std::string resto_;   // depois da raiz, sem '/' no começo
};

// Os tipos de unidade que as regras de volume distinguem (um conjunto em
// disquete pede cada volume seguinte; um CD-ROM só se lê): 2 disquete ou
// removível, 3 fixa, 4 remota, 5 CD-ROM, 1 sem volume.
enum TipoUnidade : int { kSemRaiz = 1, kRemovivel = 2, kFixa = 3, kRemota = 4, kCdRom = 5 };

struct Unidade {
    int tipo = kSemRaiz;
    std::optional<Volume> volume;
    std::filesystem::path local;   // o caminho resolvido
    // "A:", ou a raiz do volume quando ele não tem rótulo: o "%c:" dos avisos.
    std::string nome() const;
    bool a_ou_b() const;           // um volume rotulado "A:" ou "B:"
};

Unidade unidade_de(const Caminho& caminho);

// Espaço livre de um destino pelo que o motor conta: disquetes A: e B:
// guardam 32.768 bytes; unidades remotas dão no máximo 669.400.000; as que
// não são removíveis, fixas ou remotas, nada.
std::uint64_t espaco_livre_destino(const Unidade& u);
// O espaço livre do volume tal como está (0 quando ausente).
std::uint64_t espaco_livre(const Unidade& u);

// O volume pode ser gravado: presente, não protegido na tabela, e um arquivo
// de teste ("teste" e seis letras ou algarismos) pode ser criado e apagado
// na pasta. Antes, as sondas que uma operação interrompida deixou ali são
// tiradas (só as que guardam a marca da sonda e ninguém segura).
bool teste_gravacao(const Unidade& pasta);
// Se `nome` é de uma sonda de gravação.
bool sonda_de_gravacao(std::string_view nome);

// Cria as pastas do caminho, uma a uma (sem o último segmento quando
// `ultimo_e_arquivo`). Uma raiz de A: ou B: fica como está. Mostra o aviso
// de CD-ROM ou o de diretórios, e dá false, quando não dá.
bool preparar_destino(const Caminho& caminho, bool ultimo_e_arquivo);

// O nome do volume n de um conjunto a partir de NOME.EXT: NOME cortado no
// seu último "V" com o caractere antes dele, "-V0n" ou "-Vnn", e a extensão.
std::string nome_de_volume(std::string_view nome_arquivo, int numero);

}  // namespace qnd::compressor
