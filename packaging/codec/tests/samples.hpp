#pragma once
// Deterministic sample inputs for the codec's tests and benchmark.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <random>
#include <string>
#include <utility>
#include <vector>

namespace qnd::codec::testing {

inline std::vector<unsigned char> random_bytes(std::size_t n, std::uint32_t seed) {
    std::vector<unsigned char> out(n);
    std::uint64_t x = 0x9E3779B97F4A7C15ull ^ seed;
    for (auto& b : out) {
        x ^= x << 13;
        x ^= x >> 7;
        x ^= x << 17;
        b = static_cast<unsigned char>(x >> 24);
    }
    return out;
}

// Prose-like text: words drawn with a skewed frequency, punctuation, numbers
// and line breaks, the kind of text declarations and reports hold.
inline std::vector<unsigned char> text_bytes(std::size_t n, std::uint32_t seed) {
    static const char* const kWords[] = {
        "de", "a", "o", "que", "e", "do", "da", "em", "um", "para", "com", "não", "uma", "os", "no",
        "se", "na", "por", "mais", "as", "dos", "como", "mas", "ao", "ele", "das", "seu", "sua",
        "ou", "quando", "muito", "nos", "já", "eu", "também", "só", "pelo", "pela", "até", "isso",
        "declaração", "contribuinte", "rendimentos", "imposto", "exercício", "retificadora",
        "transmissão", "recibo", "arquivo", "valor", "total", "deduções", "dependentes", "bens",
        "direitos", "dívidas", "ônus", "reais", "pagamento", "restituição", "saldo", "tributável",
        "isentos", "exclusiva", "fonte", "pagadora", "CNPJ", "CPF", "endereço", "município",
        "the", "of", "and", "to", "in", "is", "that", "for", "it", "as", "was", "with", "be", "by",
        "file", "record", "header", "control", "value", "check", "digit", "period", "year",
        "sealed", "compressed", "stream", "window", "dictionary", "literal", "distance", "length"};
    constexpr std::size_t kCount = sizeof kWords / sizeof kWords[0];
    std::vector<unsigned char> out;
    out.reserve(n + 32);
    std::uint64_t x = 0x2545F4914F6CDD1Dull ^ (std::uint64_t{seed} << 17);
    auto next = [&x] {
        x ^= x << 13;
        x ^= x >> 7;
        x ^= x << 17;
        return x;
    };
    std::size_t line = 0;
    while (out.size() < n) {
        const std::uint64_t r = next();
        // Skewed choice: the product of two uniform picks favours low indexes.
        const std::size_t w = ((r & 0xFFFF) * ((r >> 16) & 0xFFFF) >> 16) * kCount >> 16;
        std::string word = kWords[w];
        if ((r >> 40) % 23 == 0) word = std::to_string((r >> 44) % 100000);
        if ((r >> 36) % 11 == 0) word[0] = static_cast<char>(word[0] & ~0x20);
        out.insert(out.end(), word.begin(), word.end());
        line += word.size() + 1;
        const auto p = (r >> 50) % 17;
        if (p == 0) out.push_back(',');
        if (p == 1) out.push_back('.');
        if (line > 72) {
            out.push_back('\r');
            out.push_back('\n');
            line = 0;
        } else {
            out.push_back(' ');
        }
    }
    out.resize(n);
    return out;
}

// One fixed-width record of a declaration, without its CRC text: type,
// sequence number, a taxpayer number, a name, amounts in cents with leading
// zeros, a date and a flag, padded with blanks to the width of its type.
inline std::string fixed_width_record(std::mt19937& rng, std::size_t sequence) {
    static const char* const kNames[] = {"MARIA", "JOSE", "ANTONIO", "FRANCISCA", "SILVA", "SANTOS", "OLIVEIRA",
                                         "SOUZA", "LIMA", "PEREIRA", "COSTA", "RODRIGUES", "ALMEIDA", "DE", "DA"};
    static const std::pair<const char*, std::size_t> kTypes[] = {{"R01", 180}, {"R02", 96}, {"R03", 240}, {"R16", 130}};
    const auto& type = kTypes[rng() % 4];
    char number[32];
    std::string r = type.first;
    std::snprintf(number, sizeof number, "%08zu%011u", sequence, static_cast<unsigned>(rng() % 100000000000ull));
    r += number;
    std::string name;
    for (int k = 0; k < 3; ++k) name += std::string(kNames[rng() % 15]) + " ";
    name.resize(50, ' ');
    r += name;
    for (int k = 0; k < 4; ++k) {
        std::snprintf(number, sizeof number, "%013llu", static_cast<unsigned long long>(rng() % 5000000));
        r += number;
    }
    r += "20240315";
    r += rng() % 2 ? "S" : "N";
    r.resize(type.second, ' ');
    return r;
}

// What a sealed file of such records holds: each record, ten digits in the
// place of its CRC text, CR LF; `n` bytes.
inline std::vector<unsigned char> record_bytes(std::size_t n, std::uint32_t seed) {
    std::mt19937 rng(seed);
    std::vector<unsigned char> out;
    out.reserve(n + 300);
    for (std::size_t sequence = 1; out.size() < n; ++sequence) {
        std::string r = fixed_width_record(rng, sequence);
        for (int k = 0; k < 10; ++k) r += static_cast<char>('0' + rng() % 10);
        r += "\r\n";
        out.insert(out.end(), r.begin(), r.end());
    }
    out.resize(n);
    return out;
}

}  // namespace qnd::codec::testing
