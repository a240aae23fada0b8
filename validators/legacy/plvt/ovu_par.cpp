// The two small 1999 families: only the integrity of the lines and of the
// declaration's general control value is checked.
//
// OVU: the first record begins "IP", the trailer is the first line beginning
// "TD"; the general control value (trailer 44-53) is the CRC over the control
// values computed for the lines before the trailer, as they come.
// PAR: the first record begins "PA"; the general control value (the last PA
// record's 141-150) is the CRC chained over the lines after that PA record,
// the first of them preceded by the file's name, up to and including the
// trailer "TD"; three receipt lines follow the trailer. The name is the last
// 12 characters of the file name as the path gives it, or their upper-case
// form: the client hands the path over upper-cased, a declaration program
// calling the send pipeline as it wrote it, and a program may have made the
// control value over either.
#include "platform/paths.hpp"
#include "platform/read_file.hpp"
#include "platform/text/crc32.hpp"
#include "validators/legacy/plvt/linha_antiga.hpp"
#include "validators/legacy/plvt/motores.hpp"

#include <cstring>
#include <filesystem>

namespace qnd::plvt {

namespace {

constexpr std::size_t kLinhaMaxima = 1024;
constexpr std::size_t kMaximoEscritas = 16;
constexpr int kFalhaArquivo = 3;
constexpr int kFalhaRelatorioPar = 4;

constexpr std::string_view kPrimeiro = "31  CAMPO CONTROLE NO PRIMEIRO REGISTRO INVALIDO\r\n";
constexpr std::string_view kRegistro = "32  CAMPO CONTROLE NO REGISTRO DA DECLARACAO INVALIDO\r\n";
constexpr std::string_view kUltimo = "33  CAMPO CONTROLE NO ULTIMO REGISTRO INVALIDO\r\n";
constexpr std::string_view kGeral = "36  CAMPO CONTROLE GERAL INVALIDO\r\n";
constexpr std::string_view kRecibo = "01  Recibo corrompido\r\n";

class Pequena {
public:
    Pequena(const ArgumentosPlvt& a, bool par) : a_(a), par_(par) {}

    int executar() {
        if (a_.relatorio != nullptr) relatorio_ = open_file(a_.relatorio, "wb");
        if (!relatorio_) return fim(par_ ? kFalhaRelatorioPar : kFalhaArquivo);
        if (a_.declaracao != nullptr) entrada_ = open_regular_file(a_.declaracao, "rb");
        if (entrada_ && a_.copia != nullptr) copia_ = open_file(a_.copia, "wb");
        if (!copia_) return fim(kFalhaArquivo);
        copiaCriada_ = true;

        LeitorAntigo leitor(entrada_.get(), kLinhaMaxima);
        std::string_view lida;
        bool rejeitada = false, primeira = true;
        Geral geral;
        std::string declarado;
        for (;;) {
            // The end of the file, or a line of 12 characters or fewer, ends the reading.
            if (!leitor.proxima(lida) || lida.size() <= 12) {
                escrever_fixo(kGeral);
                return fim(kRejeitada);
            }
            const LinhaAntiga l = LinhaAntiga::de(lida);
            if (l.comeca("TD")) {
                if (par_ && rejeitada) {
                    escrever_fixo(kGeral);
                    return fim(kRejeitada);
                }
                return trailler(l, leitor, geral, declarado, rejeitada);
            }
            const std::string calculado = texto_crc(crc32_of(l.corpo.data(), l.corpo.size()));
            if (!l.temControle || l.controle != calculado) {
                entrada(l.comeca(par_ ? "PA" : "IP") ? kPrimeiro : kRegistro, l);
                rejeitada = true;
            }
            if (par_) {
                if (l.comeca("PA")) {
                    declarado = l.campo(141, 10);
                    geral = {};
                    primeira = true;
                } else {
                    if (primeira) {
                        const std::string nome = prefixo();
                        geral.acrescentar_nome(nome, paths::upper_copy(nome));
                        primeira = false;
                    }
                    geral.acrescentar(l.texto);
                }
            } else {
                geral.acrescentar(calculado);
            }
            copiar(l.corpo);
        }
    }

private:
    // The general control value as it is being computed. PAR keeps two
    // chains that differ only in the case of the file name heading them; OVU
    // has no name, and its two chains stay one.
    struct Geral {
        std::uint32_t como_escrito = 0;
        std::uint32_t maiusculo = 0;
        bool distintas = false;  // the name as written is not upper-case

