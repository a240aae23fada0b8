#include "validators/monthly/validador_plvt.hpp"

#include "platform/latin1.hpp"
#include "platform/read_file.hpp"
#include "platform/text/crc32.hpp"
#include "validators/monthly/leitor_linhas.hpp"
#include "validators/monthly/mensagens_plvt.hpp"
#include "validators/tables/nome_controle.hpp"

#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <new>
#include <string_view>
#include <vector>

namespace qnd::umbrevix {

namespace {

constexpr std::size_t kBlocoCopia = 1u << 20;

std::string_view texto(const char* s) { return s == nullptr ? std::string_view() : std::string_view(s); }

bool comeca(std::string_view linha, std::string_view marca) {
    return linha.size() >= marca.size() && linha.compare(0, marca.size(), marca) == 0;
}

// The 10 characters at `coluna` of the header record text; blanks where the
// record does not reach.
std::string controle_declarado(std::string_view cabecalho, int coluna) {
    std::string out(10, ' ');
    if (coluna < 0) return out;
    const auto c = static_cast<std::size_t>(coluna);
    for (std::size_t i = 0; i < 10 && c + i < cabecalho.size(); ++i) out[i] = cabecalho[c + i];
    return out;
}

FileHandle criar_arquivo(const char* caminho) { return caminho == nullptr ? FileHandle() : open_file(caminho, "wb"); }

// The running CRC over each line's record text and control value, in turn.
// The record's own CRC is already known from its control check, so it is
// joined on instead of read again; the joining operator of each record
// length is kept, as a file has few distinct lengths.
class CadeiaCrc {
public:
    CadeiaCrc() : por_tamanho_(kMaximoLinha + 1) {}

