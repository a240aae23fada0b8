/*
 * Loads the older 96, 97 and 99 table layouts into fixed-width row strings and answers lookups on
 * them. carregar reads the file; the 96 and 97 layouts read only their first 3,600 bytes.
 * carregar_texto splits lines, and linha pads each row to its layout's width, so the fixed offsets
 * used later stay in range. data_entrega looks up delivery periods, buscar_codigo finds a row by a
 * slice of its fields, and vigente checks validity bounds across the rows of one code.
 */
#include "validators/tables/tabela_plvt.hpp"

#include <algorithm>

namespace qnd::tabelas {

namespace {

constexpr std::size_t kBufferAntigo = 3600;
constexpr std::size_t kLinhaMaxima = 1024;
constexpr std::size_t kLarguraPeriodo = 22;
constexpr std::size_t kLarguraCodigo = 24;
constexpr std::size_t kLarguraCodigo96 = 17;

// Every stored row goes through here, so each row has exactly its layout's width.
std::string preenchida(std::string_view texto, std::size_t largura) {
    std::string s(texto.substr(0, std::min(texto.size(), largura)));
    s.resize(largura, ' ');
    return s;
}

// Stored fields are padded with spaces, so a blank field is not all zeros; only '0' characters
// mean an open bound.
bool zeros(std::string_view campo) { return campo.find_first_not_of('0') == std::string_view::npos; }

}  // namespace

Carga TabelaPlvt::carregar(const std::filesystem::path& arquivo) {
    // PLVT99 is read in full up to kMaximoTabela; the other two are cut at kBufferAntigo.
    TabelaLida t = leiaute_ == LeiauteTabela::Plvt99 ? ler_tabela(arquivo) : ler_tabela(arquivo, kBufferAntigo);
    if (t.carga == Carga::Ok) carregar_texto(t.plano);
    return t.carga;
}

void TabelaPlvt::carregar_texto(std::string_view plano) {
    // Characters 1 to 9 are taken for every layout and padded with spaces, so an empty text gives
    // 9 spaces.
    versao_ = preenchida(plano.substr(std::min<std::size_t>(1, plano.size())), 9);
    periodos_.clear();
    codigos_.clear();
    // A line ends at the first CR LF within 1,024 characters; a stretch that
    // has none is no row, and the scan resumes after the CR LF that ends it.
    // The last line may end with the table.
    while (!plano.empty()) {
        const auto fim = plano.find("\r\n");
        if (fim == std::string_view::npos) {
            if (plano.size() <= kLinhaMaxima) linha(plano);
            break;
        }
        // A stretch longer than 1,024 characters before its CR LF is dropped as a whole.
        if (fim <= kLinhaMaxima) linha(plano.substr(0, fim));
        plano.remove_prefix(fim + 2);
    }
}

void TabelaPlvt::linha(std::string_view texto) {
    switch (leiaute_) {
        case LeiauteTabela::Plvt96:
            // Empty lines are skipped.
            if (!texto.empty()) codigos_.push_back(preenchida(texto, kLarguraCodigo96));
            break;
        case LeiauteTabela::Plvt97:
            if (!texto.empty()) codigos_.push_back(preenchida(texto, kLarguraCodigo));
            break;
        case LeiauteTabela::Plvt99:
            if (texto.empty()) break;
            // The kind character is dropped. A period is year 4, quarter 2, delivery date 8 and
            // second date 8, for 22 characters. Lines of any other kind, such as the version line
            // '0', are ignored.
            if (texto[0] == '1') periodos_.push_back(preenchida(texto.substr(1), kLarguraPeriodo));
            if (texto[0] == '2') codigos_.push_back(preenchida(texto.substr(1), kLarguraCodigo));
            break;
    }
}

TabelaPlvt::DataEntrega TabelaPlvt::data_entrega(std::string_view ano_trimestre) const {
    DataEntrega d;
    // The key is year and quarter, for example "200401"; a shorter key is padded with spaces
    // before it is compared.
    const std::string chave = preenchida(ano_trimestre, 6);
    for (const std::string& p : periodos_) {
        // The first match in file order wins.
        if (p.compare(0, 6, chave) == 0) {
            d.achado = true;
            d.data = p.substr(6, 8);
            d.ano = p.substr(0, 4);
            d.trimestre = p.substr(4, 2);
            return d;
        }
    }
    // When nothing matches, achado is not set, yet the fields come from the last period in the
    // file.
    if (!periodos_.empty()) {
        const std::string& ultimo = periodos_.back();
        d.data = ultimo.substr(6, 8);
        d.ano = ultimo.substr(0, 4);
        d.trimestre = ultimo.substr(4, 2);
    }
    return d;
}

std::size_t TabelaPlvt::buscar_codigo(std::string_view chave, std::size_t inicio, std::size_t tamanho,
                                      std::size_t de) const {
    const std::size_t largura = leiaute_ == LeiauteTabela::Plvt96 ? kLarguraCodigo96 : kLarguraCodigo;
    // The slice must lie within the row width. Rows of the 97 and 99 layouts hold group 2, code 5
    // and periodicity 1, then the start at 8 and the end at 16; Plvt96 rows hold the code 5, the
    // start at 5 and the end at 11.
    if (inicio + tamanho > largura) return kNpos;
    // The key is laid out as a whole row prefix. For example, buscar_codigo("0112345", 2, 5)
    // compares characters 2 to 6 of each row with "12345".
    const std::string alvo = preenchida(chave, inicio + tamanho);
    // `de` lets a caller go on searching after an earlier match.
    for (std::size_t i = de; i < codigos_.size(); ++i) {
        if (codigos_[i].compare(inicio, tamanho, alvo, inicio, tamanho) == 0) return i;
    }
    return kNpos;
}

std::string_view TabelaPlvt::inicio(std::size_t indice) const {
    if (indice >= codigos_.size()) return {};
    const std::string_view r = codigos_[indice];
    return leiaute_ == LeiauteTabela::Plvt96 ? r.substr(5, 6) : r.substr(8, 8);
}

std::string_view TabelaPlvt::fim(std::size_t indice) const {
    if (indice >= codigos_.size()) return {};
    const std::string_view r = codigos_[indice];
    return leiaute_ == LeiauteTabela::Plvt96 ? r.substr(11, 6) : r.substr(16, 8);
}

bool TabelaPlvt::vigente(std::size_t indice, std::string_view data, std::size_t tamanho) const {
    if (indice >= codigos_.size()) return false;
    // Rows that share their first 5 characters (Plvt96) or their first 8 (group, code and
    // periodicity) are taken as the same code.
    const std::size_t mesmo = leiaute_ == LeiauteTabela::Plvt96 ? 5 : 8;
    const std::string alvo = preenchida(data, tamanho);
    const std::string_view chave = std::string_view(codigos_[indice]).substr(0, mesmo);
    // Every later row of the same code is checked, whether or not it is next to the first.
    for (std::size_t i = indice; i < codigos_.size(); ++i) {
        if (std::string_view(codigos_[i]).substr(0, mesmo) != chave) continue;
        const std::string_view de = inicio(i), ate = fim(i);
        const bool sem_inicio = zeros(de), sem_fim = zeros(ate);
        // Only the first tamanho characters are compared. For example, with the date "200403" and
        // tamanho 6, a start of "20040115" gives "200401" <= "200403", so the row counts as
        // started.
        const std::size_t n = std::min(tamanho, de.size());
        const bool depois = sem_inicio || de.substr(0, n).compare(std::string_view(alvo).substr(0, n)) <= 0;
        const bool antes = sem_fim || ate.substr(0, n).compare(std::string_view(alvo).substr(0, n)) >= 0;
        if (depois && antes) return true;
    }
    return false;
}

}  // namespace qnd::tabelas
