// The least a validator of the 10-argument form does: every line of the
// declaration ends in the CRC text of its body; the header begins with the
// marker the core found; the control number is taken from the header at the
// row's column. An accepted declaration leaves its validated copy (the bytes
// of the declaration) and no error report; a rejected one leaves the error
// report and no copy.
#include "outside/veltra32/veltra32.h"

#include "platform/text/crc32.hpp"
#include "platform/atomic_file.hpp"
#include "platform/export.hpp"
#include "platform/latin1.hpp"

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <vector>

namespace {

constexpr int kAceita = 0;
constexpr int kRejeitada = 1;
constexpr int kFalhaArquivo = 2;
constexpr std::size_t kTamanhoCrc = 10;

constexpr auto kVazia = qnd::latin1(u8"Arquivo de declaração vazio.");
constexpr auto kMarca = qnd::latin1(u8"Linha 1: o cabeçalho não é o da declaração identificada.");
constexpr auto kControle = qnd::latin1(u8"Linha 1: número de controle ausente no cabeçalho.");
constexpr auto kCrc = qnd::latin1(u8": valor de controle não confere.");

// The lines of the file without their CR LF; a last line without one counts.
std::vector<std::string_view> linhas(std::string_view dados) {
    std::vector<std::string_view> out;
    while (!dados.empty()) {
        const auto fim = dados.find("\r\n");
        if (fim == std::string_view::npos) {
            out.push_back(dados);
            break;
        }
        out.push_back(dados.substr(0, fim));
        dados.remove_prefix(fim + 2);
    }
    return out;
}

bool linha_confere(std::string_view linha) {
    if (linha.size() < kTamanhoCrc) return false;
    const std::string_view corpo = linha.substr(0, linha.size() - kTamanhoCrc);
    char esperado[11];
    qnd::crc_text(qnd::crc32_of(corpo.data(), corpo.size()), esperado);
    return linha.substr(corpo.size()) == std::string_view(esperado, kTamanhoCrc);
}

std::string ler_tudo(const char* caminho, bool& ok) {
    std::string out;
    std::FILE* f = std::fopen(caminho, "rb");
    ok = f != nullptr;
    if (f == nullptr) return out;
    char bloco[4096];
    std::size_t n;
    while ((n = std::fread(bloco, 1, sizeof bloco, f)) > 0) out.append(bloco, n);
    ok = std::ferror(f) == 0;
    std::fclose(f);
    return out;
}

std::string aparado(const char* s) {
    std::string t = s == nullptr ? std::string() : std::string(s);
    const auto fim = t.find_last_not_of(' ');
    t.resize(fim == std::string::npos ? 0 : fim + 1);
    return t;
}

// The validated copy is a work file of the caller's own (the user's alone);
// the error report is read by the user beside the declaration.
bool gravar(const char* caminho, std::string_view texto, qnd::NewFileMode modo) {
    return qnd::replace_file(caminho, texto, modo) == 0;
}

void remover(const char* caminho) {
    std::error_code ec;
    std::filesystem::remove(caminho, ec);
}

int validar(const char* declaracao, const char* trabalho, const char* relatorio, char* controle, int coluna,
            const char* marca) {
    if (declaracao == nullptr || trabalho == nullptr || relatorio == nullptr) return kFalhaArquivo;
    bool lido = false;
    const std::string dados = ler_tudo(declaracao, lido);
    if (!lido) return kFalhaArquivo;
    const auto todas = linhas(dados);

    std::string erros;
    if (todas.empty()) {
        erros = kVazia.str() + "\r\n";
    } else {
        const std::string_view cabecalho = todas.front();
        const std::string m = aparado(marca);
        if (!m.empty() && cabecalho.substr(0, m.size()) != m) erros += kMarca.str() + "\r\n";
        if (coluna > 0) {
            const auto c = static_cast<std::size_t>(coluna);
            if (cabecalho.size() < c + 10 + kTamanhoCrc) {
                erros += kControle.str() + "\r\n";
            } else if (controle != nullptr) {
                std::memcpy(controle, cabecalho.data() + c, 10);
            }
        }
        for (std::size_t i = 0; i < todas.size(); ++i) {
            if (linha_confere(todas[i])) continue;
            erros += "Linha " + std::to_string(i + 1) + kCrc.str() + "\r\n";
        }
    }

    if (!erros.empty()) {
        remover(trabalho);
        return gravar(relatorio, erros, qnd::NewFileMode::UserDefault) ? kRejeitada : kFalhaArquivo;
    }
    remover(relatorio);
    if (!gravar(trabalho, dados, qnd::NewFileMode::Private)) {
        remover(trabalho);
        return kFalhaArquivo;
    }
    return kAceita;
}

}  // namespace

QND_EXPORT int VLValida(const char* declaracao, const char* trabalho, const char* relatorio, char* controle,
                        char* /*areaA*/, int coluna, int /*tipo*/, const char* marca, const char* /*t9*/,
                        const char* /*r9*/) {
    return qnd::guarded(kFalhaArquivo, [&] { return validar(declaracao, trabalho, relatorio, controle, coluna, marca); });
}
QND_ALIAS(VLValida, VLVALIDA)
