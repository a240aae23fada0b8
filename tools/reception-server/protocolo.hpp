#pragma once
// The server's side of the wire: the opening block, the client's key block,
// frames in both directions, the header record and the receipt text. Nothing
// here touches a socket, so every byte a client can send is parsed by code
// that can be driven directly (tests, the fuzz target).
#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "outside/pyrkit/pyrkit.hpp"

namespace recepcao {

using Bytes = std::vector<unsigned char>;
using ChaveSessao = std::array<unsigned char, 16>;

inline constexpr std::size_t kBlocoRsa = 128;
inline constexpr std::size_t kTamanhoAbertura = 3 + kBlocoRsa;     // 01 00 83, the RSA block
inline constexpr std::size_t kTamanhoQuadroChave = 3 + kBlocoRsa + 10;  // 01 00 8D, the block, filler
inline constexpr std::size_t kCabecalhoQuadro = 13;                // type, length, CRC text
inline constexpr std::size_t kQuadroMaximo = 2048;                 // the client's frame buffer

// One RC4 key stream from the session key, through PYRKIT.
class Rc4 {
public:
    explicit Rc4(const ChaveSessao& chave);
    ~Rc4();
    Rc4(const Rc4&) = delete;
    Rc4& operator=(const Rc4&) = delete;
    void aplicar(unsigned char* p, std::size_t n);

private:
    alignas(16) unsigned char ctx_[pyrkit::kTamanhoContexto];  // the library keeps its state in it
};

// The 128 plain bytes of the opening block: a zero byte, the CRC text of the
// server's 16 random bytes S, S, and random filler. S is taken from `r`'s
// bytes 11-26, which the caller fills at random.
void preparar_bloco_abertura(std::span<unsigned char, kBlocoRsa> r);
std::array<unsigned char, 16> aleatorio_servidor(std::span<const unsigned char, kBlocoRsa> r);

// The session key out of the client's opened key block: its leading zero,
// the CRC text of K, K = the client's 16 bytes then S, the algorithm name.
// nullopt when any of it does not check (S must be the one the server sent).
std::optional<ChaveSessao> chave_do_bloco(std::span<const unsigned char, kBlocoRsa> p,
                                          std::span<const unsigned char, 16> s);

// A whole frame, its bytes 3 on enciphered from the start of the key stream.
// `campo_tamanho` (negative: the true length) and `estragar_crc` serve the
// scripted faulty replies.
Bytes montar_quadro(const ChaveSessao& chave, std::string_view carga, int campo_tamanho = -1,
                    bool estragar_crc = false);

// The whole length of a client frame from its three plain bytes, or nullopt
// when the type byte is wrong or the length cannot hold a CRC text and a
// payload within the client's frame buffer.
std::optional<std::size_t> tamanho_quadro(std::span<const unsigned char, 3> inicio);

// Deciphers a whole frame in place and checks its CRC text: the payload, or
// nullopt.
std::optional<std::string> abrir_quadro(const ChaveSessao& chave, std::span<unsigned char> quadro);

// The header record, "sender;type;origin;arg7;0;fixed:attempt:address:size:
// number:identification", checked field by field before anything is sized by
// it.
struct RegistroCabecalho {
    std::string remetente;
    int tipo = 0;
    std::string origem;
    std::string ni;
    std::string identificacao;
    std::uint64_t tamanho = 0;
    int tentativa = 0;
    // From the identification text: its first field and its sixth, the
    // exercise year (0 when absent or not a number).
    std::string controle;
    int ano_exercicio = 0;
};

struct LeituraCabecalho {
    std::optional<RegistroCabecalho> registro;
    std::string motivo;  // why it was refused, for the log and the reply
};

LeituraCabecalho ler_cabecalho(std::string_view texto, std::uint64_t tamanho_maximo);

// True for the date-time query record, which comes in place of a header.
bool e_registro_consulta(std::string_view registro);

// The receipt: an HC line, the RC line with the taxpayer number, date, time,
// control number, size and authentication code, the MC message and the TC
// trailer, each ending in its CRC text (one chain over all lines from type
// 1500 on). The short layout has a two-digit year.
struct DadosRecibo {
    int tipo = 0;
    std::string ni;
    std::string controle;
    std::uint64_t tamanho = 0;
    std::string chave;      // authentication key, bytes; empty gives ten zeros
    std::string mensagem;   // Latin-1
    long long agora = 0;    // seconds since the epoch, shown in local time
    bool data_curta = false;
};
std::string montar_recibo(const DadosRecibo& dados);

// Where the core reads the short layout: types 71 to 74 of the 1996 and 1997
// exercises.
bool usa_recibo_curto(int tipo, int ano_exercicio);

}  // namespace recepcao
