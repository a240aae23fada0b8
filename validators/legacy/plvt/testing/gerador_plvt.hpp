#pragma once
// Declarations of the older PLVT generations and of the two small 1999
// families for tests, fuzz seeds and benchmarks: every record at its right
// length and every control value right (lines, header, file, receipt), with
// setters for the fields the checks read. Lines come out with their control
// values and without CR LF; juntar() makes the file.
#include "core/testing/declaracao_builder.hpp"

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace qnd::testing::plvt_antigo {

inline constexpr const char* kCnpj = "11222333000181";

// Text followed by its CRC text.
[[nodiscard]] std::string com_crc(std::string_view corpo);
[[nodiscard]] std::string juntar(const std::vector<std::string>& linhas);
std::filesystem::path gravar(const std::filesystem::path& pasta, std::string_view nome,
                             const std::vector<std::string>& linhas);

// 1999-2002, generations (modes) 0 to 5. Default: header of the 2nd quarter
// of 2001, original, no special situation; R01, R02, one debit R03 (R10 in
// mode 5), the trailer, one receipt line.
class Declaracao99 {
public:
    explicit Declaracao99(int modo, std::string cnpj = kCnpj);

    LinhaFixa& cabecalho() { return cabecalho_; }
    Declaracao99& tipo(char c);
    Declaracao99& situacao(char c);
    Declaracao99& evento(std::string_view ddmmaaaa);
    Declaracao99& competencia(std::string_view ano, char trimestre);
    Declaracao99& gerador(std::string_view cnpj);

    // A record at its length, blank but for its key.
    [[nodiscard]] LinhaFixa registro(std::string_view chave) const;
    // Records replace the default R01, R02 and debit once the first is added.
    Declaracao99& mais(std::string corpo);
    Declaracao99& mais(const LinhaFixa& r) { return mais(r.corpo()); }
    Declaracao99& r01_r02();
    // A debit (R03; R10 in mode 5) of the header's quarter: group, 5-digit
    // code, periodicity, date (DDMMYYYY, or YYYYMMDD in mode 5).
    Declaracao99& debito(std::string_view grupo, std::string_view codigo, char letra, std::string_view data);
    // A quota (R10 in modes 3 and 4, R20 in mode 5).
    Declaracao99& cota(std::string_view grupo, std::string_view codigo);
    Declaracao99& recibo(std::vector<std::string> corpos) { recibo_ = std::move(corpos); return *this; }

    Declaracao99& controle_declarado(std::string dez) { controle_ = std::move(dez); return *this; }
    Declaracao99& contagem_trailler(std::string cinco) { contagem_ = std::move(cinco); return *this; }
    // The trailer's fields, to break one.
    LinhaFixa& trailler() { return trailler_; }

    [[nodiscard]] std::vector<std::string> linhas(std::string_view nome) const;
    [[nodiscard]] int modo() const noexcept { return modo_; }

private:
    [[nodiscard]] std::size_t pos(int campo) const;

    int modo_;
    LinhaFixa cabecalho_;
    LinhaFixa trailler_;
    std::vector<std::string> registros_;
    bool proprios_ = false;
    std::vector<std::string> recibo_;
    std::optional<std::string> controle_;
    std::optional<std::string> contagem_;
};

// 1997-1998 ("0PLVT60"), or with `tipo531` the form "0PLVT61". Default: the
// 2nd quarter of 1998, original; a '1' record, one debit, a '3' and a '4'
// record, the trailer.
class Declaracao9897 {
public:
    explicit Declaracao9897(bool tipo531 = false, std::string cnpj = kCnpj);

    LinhaFixa& cabecalho() { return cabecalho_; }
    LinhaFixa& dados() { return dados_; }
    Declaracao9897& tipo(std::string_view dois) { dados_.em(28, dois); return *this; }
    Declaracao9897& situacao(char c) { dados_.em(30, std::string(1, c)); return *this; }
    Declaracao9897& evento(std::string_view aaaammdd) { dados_.em(20, aaaammdd); return *this; }
    Declaracao9897& competencia(std::string_view ano, char trimestre);

    [[nodiscard]] LinhaFixa registro(char chave) const;
    // Replace the default debit once the first is added.
    Declaracao9897& debito(std::string_view grupo, std::string_view codigo, char letra, std::string_view dia,
                           std::string_view mes);
    Declaracao9897& mais(std::string corpo);
    LinhaFixa& trailler() { return trailler_; }
    Declaracao9897& controle_arquivo(std::string dez) { controle_ = std::move(dez); return *this; }

    [[nodiscard]] std::vector<std::string> linhas() const;

private:
    bool tipo531_;
    LinhaFixa cabecalho_;
    LinhaFixa dados_;
    LinhaFixa trailler_;
    std::vector<std::string> registros_;
    bool proprios_ = false;
    std::optional<std::string> controle_;
};

// 1994-1996 ("KOLVEX" ... "PLVT-D"). Default: March 1996, original, no
// special situation; a '1' record, one debit record of one item, the control
// record '3', the trailer "99".
class Declaracao9694 {
public:
    explicit Declaracao9694(std::string cnpj = kCnpj);

    LinhaFixa& cabecalho() { return cabecalho_; }
    LinhaFixa& dados() { return dados_; }
    Declaracao9694& tipo(char c) { dados_.em(19, std::string(1, c)); return *this; }
    Declaracao9694& situacao(char c) { dados_.em(103, std::string(1, c)); return *this; }
    Declaracao9694& evento(std::string_view ddmmaa) { dados_.em(104, ddmmaa); return *this; }
    Declaracao9694& competencia(std::string_view aa, std::string_view mm) { dados_.em(15, aa).em(17, mm); return *this; }

    // A debit record with these items' codes (the count is their number
    // unless given).
    Declaracao9694& debitos(const std::vector<std::string>& codigos, int contagem = -1);
    Declaracao9694& controle(std::string sete) { controle_ = std::move(sete); return *this; }
    LinhaFixa& trailler() { return trailler_; }
    // The last line ends in CR and 0x1A instead of CR LF.
    Declaracao9694& fim_antigo(bool sim = true) { fimAntigo_ = sim; return *this; }

    [[nodiscard]] std::vector<std::string> linhas() const;
    [[nodiscard]] std::string arquivo() const;  // the file, with the old ending when asked

private:
    LinhaFixa cabecalho_;
    LinhaFixa dados_;
    LinhaFixa trailler_;
    std::vector<std::string> debitos_;
    std::optional<std::string> controle_;
    bool fimAntigo_ = false;
};

// OVU 1999: "IP" first record, data records, "TD" trailer with the general
// control value at 44-53. PAR 1999: a "PA" record with it at 141-150 (over the
// lines after it, the first preceded by the file's name), data records, the
// "TD" trailer and three receipt lines.
struct Pequena {
    bool par = false;
    std::vector<std::string> registros = {"D1 REGISTRO DE DADOS UM", "D2 REGISTRO DE DADOS DOIS"};
    std::vector<std::string> recibo = {"R1 RECIBO UM", "R2 RECIBO DOIS", "R9 RECIBO FIM"};
    std::optional<std::string> geral;  // the declared general control value
    // A line before the first record (the header identification reads).
    std::optional<std::string> cabecalho;
    // PAR: the general control value made over the upper-case file name (as
    // the client hands it over), or over the name as written.
    bool nome_maiusculo = true;

    [[nodiscard]] std::vector<std::string> linhas(std::string_view nome) const;
};

}  // namespace qnd::testing::plvt_antigo
