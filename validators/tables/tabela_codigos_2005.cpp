// A row line is at most 40 characters and begins with '1':
//   0 '1' | 1-2 group | 4-7, 9-10 code | 12 periodicity | 14-21 start |
//   23-30 end | 32-39 qualification flags   (3, 8, 11, 13, 22, 31 separators)
// Every other line (the version line among them) is skipped. A row line cut
// short reads its missing fields as blanks, so no row is read past its end.
#include "validators/tables/tabela_codigos_2005.hpp"

#include "validators/tables/arquivo_tabela.hpp"

#include <algorithm>

namespace qnd::tabelas {

namespace {

constexpr std::size_t kLinhaMaxima = 40;

template <std::size_t N>
void copiar(std::array<char, N>& campo, std::string_view linha, std::size_t de, std::size_t n) {
    for (std::size_t i = 0; i < n; ++i) campo[i] = de + i < linha.size() ? linha[de + i] : ' ';
    campo[n] = '\0';
}

std::uint64_t chave(std::string_view grupo, std::string_view codigo) {
    std::uint64_t k = 0;
    for (std::size_t i = 0; i < 2; ++i) k = k << 8 | static_cast<unsigned char>(i < grupo.size() ? grupo[i] : '\0');
    for (std::size_t i = 0; i < 6; ++i) k = k << 8 | static_cast<unsigned char>(i < codigo.size() ? codigo[i] : '\0');
    return k;
}

}  // namespace

bool CTabelaCodigos::Carregar() {
    linhas_.clear();
    primeira_.clear();
    const TabelaLida t = ler_tabela(arquivo_);
    if (t.carga != Carga::Ok) return false;
    return carregar_texto(t.plano);
}

bool CTabelaCodigos::carregar_texto(std::string_view plano) {
    linhas_.clear();
    primeira_.clear();
    // A line ends at CR LF; a lone CR is a character of the line; the last
    // line without CR LF is not used.
    std::size_t inicio = 0;
    for (std::size_t fim; (fim = plano.find("\r\n", inicio)) != std::string_view::npos; inicio = fim + 2) {
        acrescentar(plano.substr(inicio, fim - inicio));
    }
    return !linhas_.empty();
}

void CTabelaCodigos::acrescentar(std::string_view linha) {
    if (linha.empty() || linha[0] != '1' || linha.size() > kLinhaMaxima) return;
    LinhaTabelaCodigos2005 r;
    copiar(r.grupo, linha, 1, 2);
    std::array<char, 5> parte{};
    copiar(parte, linha, 4, 4);
    std::array<char, 3> final{};
    copiar(final, linha, 9, 2);
    std::copy_n(parte.data(), 4, r.codigo.data());
    std::copy_n(final.data(), 2, r.codigo.data() + 4);
    r.codigo[6] = '\0';
    r.periodicidade = linha.size() > 12 ? linha[12] : ' ';
    copiar(r.inicio, linha, 14, 8);
    copiar(r.fim, linha, 23, 8);
    copiar(r.qualificacoes, linha, 32, 8);
    primeira_.emplace(chave(std::string_view(r.grupo.data(), 2), std::string_view(r.codigo.data(), 6)),
                      static_cast<std::uint32_t>(linhas_.size()));
    linhas_.push_back(r);
}

const LinhaTabelaCodigos2005* CTabelaCodigos::BuscarRegra(std::string_view grupo, std::string_view codigo) const {
    if (grupo.size() != 2 || codigo.size() != 6) return nullptr;
    const auto it = primeira_.find(chave(grupo, codigo));
    return it == primeira_.end() ? nullptr : &linhas_[it->second];
}

}  // namespace qnd::tabelas
