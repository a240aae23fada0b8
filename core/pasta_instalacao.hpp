#pragma once
// The installation's data folder: the folder named by key "Path" of section
// "Qnd-lft" in Qnd-lft.ini, where the validators' tax-code table lives. The
// core's table update writes it and the validators read it there, whatever
// the calling program's current folder. Without the key, QNDLFT in the
// configuration folder: the folder the installed client writes as its Path,
// so the table is found there either way.
#include "platform/paths.hpp"
#include "platform/profile.hpp"

#include <filesystem>
#include <string>

namespace qnd::core {

inline constexpr const char* kTabelaTributos = "PLVT2005.DAT";

inline std::filesystem::path pasta_instalacao() {
    std::string valor = profile::get(profile::config_file("Qnd-lft.ini"), "Qnd-lft", "Path").value_or("");
    const auto inicio = valor.find_first_not_of(' ');
    valor = inicio == std::string::npos ? std::string() : valor.substr(inicio, valor.find_last_not_of(' ') - inicio + 1);
    if (valor.empty()) return paths::config_dir() / "QNDLFT";
    return std::filesystem::path(valor);
}

}  // namespace qnd::core
