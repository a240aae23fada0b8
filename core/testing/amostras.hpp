#pragma once
// The demo's sample declarations (core/amostras/amostras.hpp) under the names
// the tests use.
#include "core/amostras/amostras.hpp"

namespace qnd::testing {

using amostras::Amostra;
using amostras::escrever_amostra;
using amostras::tipos_de_amostra;

}  // namespace qnd::testing