    void acrescentar(std::uint32_t crc_registro, const LinhaDeclaracao& l) {
        const std::size_t n = l.registro.size();
        valor_ = por_tamanho_[n].combine(valor_, crc_registro, n);
        crc32(l.controle.data(), static_cast<std::uint32_t>(l.controle.size()), &valor_);
    }
    [[nodiscard]] std::uint32_t valor() const noexcept { return valor_; }

private:
    std::vector<Crc32Combiner> por_tamanho_;
    std::uint32_t valor_ = 0;
};

std::uint32_t crc_do_registro(const LinhaDeclaracao& l) { return crc32_of(l.registro.data(), l.registro.size()); }

}  // namespace

bool CopiaValidada::criar(const char* caminho, std::size_t tamanho) {
    arquivo_ = criar_arquivo(caminho);
    if (!arquivo_) return false;
    // The blocks go straight to the file.
    std::setvbuf(arquivo_.get(), nullptr, _IONBF, 0);
    // Room for the longest line beyond the block, so any line fits once the block is written.
    capacidade_ = std::min(tamanho, kBlocoCopia) + kMaximoLinha + 2;
    bloco_ = std::make_unique_for_overwrite<char[]>(capacidade_);
    return true;
}

void CopiaValidada::escrever(std::string_view registro) {
    if (usado_ + registro.size() + 2 > capacidade_) despejar();
    char* const p = bloco_.get() + usado_;
    std::memcpy(p, registro.data(), registro.size());
    p[registro.size()] = '\r';
    p[registro.size() + 1] = '\n';
    usado_ += registro.size() + 2;
}

// A short write leaves the stream's error set, for concluir() to find.
void CopiaValidada::despejar() noexcept {
    if (usado_ > 0) (void)std::fwrite(bloco_.get(), 1, usado_, arquivo_.get());
    usado_ = 0;
}

bool CopiaValidada::concluir() {
    if (!arquivo_) return false;
    despejar();
    return close_checked(arquivo_);
}

void CopiaValidada::fechar() noexcept {
    if (!arquivo_) return;
    despejar();
    arquivo_.reset();
}

int CValidadorPlvt::Validar(const ArgumentosValidacao& a) noexcept {
    int codigo = kAceita;
    try {
        executar(a);
    } catch (CPLVTException& e) {
        escrever_relatorio(e);
        codigo = e.codigo();
    } catch (...) {
        // Only memory can run out here; the copy cannot be made.
        CPLVTException e(kCopiaNaoCriada);
        escrever_relatorio(e);
        codigo = e.codigo();
    }
    fechar_tudo();
    declaracao_.reset();
    std::error_code ec;
    if (codigo == kAceita) {
        std::filesystem::remove(texto(a.relatorio), ec);
    } else if (copia_criada_) {
        std::filesystem::remove(texto(a.copia), ec);
    }
    return codigo;
}

void CValidadorPlvt::fechar_tudo() noexcept {
    relatorio_.reset();
    entrada_.reset();
    copia_.fechar();
}

void CValidadorPlvt::escrever_relatorio(CPLVTException& e) noexcept {
    try {
        std::string texto_erro = e.TextoErro();
        if (!relatorio_) return;
        std::string r(titulo_relatorio());
        if (declaracao_) {
            std::string cnpj = declaracao_->CnpjFormatado();
            if (cnpj.size() < 18) cnpj.insert(0, 18 - cnpj.size(), ' ');
            r += "CNPJ: " + cnpj + std::string(31, ' ') + std::string(declaracao_->Nome()) + "\r\n";
            r += qnd::latin1(u8"Período:").str() + declaracao_->TextoPeriodo() + qnd::latin1(u8"  Situação: ").str() +
                 declaracao_->TextoSituacao() + "  Tipo: " + std::string(declaracao_->TextoTipo()) + "\r\n";
            r += linha_tracejada();
        }
        r += texto_erro;
        std::fwrite(r.data(), 1, r.size(), relatorio_.get());
    } catch (...) {
    }
}

void CValidadorPlvt::executar(const ArgumentosValidacao& a) {
    // 1. The three files: the report first, so every later failure is told.
    relatorio_ = criar_arquivo(a.relatorio);
    if (!relatorio_) throw CPLVTException(kRelatorioNaoCriado);
    entrada_ = open_regular_file(texto(a.declaracao), "rb");
    if (!entrada_) throw CPLVTException(kDeclaracaoNaoAbre);
    struct stat info {};
    const std::size_t tamanho =
        ::fstat(::fileno(entrada_.get()), &info) == 0 ? static_cast<std::size_t>(info.st_size) : kBlocoCopia;
    if (!copia_.criar(a.copia, tamanho)) throw CPLVTException(kCopiaNaoCriada);
    copia_criada_ = true;

    // 2. The header line.
    LeitorLinhas leitor(entrada_.get(), tamanho);
    int linha = 1;
    std::string_view lida;
    if (!leitor.LerLinha(lida)) throw CPLVTException(kCabecalhoAusente, 1);
    const std::string cabecalho_linha(lida);
    const LinhaDeclaracao cabecalho = LinhaDeclaracao::dividir(cabecalho_linha);
    copia_.escrever(cabecalho.registro);

    // 3. and 4. The system and the kind.
    if (!comeca(cabecalho.registro, texto(a.marca_cabecalho))) throw CPLVTException(kSistemaInvalido, 1);
    declaracao_ = criar_declaracao(a.tipo);
    if (!declaracao_) throw CPLVTException(kTipoInexistente, 1);
    declaracao_->definir_linha(1);

    // 5. The declared file control value.
    const std::string controle = controle_declarado(cabecalho.registro, a.coluna);
    if (a.controle != nullptr) {
        std::memcpy(a.controle, controle.data(), 10);
        a.controle[10] = '\0';
    }
    declaracao_->definir_controle(controle);

    // 6. to 8. Header rules, the header's control value over the file name
    // and the header, the code table.
    declaracao_->VerificarCabecalho(cabecalho.registro);
    std::uint32_t crc_cabecalho = 0;
    const std::string nome = tabelas::nome_para_controle(texto(a.declaracao));
    crc32(nome.data(), static_cast<std::uint32_t>(nome.size()), &crc_cabecalho);
    crc32(cabecalho.registro.data(), static_cast<std::uint32_t>(cabecalho.registro.size()), &crc_cabecalho);
    if (!cabecalho.tem_controle || !texto_do_crc(cabecalho.controle, crc_cabecalho)) {
        throw CPLVTException(kCrcCabecalho, 1);
    }
    if (!declaracao_->CarregarTabela()) throw CPLVTException(kTabelaNaoCarregada, 1);

    // 9. The data lines, through the declaration trailer.
    const std::string_view marca_trailler = texto(a.marca_trailler);
    CadeiaCrc corrente;
    for (;;) {
        if (!leitor.LerLinha(lida)) throw CPLVTException(kTraillerAusente, linha);
        ++linha;
        declaracao_->definir_linha(linha);
        const LinhaDeclaracao l = LinhaDeclaracao::dividir(lida);
        const std::uint32_t crc = crc_do_registro(l);
        if (!l.tem_controle || !texto_do_crc(l.controle, crc)) throw CPLVTException(kCrcRegistro, linha);
        declaracao_->VerificarRegistro(l.registro);
        copia_.escrever(l.registro);
        corrente.acrescentar(crc, l);
        if (comeca(lida, marca_trailler)) break;
    }

    // 10. The file's control value; then every mandatory kind must have been met.
    if (!texto_do_crc(controle, corrente.valor())) throw CPLVTException(kCrcArquivo, linha);
    declaracao_->VerificarFinal();
    if (!copia_.concluir()) throw CPLVTException(kCopiaNaoCriada);

    // 11. The receipt block: its lines continue the running value, which the
    // receipt trailer carries in its last 10 characters.
    const std::string_view marca_recibo = texto(a.marca_recibo);
    for (;;) {
        if (!leitor.LerLinha(lida)) throw CPLVTException(kTraillerReciboAusente, linha);
        ++linha;
        const LinhaDeclaracao l = LinhaDeclaracao::dividir(lida);
        const bool trailler = comeca(lida, marca_recibo);
        const std::uint32_t crc = crc_do_registro(l);
        if (!l.tem_controle || !texto_do_crc(l.controle, crc)) {
            throw CPLVTException(trailler ? kCrcTraillerRecibo : kCrcRegistro, linha);
        }
        if (trailler) {
            const std::string_view r = l.registro;
            if (r.size() < 10 || !texto_do_crc(r.substr(r.size() - 10), corrente.valor())) {
                throw CPLVTException(kCrcRecibo, linha);
            }
            break;
        }
        corrente.acrescentar(crc, l);
    }

    // 12. The rule violations, all at once.
    if (declaracao_->erros().quantidade() > 0) declaracao_->erros().lancar_lista();
}

}  // namespace qnd::umbrevix
