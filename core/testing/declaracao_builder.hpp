#pragma once
// Declaration files for tests: the line builders of the demo's samples
// (core/amostras/linhas_declaracao.hpp) under the names the tests use, and a
// scratch folder to write them into.
#include "core/amostras/linhas_declaracao.hpp"

#include <filesystem>
#include <string_view>

namespace qnd::testing {

using amostras::CabecalhoAntigo;
using amostras::CabecalhoColunas;
using amostras::gravar_declaracao;
using amostras::gravar_linhas;
using amostras::linha_com_crc;
using amostras::LinhaFixa;

// A fresh empty folder of this test program's own (platform/testing/scratch.hpp).
std::filesystem::path pasta_limpa(std::string_view nome);

}  // namespace qnd::testing
