#pragma once
// O motor que transforma a lista de arquivos em volumes e os volumes de
// volta em arquivos. Cada membro vai comprimido pelo codec; o motor faz nas
// chamadas de volta do codec o trabalho de arquivo, volume, CRC e progresso.
// A saída é partida em volumes pelo espaço livre do destino, sempre entre
// blocos de 2.048 bytes do codec.
//
// Volume de um conjunto simples: [cabeçalho de volume] e, por membro,
// [registro do arquivo][bytes comprimidos], até encher; o próximo volume
// continua de onde este parou, com um novo registro do mesmo membro.
// Num conjunto KMRO cada volume começa com uma cópia do registro de
// cabeçalho da declaração, e o cabeçalho de volume vem logo depois dele.
#include "packaging/compressor/arquivo.hpp"
#include "packaging/compressor/cabecalho_kmro.hpp"
#include "packaging/compressor/caminhos.hpp"
#include "packaging/compressor/registros.hpp"
#include "packaging/codec/implode.hpp"

#include <cstdint>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace qnd::compressor {

class Midia;

// Um arquivo da lista, como vai para o conjunto.
struct MembroCompressao {
    Caminho origem;                      // o caminho que o chamador deu
    std::filesystem::path local;
    std::string nome;                    // o nome gravado no registro
    std::uint64_t tamanho_arquivo = 0;
    std::vector<std::uint8_t> prefixo;   // o registro do chamador, à frente da declaração
    bool declaracao = false;             // o "DECLAR.TXT" de um conjunto KMRO
    bool trocar_99_100 = false;          // os bytes 99 e 100 do membro viram branco e zero
    std::uint64_t tamanho() const { return prefixo.size() + tamanho_arquivo; }
};

inline constexpr std::string_view kNomeDeclaracao = "DECLAR.TXT";
inline constexpr std::string_view kNomeRecibo = "RECIBO.INI";

class MotorCompressao {
public:
    MotorCompressao();
    virtual ~MotorCompressao();
    MotorCompressao(const MotorCompressao&) = delete;
    MotorCompressao& operator=(const MotorCompressao&) = delete;

    void definir_midia(std::unique_ptr<Midia> midia);
    Midia& midia() { return *midia_; }
    // O caminho que o chamador deu: o destino ao comprimir, a origem ao ler.
    void definir_base(Caminho base) { base_ = std::move(base); }
    const Caminho& base() const { return base_; }

    bool kmro() const { return kmro_; }
    // O caminho do volume n: o nome dado para todos os volumes de um
    // conjunto simples; nos KMRO, a partir do volume 2, o nome de volume.
    Caminho caminho_volume(int numero) const;

    // Comprime os membros em volumes. false: falhou ou foi cancelado.
    bool compactar(std::vector<MembroCompressao>& membros);
    int volumes_gravados() const { return gravados_; }

    enum class Resultado { Feito, Falhou, ConjuntoAntigo };
    // Descomprime o conjunto na pasta; com `so_recibo`, só o primeiro
    // membro, que tem de ser RECIBO.INI.
    Resultado descompactar(const Caminho& pasta, bool so_recibo);
    int volumes_lidos() const { return numero_; }

    std::uint32_t crc_declaracao() const { return crc_declaracao_; }
    // O registro de cabeçalho do conjunto (KMRO).
    std::optional<RegistroCabecalhoKmro>& registro_kmro() { return registro_kmro_; }

