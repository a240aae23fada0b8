/*
 * Gives tests a fresh empty folder through the platform's scratch_folder.
 */
#include "core/testing/declaracao_builder.hpp"

#include "platform/testing/scratch.hpp"

namespace qnd::testing {

std::filesystem::path pasta_limpa(std::string_view nome) { return scratch_folder(nome); }

}  // namespace qnd::testing
