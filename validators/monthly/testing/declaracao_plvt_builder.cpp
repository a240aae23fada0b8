/*
 * Assembles PLVT test declarations. A 240-column header is set in the constructor and can be
 * edited until linhas() runs. Records are stored as bodies without control text. linhas() then
 * appends the T9 trailer and each line's control. It also runs one CRC over the declaration part
 * for the file control and continues it over the receipt lines for the R9 total. Because the file
 * control goes into the header, the header is built last and covers the file name too. The free
 * mutators alter built lines afterwards, and gravar writes them as a file.
 */
#include "validators/monthly/testing/declaracao_plvt_builder.hpp"

#include "platform/paths.hpp"
#include "platform/text/crc32.hpp"
#include "validators/tables/arquivo_tabela.hpp"
#include "validators/tables/escritor_tabela.hpp"

#include <fstream>
#include <stdexcept>

namespace qnd::testing::plvt {

namespace {

// Whole-line lengths in characters, counting the 10-character control and CR LF.
struct Tamanho {
    const char* chave;
    std::size_t mensal;
    std::size_t semestral;  // 0: no such kind
};

// Kinds R20 to R25 exist only in monthly files, since their semiannual length is 0. R01 is 8
// characters longer in semiannual files.
constexpr Tamanho kTamanhos[] = {
    {"R01", 72, 80},   {"R02", 390, 390}, {"R03", 341, 341}, {"R10", 99, 99},   {"R11", 189, 189},
    {"R12", 269, 269}, {"R13", 178, 178}, {"R14", 273, 273}, {"R15", 113, 113}, {"R16", 189, 189},
    {"R20", 99, 0},    {"R21", 189, 0},   {"R22", 269, 0},   {"R23", 178, 0},   {"R24", 273, 0},
    {"R25", 113, 0},   {"R30", 82, 82},   {"R31", 189, 189}, {"R32", 269, 269}, {"R33", 178, 178},
    {"T9", 104, 104},
};

// Appends the control text of the body's CRC-32. This is the form
// LinhaDeclaracao::controle_confere checks.
std::string com_crc(std::string_view corpo) { return std::string(corpo) + crc_text(crc32_of(corpo.data(), corpo.size())); }

// Makes the name short: base cut to 8 characters, dot and extension cut so the whole is at most
// 12, then uppercased. "declaracao_teste.txt" becomes "DECLARAC.TXT". A name without a dot keeps
// its first 8 characters.
std::string nome_controle(std::string_view nome) {
    const std::string n(nome);
    const auto ponto = n.rfind('.');
    std::string base = n.substr(0, ponto);
    if (base.size() > 8) base.resize(8);
    std::string ext = ponto == std::string::npos ? std::string() : n.substr(ponto);
    if (base.size() + ext.size() > 12) ext.resize(12 - base.size());
    return paths::upper_copy(base + ext);
}

}  // namespace

std::size_t tamanho_registro(std::string_view chave, Periodicidade p) {
    for (const Tamanho& t : kTamanhos) {
        if (chave == t.chave) {
            const std::size_t total = p == Periodicidade::Mensal ? t.mensal : t.semestral;
            if (total == 0) break;
            // Subtracting 12 removes the control and CR LF, so monthly R01 at 72 gives a
            // 60-character body.
            return total - 12;
        }
    }
    // Reached both for an unknown key and for a kind with no length in this periodicity.
    throw std::invalid_argument("no such record kind: " + std::string(chave));
}

// Header fields sit at fixed columns: mark at 0, year at 12, type at 16, declaration type at 20,
// CNPJ at 21. Competence sits at 114 to 119, and the file control at 101 to 110 is left for
// linhas().
DeclaracaoPlvt::DeclaracaoPlvt(Periodicidade p, std::string cnpj) : p_(p), cabecalho_(240) {
    cabecalho_.em(0, marca());
    cabecalho_.numero(12, 4, 2006);
    cabecalho_.numero(16, 4, tipo());
    cabecalho_.em(20, "0");
    cabecalho_.em(21, cnpj.substr(0, 14));
    cabecalho_.em(35, "2");
    cabecalho_.em(36, "100");
    cabecalho_.em(39, "EMPRESA DE TESTE LTDA");
    cabecalho_.em(99, "00");
    cabecalho_.em(101, "0000000000");
    cabecalho_.em(111, "0");
    cabecalho_.em(112, "00");
    // Competence defaults to period 3 of 2006 for monthly files and period 1 for semiannual ones.
    competencia(2006, p == Periodicidade::Mensal ? 3 : 1);
    cabecalho_.em(120, "12345678909");
    cabecalho_.em(131, "0000000000000000");
    cabecalho_.em(147, "00000000");
}

const char* DeclaracaoPlvt::marca() const noexcept { return p_ == Periodicidade::Mensal ? "PLVTM" : "PLVTS"; }

int DeclaracaoPlvt::tipo() const noexcept { return p_ == Periodicidade::Mensal ? 1430 : 1432; }

DeclaracaoPlvt& DeclaracaoPlvt::competencia(int ano, int periodo) {
    cabecalho_.numero(114, 4, ano);
    cabecalho_.numero(118, 2, periodo);
    return *this;
}

LinhaFixa DeclaracaoPlvt::registro(std::string_view chave) const {
    LinhaFixa r(tamanho_registro(chave, p_));
    r.em(0, chave);
    return r;
}

DeclaracaoPlvt& DeclaracaoPlvt::mais(std::string corpo) {
    registros_.push_back(std::move(corpo));
    return *this;
}

DeclaracaoPlvt& DeclaracaoPlvt::r01(char qualificacao) {
    LinhaFixa r = registro("R01");
    r.em(3, "DADOS DO DECLARANTE");
    // The qualification column moves with the longer semiannual R01: 54 versus 56.
    r.em(p_ == Periodicidade::Mensal ? 54 : 56, std::string(1, qualificacao));
    return mais(r);
}

DeclaracaoPlvt& DeclaracaoPlvt::obrigatorios(char qualificacao) {
    r01(qualificacao);
    mais(registro("R02").em(3, "RESPONSAVEL"));
    return mais(registro("R03").em(3, "CONTADOR"));
}

DeclaracaoPlvt& DeclaracaoPlvt::debito(int numero, std::string_view grupo, std::string_view codigo, char letra,
                                       std::string_view periodo) {
    // The kind comes from the number, so a number without a table entry throws in
    // tamanho_registro.
    LinhaFixa r = registro("R" + std::to_string(numero));
    r.em(3, "DEBITO");
    // Group at 32, code at 34, periodicity letter at 40, period at 41, amount at 50.
    r.em(32, grupo).em(34, codigo).em(40, std::string(1, letra)).em(41, periodo);
    r.em(50, "0000001234");
    return mais(r);
}

std::vector<std::string> DeclaracaoPlvt::linhas(std::string_view nome) const {
    std::vector<std::string> corpos = registros_;
    LinhaFixa trailler(tamanho_registro("T9", p_));
    // The trailer's count includes the header and the trailer itself, hence the +2. Three records
    // give 5.
    trailler.em(0, "T9").numero(2, 6, static_cast<long long>(registros_.size() + 2));
    corpos.push_back(trailler.corpo());

    std::uint32_t corrente = 0;
    std::vector<std::string> out;
    out.emplace_back();  // the header, once the file control is known
    for (const std::string& c : corpos) {
        out.push_back(com_crc(c));
        // The running CRC covers each whole line with its control but not its CR LF.
        crc32(out.back().data(), static_cast<std::uint32_t>(out.back().size()), &corrente);
    }
    // The file control is taken here, before any receipt line, so it covers only records and T9.
    // An override replaces it without stopping the CRC from running on.
    const std::string controleArquivo = controle_.value_or(crc_text(corrente));
    for (const std::string& r : recibo_) {
        out.push_back(com_crc(r));
        crc32(out.back().data(), static_cast<std::uint32_t>(out.back().size()), &corrente);
    }
    // The receipt total continues the same CRC over the receipt lines. The R9 body is the key, 20
    // blanks and the total.
    out.push_back(com_crc("R9" + std::string(20, ' ') + total_.value_or(crc_text(corrente))));

    LinhaFixa h = cabecalho_;
    // The header's CRC must include the file control, so the header is filled and checksummed only
    // after all other lines.
    h.em(kColunaControle, controleArquivo);
    std::uint32_t crcCabecalho = 0;
    const std::string n = nome_controle(nome);
    // The header control covers the short file name first, then the header body, in one running
    // value.
    crc32(n.data(), static_cast<std::uint32_t>(n.size()), &crcCabecalho);
    crc32(h.corpo().data(), static_cast<std::uint32_t>(h.corpo().size()), &crcCabecalho);
    out[0] = h.corpo() + crc_text(crcCabecalho);
    return out;
}

std::string juntar(const std::vector<std::string>& linhas) {
    std::string out;
    for (const std::string& l : linhas) {
        out += l;
        out += "\r\n";
    }
    return out;
}

void estragar_controle(std::vector<std::string>& linhas, std::size_t indice) {
    // at() throws for an index out of range or an empty line.
    std::string& l = linhas.at(indice);
    char& d = l.at(l.size() - 1);
    // The last digit steps by one and wraps from 9 to 0, so the value stays ten digits but no
    // longer matches.
    d = d == '9' ? '0' : static_cast<char>(d + 1);
}

void trocar_texto(std::vector<std::string>& linhas, std::size_t indice, std::size_t coluna, std::string_view novo) {
    // Drops the old 10-character control and pads with blanks when the new text ends past the
    // body.
    std::string corpo = linhas.at(indice).substr(0, linhas.at(indice).size() - 10);
    if (corpo.size() < coluna + novo.size()) corpo.resize(coluna + novo.size(), ' ');
    corpo.replace(coluna, novo.size(), novo);
    linhas.at(indice) = com_crc(corpo);
}

std::filesystem::path gravar(const std::filesystem::path& pasta, std::string_view nome,
                             const std::vector<std::string>& linhas) {
    const std::filesystem::path p = pasta / std::string(nome);
    // Binary mode writes CR LF bytes as given, with no newline translation.
    std::ofstream f(p, std::ios::binary | std::ios::trunc);
    if (!f) throw std::runtime_error("cannot write " + p.string());
    f << juntar(linhas);
    return p;
}

void instalar_tabela(std::string_view versao, const std::vector<CodigoTeste>& codigos) {
    std::vector<tabelas::escrita::Codigo2005> linhas;
    for (const CodigoTeste& c : codigos) linhas.push_back({c.grupo, c.codigo, c.letra, c.inicio, c.fim, c.qualificacoes});
    const int rc = tabelas::escrita::gravar_tabela(qnd::paths::installation_data_dir() / tabelas::kTabela2005,
                                                   tabelas::escrita::texto_2005(versao, linhas));
    // A nonzero result from gravar_tabela turns into an exception, so a test stops before
    // validating against a missing table.
    if (rc != 0) throw std::runtime_error("cannot write the code table");
}

}  // namespace qnd::testing::plvt
