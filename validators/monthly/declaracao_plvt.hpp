#pragma once
// The rules of one monthly or semiannual declaration: the header checks, the
// record kinds and lengths, and every reported tax code against the code
// table. Findings go into the declaration's error list; none stops the
// reading by itself.
#include "validators/monthly/excecao_plvt.hpp"
#include "validators/monthly/regra_codigo.hpp"
#include "validators/tables/tabela_codigos_2005.hpp"

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace qnd::umbrevix {

// One record kind: its key, its whole line length (record text, the
// 10-character control value and CR LF), whether a declaration must have it,
// and how many records of it were met.
struct TipoRegistroPlvt {
    std::string_view chave;
    short tamanho;
    int obrigatorio;
    short quantidade = 0;
};

// A numeric field: at most `largura` characters (all of them when 0); the
// value of its digits (0 when empty) and true, or -1 and false when any is
// not a digit.
[[nodiscard]] bool LerNumero(std::string_view texto, std::size_t largura, long& valor);

class CDeclaracaoPlvt {
public:
    CDeclaracaoPlvt(const CDeclaracaoPlvt&) = delete;
    CDeclaracaoPlvt& operator=(const CDeclaracaoPlvt&) = delete;
    virtual ~CDeclaracaoPlvt() = default;

    // The header checks, each collecting its code with line 1.
    virtual void VerificarCabecalho(std::string_view cabecalho);
    // The code table of the data folder; true when rows were loaded.
    virtual bool CarregarTabela();
    // Collects one entry for each mandatory kind that no record had; true
    // when there was none.
    virtual bool VerificarFinal();
    // Whether a period (8 characters, year first) lies in the rule's validity.
    virtual bool VigenciaValida(std::string_view data, const CRegraCodigo& regra) const;
    // The checks of one data line's record text.
    virtual void VerificarRegistro(std::string_view registro) = 0;
    [[nodiscard]] virtual std::string_view Nome() const = 0;

    // The report's summary.
    [[nodiscard]] std::string TextoPeriodo() const;
    [[nodiscard]] std::string TextoSituacao() const;
    [[nodiscard]] std::string_view TextoTipo() const;
    [[nodiscard]] std::string CnpjFormatado() const;

    void definir_controle(std::string_view controle) { controle_ = controle; }
    [[nodiscard]] const std::string& controle() const noexcept { return controle_; }
    void definir_linha(int linha) noexcept { linha_atual_ = linha; }
    [[nodiscard]] int linha() const noexcept { return linha_atual_; }
    [[nodiscard]] CPLVTException& erros() noexcept { return erros_; }
    [[nodiscard]] char qualificacao() const noexcept { return qualificacao_; }
    [[nodiscard]] const std::vector<TipoRegistroPlvt>& tipos() const noexcept { return tipos_; }

protected:
    CDeclaracaoPlvt(std::vector<TipoRegistroPlvt> tipos, std::size_t posicao_qualificacao, bool debitos_mensais);

    // The kind, qualification and code checks of a data record.
    void verificar_registro(std::string_view registro);

private:
    void VerificarCodigo(std::string_view grupo_codigo, char periodicidade, std::string_view periodo);
    [[nodiscard]] bool tipo_com_codigo(long numero) const;
    // The first row whose key begins the record, or null.
    [[nodiscard]] TipoRegistroPlvt* tipo_do_registro(std::string_view registro);

    // A declaration repeats a few kinds and a few debits many times over.
    // No key is longer than three characters, so a record's row follows from
    // its first three; and the code check's findings follow from the code,
    // the periodicity, the period and the qualification, against a table
    // that no longer changes. Both are remembered per call (the code checks
    // only when they found nothing), so a repeated one is not worked again.
    struct TipoLembrado {
        std::uint32_t prefixo = 0;  // the three characters and a mark; 0: empty
        int indice = -1;            // the row, or -1 for none
    };
    struct CodigoConferido {
        std::uint64_t grupo_codigo = 0;  // the record's characters 32-39
        std::uint64_t periodo = 0;       // its characters 41-48, as they stand
        std::uint32_t resto = 0;         // periodicity, qualification, 8 or 6 period characters; 0: empty
    };
    std::array<TipoLembrado, 64> tipos_lembrados_{};
    std::array<CodigoConferido, 64> codigos_conferidos_{};

    std::string controle_;
    int linha_atual_ = 0;
    CPLVTException erros_;
    std::string cnpj_;
    std::string nome_;
    short situacao_ = -1;
    short tipo_declaracao_ = -1;
    short periodo_ = -1;
    short ano_ = -1;
    std::string data_evento_;
    char qualificacao_ = static_cast<char>(255);
    std::unique_ptr<tabelas::CTabelaCodigos> tabela_;
    std::vector<TipoRegistroPlvt> tipos_;
    std::size_t posicao_qualificacao_;
    bool debitos_mensais_;
};

// The two kinds: monthly (type codes 1430 and 1730) and semiannual (1432).
class CPlvtMensal final : public CDeclaracaoPlvt {
public:
    CPlvtMensal();
    void VerificarRegistro(std::string_view registro) override { verificar_registro(registro); }
    [[nodiscard]] std::string_view Nome() const override { return "PLVT Mensal"; }
};

class CPlvtSemestral final : public CDeclaracaoPlvt {
public:
    CPlvtSemestral();
    void VerificarRegistro(std::string_view registro) override { verificar_registro(registro); }
    [[nodiscard]] std::string_view Nome() const override { return "PLVT Semestral"; }
};

// The kind of a type code, or null for a code of no kind.
[[nodiscard]] std::unique_ptr<CDeclaracaoPlvt> criar_declaracao(int tipo);

}  // namespace qnd::umbrevix