        void acrescentar(std::string_view texto) {
            crc32(texto.data(), static_cast<std::uint32_t>(texto.size()), &como_escrito);
            if (distintas) crc32(texto.data(), static_cast<std::uint32_t>(texto.size()), &maiusculo);
        }
        void acrescentar_nome(std::string_view nome, std::string_view nome_maiusculo) {
            maiusculo = como_escrito;
            distintas = nome != nome_maiusculo;
            crc32(nome.data(), static_cast<std::uint32_t>(nome.size()), &como_escrito);
            crc32(nome_maiusculo.data(), static_cast<std::uint32_t>(nome_maiusculo.size()), &maiusculo);
        }
        // The text of the chain that gives `declarado`, else of the upper-case one.
        [[nodiscard]] std::string texto(std::string_view declarado) const {
            const std::string escrito = texto_crc(como_escrito);
            return escrito == declarado || !distintas ? escrito : texto_crc(maiusculo);
        }
    };

    // The PAR chain's first line is preceded by the declaration's file name
    // (its last 12 characters), as the path gives it.
    std::string prefixo() const {
        std::string nome = std::filesystem::path(a_.declaracao).filename().string();
        if (nome.size() > 12) nome = nome.substr(nome.size() - 12);
        return nome;
    }

    int trailler(const LinhaAntiga& t, LeitorAntigo& leitor, Geral geral, const std::string& declarado,
                 bool rejeitada) {
        if (!t.controle_confere()) {
            entrada(kUltimo, t);
            rejeitada = true;
        }
        copiar(t.corpo);
        if (par_) geral.acrescentar(t.texto);
        const std::string esperado = par_ ? declarado : std::string(t.campo(44, 10));
        const std::string calculado = geral.texto(esperado);
        if (crcCopia_ != 0) {
            if (a_.saida15 != nullptr) std::memcpy(a_.saida15, crc_text(crcCopia_).c_str(), 11);
            if (a_.saida10 != nullptr) std::memcpy(a_.saida10, calculado.c_str(), 11);
        }
        if (calculado != esperado) {
            entrada(kGeral, t);
            rejeitada = true;
        }
        if (par_) {
            int linhas = 0;
            bool intactas = true;
            std::string_view lida;
            while (leitor.proxima(lida)) {
                ++linhas;
                if (!LinhaAntiga::de(lida).controle_confere()) intactas = false;
            }
            if (linhas != 3 || !intactas) {
                escrever_fixo(kRecibo);
                rejeitada = true;
            }
        }
        return fim(rejeitada ? kRejeitada : kAceita);
    }

    void copiar(std::string_view corpo) {
        std::string linha(corpo);
        linha += "\r\n";
        std::fwrite(linha.data(), 1, linha.size(), copia_.get());
        crc32(linha.data(), static_cast<std::uint32_t>(linha.size()), &crcCopia_);
    }

    // An entry carries the first two characters of the line it is about.
    void entrada(std::string_view texto, const LinhaAntiga& l) {
        std::string e(texto);
        e[0] = l.texto.size() > 0 ? l.texto[0] : ' ';
        e[1] = l.texto.size() > 1 ? l.texto[1] : ' ';
        escrever_fixo(e);
    }

    void escrever_fixo(std::string_view texto) {
        if (++entradas_ > kMaximoEscritas || !relatorio_) return;
        std::fwrite(texto.data(), 1, texto.size(), relatorio_.get());
    }

    int fim(int resultado) {
        const bool copiaBoa = !copia_ || close_checked(copia_);
        if (!copiaBoa && resultado == kAceita) resultado = kRejeitada;
        relatorio_.reset();
        entrada_.reset();
        std::error_code ec;
        if (resultado == kAceita) {
            if (a_.relatorio != nullptr) std::filesystem::remove(a_.relatorio, ec);
        } else if (copiaCriada_ && a_.copia != nullptr) {
            std::filesystem::remove(a_.copia, ec);
        }
        if (a_.area != nullptr) a_.area[0] = resultado == kAceita ? '0' : '1';
        return resultado;
    }

    ArgumentosPlvt a_;
    bool par_;
    FileHandle relatorio_;
    FileHandle entrada_;
    FileHandle copia_;
    bool copiaCriada_ = false;
    std::uint32_t crcCopia_ = 0;
    std::size_t entradas_ = 0;
};

}  // namespace

int validar_ovu(const ArgumentosPlvt& a) { return Pequena(a, false).executar(); }
int validar_par(const ArgumentosPlvt& a) { return Pequena(a, true).executar(); }

}  // namespace qnd::plvt
