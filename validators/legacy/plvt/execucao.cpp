/*
 * Runs the file side of one validation. abrir opens the three files in order, and each validator
 * engine records entries through erro and writes accepted lines through copiar, which keeps a
 * running CRC. terminar closes everything and, by result, keeps either the copy or the report.
 */
#include "validators/legacy/plvt/execucao.hpp"

#include "platform/read_file.hpp"
#include "platform/text/crc32.hpp"

#include <cstring>
#include <filesystem>

namespace qnd::plvt {

ExecucaoPlvt::ExecucaoPlvt(const ArgumentosPlvt& a, Geracao g, std::function<std::string()> resumo)
    : a_(a), relatorio_(g, std::move(resumo)) {}

// Each file is opened only if the one before it opened; the report comes first so any later
// failure can be logged. Success means the copy was created.
bool ExecucaoPlvt::abrir() {
    if (a_.relatorio != nullptr) arquivo_relatorio_ = open_file(a_.relatorio, "wb");
    relatorio_.abrir(arquivo_relatorio_.get());
    if (arquivo_relatorio_) {
        if (a_.declaracao != nullptr) entrada_ = open_regular_file(a_.declaracao, "rb");
        if (entrada_ && a_.copia != nullptr) {
            copia_ = open_file(a_.copia, "wb");
            copia_criada_ = static_cast<bool>(copia_);
        }
    }
    if (copia_criada_) return true;
    erro(kAberturaArquivo, 0);
    return false;
}

void ExecucaoPlvt::copiar(std::string_view corpo) {
    if (!copia_) return;
    std::string linha(corpo);
    linha += "\r\n";
    std::fwrite(linha.data(), 1, linha.size(), copia_.get());
    crc32(linha.data(), static_cast<std::uint32_t>(linha.size()), &crc_copia_);
}

int ExecucaoPlvt::terminar(int resultado, std::string_view controle) {
    relatorio_.terminar();
    // A missing copy counts as written; an open one is good only if it closes cleanly.
    const bool copia_boa = !copia_ || close_checked(copia_);
    arquivo_relatorio_.reset();
    entrada_.reset();
    // A copy that could not be written whole is no validated copy.
    if (!copia_boa && resultado != kRejeitada) resultado = kRejeitada;
    std::error_code ec;
    if (resultado != kRejeitada) {
        if (a_.relatorio != nullptr) std::filesystem::remove(a_.relatorio, ec);
        // Eleven bytes: ten CRC characters and the NUL. Nothing is written while the CRC is still
        // 0.
        if (a_.saida15 != nullptr && crc_copia_ != 0) std::memcpy(a_.saida15, crc_text(crc_copia_).c_str(), 11);
        if (a_.saida10 != nullptr) {
            std::memset(a_.saida10, 0, 11);
            // The control value is cut at 10 characters, and the rest of the 11 bytes stays zero.
            std::memcpy(a_.saida10, controle.data(), std::min<std::size_t>(controle.size(), 10));
        }
    } else if (copia_criada_ && a_.copia != nullptr) {
        std::filesystem::remove(a_.copia, ec);
    }
    // For example, result 1 puts '1' in area[0].
    area(0, static_cast<char>('0' + resultado));
    return resultado;
}

bool oito_digitos(std::string_view s) {
    if (s.size() != 8) return false;
    for (const char c : s) {
        if (c < '0' || c > '9') return false;
    }
    return true;
}

// "25121999" becomes "19991225", and ddmmaaaa turns it back; a text shorter than 8 characters
// gives 8 blanks.
std::string aaaammdd(std::string_view d) {
    if (d.size() < 8) return std::string(8, ' ');
    return std::string(d.substr(4, 4)) + std::string(d.substr(2, 2)) + std::string(d.substr(0, 2));
}

std::string ddmmaaaa(std::string_view d) {
    if (d.size() < 8) return std::string(8, ' ');
    return std::string(d.substr(6, 2)) + std::string(d.substr(4, 2)) + std::string(d.substr(0, 4));
}

}  // namespace qnd::plvt
