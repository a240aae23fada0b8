/*
 * Builds the upper-cased short file name used for a control value. For example,
 * "/x/relatorio_mensal.txt" gives the base "relatori" and the extension ".txt", which become
 * "RELATORI.TXT".
 */
#include "validators/tables/nome_controle.hpp"

#include "platform/paths.hpp"

#include <filesystem>

namespace qnd::tabelas {

namespace {
std::string nome_do_arquivo(std::string_view caminho) { return std::filesystem::path(caminho).filename().string(); }
}  // namespace

std::string base_curta(std::string_view caminho) {
    const std::string nome = nome_do_arquivo(caminho);
    // When there is no dot, rfind gives npos and the whole name is the base.
    std::string base = nome.substr(0, nome.rfind('.'));
    if (base.size() > 8) base.resize(8);
    return base;
}

std::string nome_para_controle(std::string_view caminho) {
    const std::string nome = nome_do_arquivo(caminho);
    const auto ponto = nome.rfind('.');
    const std::string base = base_curta(caminho);
    std::string extensao = ponto == std::string::npos ? std::string() : nome.substr(ponto);
    // The base has at most 8 characters, so a cut extension keeps at least 4 of its characters:
    // ".text1" becomes ".tex".
    if (base.size() + extensao.size() > 12) extensao.resize(12 - base.size());
    return paths::upper_copy(base + extensao);
}

}  // namespace qnd::tabelas