    // Para as mídias.
    enum class Abertura { Aberto, NaoAbre, Invalido, ForaDeSequencia, ConjuntoAntigo };
    // Abre o volume n para leitura e confere o seu começo e o seu número.
    Abertura tentar_abrir(int numero, int& erro);
    // Abre o volume n, já gravado, para reescrever o seu começo.
    Abertura tentar_reabrir(int numero, int& erro);
    Arquivo& arquivo() { return volume_; }

protected:
    bool kmro_ = false;
    // Ao comprimir a declaração a partir do seu próprio arquivo, os seus
    // primeiros 376 bytes (o registro de cabeçalho) ficam fora do CRC.
    bool crc_pula_registro_ = false;

private:
    // As funções que o codec chama, cada uma levando ao método `Ler` ou
    // `Gravar` do motor que lhe foi dado.
    template <unsigned (MotorCompressao::*Ler)(char*, unsigned)>
    static unsigned ler_cb(char* buffer, unsigned* tamanho, void* motor) {
        return (static_cast<MotorCompressao*>(motor)->*Ler)(buffer, *tamanho);
    }
    template <void (MotorCompressao::*Gravar)(const char*, unsigned)>
    static void gravar_cb(char* buffer, unsigned* tamanho, void* motor) {
        (static_cast<MotorCompressao*>(motor)->*Gravar)(buffer, *tamanho);
    }

    Leiaute leiaute() const;
    std::size_t inicio_cabecalho() const;
    bool parar() const;

    // Compressão.
    bool abrir_novo_volume();
    bool avancar_volume();
    bool compactar_membro(MembroCompressao& m);
    bool iniciar_registro();
    bool terminar_registro(bool dividido);
    bool terminar_volume(bool continua);
    bool gravar_no_volume(const std::vector<std::uint8_t>& bytes);
    unsigned ler_compactando(char* buffer, unsigned tamanho);
    void gravar_compactando(const char* buffer, unsigned tamanho);

    // Descompressão.
    bool ler_registro();
    bool proximo_volume();
    bool descompactar_membro(const Caminho& pasta, bool so_recibo);
    unsigned ler_descompactando(char* buffer, unsigned tamanho);
    void gravar_descompactando(const char* buffer, unsigned tamanho);
    void mostrar_corrompido();

    std::unique_ptr<Midia> midia_;
    std::unique_ptr<codec::WorkArea> trabalho_;
    Caminho base_;
    std::optional<RegistroCabecalhoKmro> registro_kmro_;
    bool nomes_de_volume_ = false;
    bool registros_novos_ = true;

    Arquivo volume_;
    CabecalhoVolume cabecalho_;
    RegistroArquivo registro_;
    std::uint64_t posicao_registro_ = 0;
    std::uint64_t tamanho_volume_ = 0;
    std::uint64_t livre_ = 0;
    int numero_ = 1;
    int gravados_ = 0;
    std::uint64_t total_ = 0;

    // O membro em curso.
    MembroCompressao* membro_ = nullptr;
    Arquivo entrada_;
    Arquivo saida_;
    std::uint64_t deslocamento_ = 0;     // bytes do membro já lidos ou escritos
    std::uint32_t crc_ = 0;              // o valor corrente, sem inversão
    std::uint32_t crc_todos_ = 0;        // ao ler: todos os bytes, sem pular o registro
    std::uint64_t pula_ = 0;             // bytes do começo fora do CRC
    int volume_inicial_ = 1;
    bool falha_ = false;                 // um erro já mostrado
    bool corrompido_ = false;            // dados que não conferem
    bool conjunto_antigo_ = false;       // o volume 1 é de uma geração anterior
    std::uint32_t crc_declaracao_ = 0;
    std::set<std::string> restaurados_;  // os nomes dos membros já lidos
};

// O motor dos conjuntos KMRO que lê o registro de cabeçalho da própria declaração.
class MotorCompressaoKmro : public MotorCompressao {
public:
    MotorCompressaoKmro() {
        kmro_ = true;
        crc_pula_registro_ = true;
    }
};

// O que comprime a partir do registro dado pelo chamador: o registro vai à
// frente da declaração e todos os bytes contam no CRC.
class MotorCompressaoKmroCabecalho : public MotorCompressaoKmro {
public:
    MotorCompressaoKmroCabecalho() { crc_pula_registro_ = false; }
};

// A etapa da tabela do CRC-32 sem valor inicial nem inversão final.
std::uint32_t crc_bruto(std::uint32_t crc, const void* dados, std::size_t n);

}  // namespace qnd::compressor
