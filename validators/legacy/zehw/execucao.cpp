/*
 * Runs one ZEHW validation. `validar_zehw` finds the member for the year and form, then opens the
 * report, declaration and copy. It hands an `Execucao` to the record loop of that member's
 * generation, and afterwards keeps either the copy or the report. `Execucao` carries the running
 * result: the first `erro` turns an accepted file into a rejected one. `gravar` writes to the copy
 * only while the file is still accepted, and folds each written line into the copy's CRC. The
 * final result is also written into `area[0]` as a digit.
 */
#include "validators/legacy/zehw/execucao.hpp"

#include "platform/file_handle.hpp"
#include "platform/read_file.hpp"
#include "platform/text/crc32.hpp"

#include <cstdio>
#include <cstring>

namespace qnd::zehw {

namespace {

// The 1995 and 1996 generations share one record loop and the double 0x1A end of the report.
bool geracao_1995_1996(const Membro& m) { return m.geracao == Geracao::De1995 || m.geracao == Geracao::De1996; }

// The 1995-1996 and 1999 reports list fourteen errors at most.
int limite_linhas(const Membro& m) { return m.geracao == Geracao::De1997 || m.geracao == Geracao::De1998 ? 0 : 14; }

// Only 1998 and 1999 use the plain rewrite style; 1995-1997 use the ZEHW97 style.
EstiloRegravacao estilo(const Membro& m) {
    return m.geracao == Geracao::De1998 || m.geracao == Geracao::De1999 ? EstiloRegravacao::Programa
                                                                         : EstiloRegravacao::ProgramaZehw97;
}

}  // namespace

Execucao::Execucao(const Membro& membro, std::FILE* relatorio, std::FILE* declaracao, std::FILE* copia, int valor_n,
                   bool valor_retificadora_r)
    : programa(membro.programa), n(valor_n), retificadora_r(valor_retificadora_r), membro_(membro),
      mensagens_(membro.mensagens, membro.linha5, membro.linha6),
      relatorio_(relatorio, mensagens_, estilo(membro), limite_linhas(membro)), leitor_(declaracao), copia_(copia) {}

void Execucao::erro(int indice) {
    // The report is told whether this is the first error, that is, whether the result is still
    // accepted.
    relatorio_.registrar(indice, numero, resultado_ == kAceita, programa);
    // Only an accepted result becomes rejected, so a special-situation result of 102 survives
    // later errors.
    if (resultado_ == kAceita) resultado_ = kRecusada;
}

void Execucao::gravar(const Registro& registro, std::size_t corte) {
    // Once any error is reported, nothing more reaches the copy. A record shorter than `corte` is
    // skipped rather than cut past its start.
    if (resultado_ != kAceita || copia_ == nullptr || registro.tamanho < corte) return;
    std::string linha(registro.bytes.data(), registro.tamanho - corte);
    linha += "\r\n";
    if (std::fwrite(linha.data(), 1, linha.size(), copia_) != linha.size()) copia_falhou_ = true;
    std::uint32_t crc = crc_copia_;
    // The CRC runs over each line as written, CR LF included, so it equals the CRC of the whole
    // copy.
    qnd::crc32(linha.data(), static_cast<std::uint32_t>(linha.size()), &crc);
    crc_copia_ = crc;
}

void Execucao::coletar(std::string_view texto_controle) {
    // Feeding the texts one by one into the running CRC gives the same value as one CRC over their
    // concatenation.
    qnd::crc32(texto_controle.data(), static_cast<std::uint32_t>(texto_controle.size()), &coletados_);
}

int validar_zehw(int ano, int formulario, const char* declaracao, const char* copia, const char* relatorio,
                 char* controle_arquivo, char* crc_copia, char* area, int n) {
    const Membro* membro = membro_zehw(ano, formulario);
    // Without a report path no error can be recorded, so the call returns rejected and `area` is
    // left untouched.
    if (membro == nullptr || relatorio == nullptr) return kRecusada;
    const bool com_n = membro->geracao == Geracao::De1998 || membro->geracao == Geracao::De1999;
    // Only 1998-1999 members look at `area[9]`, and `n` is likewise passed as 0 for older
    // generations.
    const bool marca_r = com_n && area != nullptr && area[9] == 'R';

    qnd::FileHandle arquivo_relatorio = qnd::open_file(relatorio, "wb");
    if (!arquivo_relatorio) return kRecusada;  // nothing can be reported, and nothing is written

    auto devolver = [area](int resultado) {
        if (area != nullptr) area[0] = static_cast<char>('0' + resultado);
        return resultado;
    };

    qnd::FileHandle arquivo_declaracao;
    // The copy is opened only after the declaration opens, so a missing declaration never leaves
    // an empty copy behind.
    if (declaracao != nullptr) arquivo_declaracao = qnd::open_regular_file(declaracao, "rb");
    qnd::FileHandle arquivo_copia;
    if (arquivo_declaracao && copia != nullptr) arquivo_copia = qnd::open_file(copia, "wb");

    Execucao ex(*membro, arquivo_relatorio.get(), arquivo_declaracao.get(), arquivo_copia.get(), com_n ? n : 0,
                marca_r);
    // A failed open is reported as the opening error, and the declaration is never read.
    if (!arquivo_declaracao || !arquivo_copia) {
        ex.erro(msg::kAbertura);
        return devolver(kRecusada);
    }

    if (geracao_1995_1996(*membro)) {
        executar_1995_1996(ex);
    } else {
        executar_1997_1999(ex);
    }

    // 1997 copies end with a 0x1A end-of-file byte.
    if (membro->geracao == Geracao::De1997) std::fputc(0x1A, arquivo_copia.get());
    // A copy that did not reach the disk whole must not pass for a validated one.
    if ((!qnd::close_checked(arquivo_copia) || ex.copia_falhou()) && ex.resultado() == kAceita) {
        ex.erro(msg::kAbertura);
    }
    std::fputc(0x1A, arquivo_relatorio.get());
    // 1995-1996 reports end with two 0x1A bytes, the others with one.
    if (geracao_1995_1996(*membro)) std::fputc(0x1A, arquivo_relatorio.get());
    // The report and declaration are closed before the removals below touch the files.
    arquivo_relatorio.reset();
    arquivo_declaracao.reset();

    const int resultado = ex.resultado();
    if (resultado != kAceita) {
        std::remove(copia);
    } else {
        std::remove(relatorio);
        // A copy CRC of 0 is not written out, and the caller's buffer keeps its contents.
        if (crc_copia != nullptr && ex.crc_copia() != 0) qnd::crc_text(ex.crc_copia(), crc_copia);
        // At most ten characters plus the terminator are written, so the buffer needs 11 bytes.
        if (controle_arquivo != nullptr) std::snprintf(controle_arquivo, 11, "%.10s", ex.controle_arquivo.c_str());
    }
    return devolver(resultado);
}

}  // namespace qnd::zehw
