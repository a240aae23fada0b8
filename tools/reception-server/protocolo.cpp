/*
 * Implements the server's side of the session wire format. It fills the opening block, checks the
 * client's key block and takes the 16-byte session key from it, builds and opens RC4-enciphered
 * frames, parses the header record and lays out the receipt text. The key from chave_do_bloco
 * feeds montar_quadro and abrir_quadro, and each of those starts a fresh Rc4, so every frame is
 * enciphered from the start of the key stream. A client frame is read by calling tamanho_quadro on
 * its three plain bytes, then abrir_quadro on the whole frame. ler_cabecalho checks each field
 * before it stores a value, and montar_recibo turns the checked data into CRC-tagged lines.
 */
#include "tools/reception-server/protocolo.hpp"

#include <openssl/crypto.h>

#include <cstdio>
#include <cstring>
#include <ctime>

#include "outside/pandrel32/autenticacao.hpp"
#include "platform/text/crc32.hpp"

namespace recepcao {

namespace {

// The algorithm name the client's key block must carry at bytes 43-54; its terminating zero is
// part of the comparison.
constexpr char kNomeAlgoritmo[12] = {'R', 'C', '4', 'A', 'l', 'g', 'o', 'r', 'i', 't', 'm', '\0'};

std::string texto_crc(const void* p, std::size_t n) { return qnd::crc_text(qnd::crc32_of(p, n)); }

// Accepts only ASCII digits, with a length from minimo to maximo inclusive; an empty text fails
// whenever minimo is 1.
bool digitos(std::string_view t, std::size_t minimo, std::size_t maximo) {
    if (t.size() < minimo || t.size() > maximo) return false;
    for (const char c : t) {
        if (c < '0' || c > '9') return false;
    }
    return true;
}

// An "%d" field: an optional minus sign and at most ten digits.
bool inteiro(std::string_view t) {
    // A lone "-" fails, because the digits that remain must number at least one.
    if (!t.empty() && t.front() == '-') t.remove_prefix(1);
    return digitos(t, 1, 10);
}

// Texts that go into the receipt's lines must not break them.
bool imprimivel(std::string_view t) {
    for (const char c : t) {
        const auto b = static_cast<unsigned char>(c);
        // Only C0 controls and DEL are refused; bytes 0x80 and above pass, so Latin-1 text is
        // accepted.
        if (b < 0x20 || b == 0x7F) return false;
    }
    return true;
}

// Splits at `separador` into at most `maximo` parts, the last taking the rest.
std::vector<std::string_view> separar(std::string_view s, char separador, std::size_t maximo) {
    std::vector<std::string_view> partes;
    // Example: "a;b;c" with maximo 2 gives "a" and "b;c". With no separator at all the whole text
    // comes back as one part.
    while (partes.size() + 1 < maximo) {
        const std::size_t p = s.find(separador);
        if (p == std::string_view::npos) break;
        partes.push_back(s.substr(0, p));
        s.remove_prefix(p + 1);
    }
    partes.push_back(s);
    return partes;
}

int numero(std::string_view t) {
    int n = 0;
    // Callers check the digits first, and the lengths they allow keep the int in range: at most
    // four digits for the type and the year, nine for the attempt.
    for (const char c : t) n = n * 10 + (c - '0');
    return n;
}

LeituraCabecalho recusa(std::string motivo) { return {std::nullopt, std::move(motivo)}; }

}  // namespace

Rc4::Rc4(const ChaveSessao& chave) {
    // The stream is started from the 16 key bytes alone, so two Rc4 objects with the same key
    // produce the same key stream.
    pyr_stream_start(0, pyrkit::kAlgoritmoRc4, pyrkit::kModoFluxo, chave.data(), 16, 0, nullptr, ctx_);
}

Rc4::~Rc4() {
    pyr_stream_end(ctx_);
    // The context is wiped after the library ends it, so no key stream state stays in freed
    // memory.
    OPENSSL_cleanse(ctx_, sizeof ctx_);
}

void Rc4::aplicar(unsigned char* p, std::size_t n) {
    // The library takes an unsigned count; large runs go in pieces.
    while (n > 0) {
        const unsigned parte = n > (1u << 30) ? (1u << 30) : static_cast<unsigned>(n);
        // Enciphers in place: input and output are the same buffer, and RC4 deciphers with the
        // same call.
        pyr_stream_process(ctx_, p, p, parte);
        p += parte;
        n -= parte;
    }
}

void preparar_bloco_abertura(std::span<unsigned char, kBlocoRsa> r) {
    r[0] = 0;
    // Reads S at bytes 11-26, which the caller has already filled, and writes only bytes 0-10, so
    // aleatorio_servidor reads the same S before or after this call.
    const std::string crc = texto_crc(r.data() + 11, 16);
    std::memcpy(r.data() + 1, crc.data(), 10);
}

std::array<unsigned char, 16> aleatorio_servidor(std::span<const unsigned char, kBlocoRsa> r) {
    std::array<unsigned char, 16> s{};
    std::memcpy(s.data(), r.data() + 11, 16);
    return s;
}

std::optional<ChaveSessao> chave_do_bloco(std::span<const unsigned char, kBlocoRsa> p,
                                          std::span<const unsigned char, 16> s) {
    if (p[0] != 0) return std::nullopt;
    // The CRC covers the 32 bytes of K, from 11 to 42: the client's 16 bytes, then S at 27-42.
    if (texto_crc(p.data() + 11, 32) != std::string_view(reinterpret_cast<const char*>(p.data()) + 1, 10)) {
        return std::nullopt;
    }
    if (std::memcmp(p.data() + 43, kNomeAlgoritmo, sizeof kNomeAlgoritmo) != 0) return std::nullopt;
    // CRYPTO_memcmp compares all 16 bytes without stopping at the first difference; a block
    // echoing any S but this session's is refused.
    if (CRYPTO_memcmp(p.data() + 27, s.data(), 16) != 0) return std::nullopt;
    // K = C (16) + S (16); the stream key is K bytes 12 to 27.
    ChaveSessao chave{};
    // K bytes 12-27 are the client's last four bytes followed by the first twelve bytes of S.
    std::memcpy(chave.data(), p.data() + 11 + 12, 16);
    return chave;
}

Bytes montar_quadro(const ChaveSessao& chave, std::string_view carga, int campo_tamanho, bool estragar_crc) {
    Bytes q(kCabecalhoQuadro + carga.size());
    const std::size_t total = q.size();
    // Example: a 5-byte payload gives a total of 18, so bytes 1-2 are 00 12. A non-negative
    // campo_tamanho replaces only this field; the bytes sent stay the true ones.
    const std::size_t campo = campo_tamanho < 0 ? total : static_cast<std::size_t>(campo_tamanho);
    q[0] = 0x01;
    q[1] = static_cast<unsigned char>((campo >> 8) & 0xFF);
    q[2] = static_cast<unsigned char>(campo & 0xFF);
    std::string crc = texto_crc(carga.data(), carga.size());
    // Flips the CRC text's last character between '0' and '1', so the checksum no longer matches.
    if (estragar_crc) crc[9] = crc[9] == '0' ? '1' : '0';
    std::memcpy(q.data() + 3, crc.data(), 10);
    if (!carga.empty()) std::memcpy(q.data() + kCabecalhoQuadro, carga.data(), carga.size());
    Rc4 rc4(chave);
    // Bytes 0-2 stay plain, because the receiver needs them to learn the length before
    // deciphering.
    rc4.aplicar(q.data() + 3, total - 3);
    return q;
}

std::optional<std::size_t> tamanho_quadro(std::span<const unsigned char, 3> inicio) {
    if (inicio[0] != 0x01) return std::nullopt;
    const std::size_t n = static_cast<std::size_t>(inicio[1]) * 256 + inicio[2];
    // The client never frames an empty payload (its CRC would be 0).
    if (n <= kCabecalhoQuadro || n > kQuadroMaximo) return std::nullopt;
    return n;
}

std::optional<std::string> abrir_quadro(const ChaveSessao& chave, std::span<unsigned char> quadro) {
    if (quadro.size() <= kCabecalhoQuadro) return std::nullopt;
    Rc4 rc4(chave);
    // The caller's buffer is deciphered even when the CRC check then fails.
    rc4.aplicar(quadro.data() + 3, quadro.size() - 3);
    const std::size_t n = quadro.size() - kCabecalhoQuadro;
    const auto* carga = reinterpret_cast<const char*>(quadro.data() + kCabecalhoQuadro);
    if (texto_crc(carga, n) != std::string_view(reinterpret_cast<const char*>(quadro.data()) + 3, 10)) {
        return std::nullopt;
    }
    return std::string(carga, n);
}

LeituraCabecalho ler_cabecalho(std::string_view texto, std::uint64_t tamanho_maximo) {
    // campos[5] keeps any further ';', and resto[5] any further ':', because the last part takes
    // the rest.
    const auto campos = separar(texto, ';', 6);
    if (campos.size() < 6) return recusa("fewer than six fields");
    const auto resto = separar(campos[5], ':', 6);
    if (resto.size() < 6) return recusa("fewer than six ':' fields");
    // Types have four digits at most: the receipt and the declarations carry
    // them so.
    if (!digitos(campos[1], 1, 4)) return recusa("type is not a number of up to four digits");
    if (!inteiro(campos[3]) || !digitos(campos[4], 1, 10) || !inteiro(resto[0])) {
        return recusa("a numeric field is not a number");
    }
    if (!digitos(resto[1], 1, 10)) return recusa("attempt is not a number");
    const std::string_view tamanho = resto[3];
    if (!digitos(tamanho, 1, 20)) return recusa("size is not a number");
    std::uint64_t valor = 0;
    for (const char c : tamanho) {
        const auto d = static_cast<std::uint64_t>(c - '0');
        // Rejects before multiplying, so valor never passes tamanho_maximo. Example, with a limit
        // of 1000 and "1001": at the last digit valor is 100, and 1 > 1000 - 1000 refuses it.
        if (valor > tamanho_maximo / 10 || d > tamanho_maximo - valor * 10) return recusa("size over the limit");
        valor = valor * 10 + d;
    }
    if (!imprimivel(resto[4])) return recusa("taxpayer number with control characters");

    RegistroCabecalho r;
    r.remetente = std::string(campos[0]);
    r.tipo = numero(campos[1]);
    r.origem = std::string(campos[2]);
    // An attempt of ten digits passed the check above but is stored as 0; nine digits always fit
    // an int.
    r.tentativa = digitos(resto[1], 1, 9) ? numero(resto[1]) : 0;
    r.tamanho = valor;
    r.ni = std::string(resto[4]);
    r.identificacao = std::string(resto[5]);
    // resto[5] was already split into at most six parts, so the identification text here may hold
    // more ':' fields.
    const auto id = separar(resto[5], ':', 7);
    if (!imprimivel(id[0])) return recusa("control number with control characters");
    r.controle = std::string(id[0]);
    if (id.size() > 5 && digitos(id[5], 1, 4)) r.ano_exercicio = numero(id[5]);
    return {std::move(r), {}};
}

bool e_registro_consulta(std::string_view registro) { return registro.starts_with("205231430;99999;Z;"); }

bool usa_recibo_curto(int tipo, int ano_exercicio) {
    return tipo >= 71 && tipo <= 74 && (ano_exercicio == 1996 || ano_exercicio == 1997);
}

std::string montar_recibo(const DadosRecibo& d) {
    const auto t = static_cast<std::time_t>(d.agora);
    std::tm tm{};
    localtime_r(&t, &tm);
    const qnd::recibo::DataHoraRecibo quando{tm.tm_mday, tm.tm_mon + 1, tm.tm_year + 1900,
                                             tm.tm_hour, tm.tm_min, tm.tm_sec};
    // Builds the RC line's authentication code from the key, the taxpayer number, the control
    // number and the local date and time.
    std::string codigo = qnd::recibo::codigo_autenticacao(d.chave, d.ni, d.controle, quando);
    if (codigo.empty()) codigo = "0000000000";

    char linha[128];
    std::vector<std::string> corpos;
    // The type is taken modulo 10000, so it prints as exactly four digits.
    std::snprintf(linha, sizeof linha, "HC%04d%-10.10s", d.tipo % 10000, "RECEPCAO");
    corpos.emplace_back(linha);
    // RC: number 2-15, then date and time (DDMMYYYY HHMMSS at 16-29, or
    // DDMMYY HHMMSS at 16-27 in the short layout), the control number, the
    // size in 19 digits and the authentication code.
    char data[16];
    if (d.data_curta) {
        std::snprintf(data, sizeof data, "%02d%02d%02d", quando.dia, quando.mes, quando.ano % 100);
    } else {
        std::snprintf(data, sizeof data, "%02d%02d%04d", quando.dia, quando.mes, quando.ano);
    }
    // The taxpayer and control numbers are padded or cut to 14 and 10 characters, and the size is
    // zero-padded to 19 digits.
    std::snprintf(linha, sizeof linha, "RC%-14.14s%s%02d%02d%02d%-10.10s%019llu%s", d.ni.c_str(), data,
                  quando.hora, quando.minuto, quando.segundo, d.controle.c_str(),
                  static_cast<unsigned long long>(d.tamanho), codigo.c_str());
    corpos.emplace_back(linha);
    // The message is cut to 500 bytes; it goes in as given, with no printable check.
    corpos.push_back("MC" + d.mensagem.substr(0, 500));
    std::snprintf(linha, sizeof linha, "TC%06d", 4);
    corpos.emplace_back(linha);

    std::string recibo;
    std::uint32_t corrente = 0;
    for (const std::string& corpo : corpos) {
        std::uint32_t crc;
        if (d.tipo >= 1500) {
            // From type 1500 on, corrente carries the CRC from line to line, so each line's text
            // depends on every line before it.
            crc = qnd::crc32(corpo.data(), static_cast<std::uint32_t>(corpo.size()), &corrente);
        } else {
            crc = qnd::crc32_of(corpo.data(), corpo.size());
        }
        // Each line gets its CRC text and a CRLF ending.
        recibo += corpo + qnd::crc_text(crc) + "\r\n";
    }
    return recibo;
}

}  // namespace recepcao
