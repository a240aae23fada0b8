// Receipt lines, by their first two characters: "HC" first, "RC" second (the
// receipt's date, time and authentication code), any "NC", "MC" (the message
// to the user) and "VC", then "TC". Each line is body + the ten-digit CRC
// text of the body; from type 1500 on the CRC runs on over all the bodies.
#include "core/recibo.hpp"

#include "platform/text/crc32.hpp"
#include "platform/text/fields.hpp"
#include "platform/text/masks.hpp"
#include "outside/pandrel32/pandrel32.h"
#include "platform/read_file.hpp"

#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <string_view>

namespace qnd::core {

namespace {

constexpr std::size_t kLinhaMaxima = 2048;
constexpr std::size_t kTamanhoCrc = 10;
constexpr int kAceito = 1;
constexpr int kRejeitado = 0;

// Lines of the receipt as text mode reads them: up to and including LF. A
// line longer than the check allows is kept only as far as needed to fail.
class LeitorLinhas {
public:
    LeitorLinhas(const char* dados, std::size_t tamanho) : resto_(dados, tamanho) {}

    // False at the end of the text. `terminada` tells whether the line had its LF.
    bool proxima(std::string& linha, bool& terminada) {
        if (resto_.empty()) return false;
        const auto fim = resto_.find('\n');
        const std::string_view bruta = fim == std::string_view::npos ? resto_ : resto_.substr(0, fim + 1);
        terminada = fim != std::string_view::npos;
        resto_.remove_prefix(bruta.size());
        linha.clear();
        for (const char c : bruta) {
            if (c == '\r' || c == '\n') continue;
            if (linha.size() > kLinhaMaxima) break;
            linha.push_back(c);
        }
        return true;
    }

private:
    std::string_view resto_;
};

class VerificadorLinhas {
public:
    explicit VerificadorLinhas(int tipo) : encadeado_(tipo >= 1500) {}

    bool confere(const std::string& linha) {
        if (linha.size() > kLinhaMaxima || linha.size() < kTamanhoCrc) return false;
        const std::size_t corpo = linha.size() - kTamanhoCrc;
        if (!encadeado_) corrente_ = 0;
        const std::uint32_t crc = qnd::crc32(linha.data(), static_cast<std::uint32_t>(corpo), &corrente_);
        return digitos(linha.substr(corpo)) && std::strtoul(linha.c_str() + corpo, nullptr, 10) == crc;
    }

private:
    static bool digitos(const std::string& t) {
        for (const char c : t) {
            if (c < '0' || c > '9') return false;
        }
        return true;
    }
    bool encadeado_;
    std::uint32_t corrente_ = 0;
};

bool comeca(const std::string& linha, const char* tipo) { return linha.compare(0, 2, tipo) == 0; }

void limpar_campos(RegistroDeclaracao& r) {
    r.dataRecibo[0] = '\0';
    r.horaRecibo[0] = '\0';
    r.codigoAutenticacao[0] = '\0';
}

int rejeitar(RegistroDeclaracao& r) {
    limpar_campos(r);
    r.mensagemRecibo[0] = '\0';
    return kRejeitado;
}

std::string trecho(const std::string& linha, std::size_t de, std::size_t n) {
    return de < linha.size() ? linha.substr(de, n) : std::string();
}

int numero(const std::string& t, std::size_t de, std::size_t n) {
    return std::atoi(trecho(t, de, n).c_str());
}

void mensagem_de(RegistroDeclaracao& r, const std::string& linha) {
    std::string texto = trecho(linha, 2, std::string::npos);
    const auto fim = texto.find_last_not_of(' ');
    texto.resize(fim == std::string::npos ? 0 : fim + 1);
    texto.resize(texto.size() > kTamanhoCrc ? texto.size() - kTamanhoCrc : 0);
    copiar_campo(r.mensagemRecibo, texto);
}

int conferir(RegistroDeclaracao& r, LeitorLinhas& leitor, const Autenticador& autenticador) {
    VerificadorLinhas verificador(r.tipoDeclaracao);
    std::string linha;
    bool terminada = false;
    if (!leitor.proxima(linha, terminada) || !comeca(linha, "HC") || !verificador.confere(linha)) return rejeitar(r);
    if (!leitor.proxima(linha, terminada) || !comeca(linha, "RC") || !verificador.confere(linha)) return rejeitar(r);
    const std::string rc = linha;
    r.mensagemRecibo[0] = '\0';

    for (;;) {
        if (!leitor.proxima(linha, terminada)) return rejeitar(r);
        if (!comeca(linha, "TC") && !comeca(linha, "NC") && !comeca(linha, "MC") && !comeca(linha, "VC")) {
            return rejeitar(r);
        }
        // A last line cut short of its line end is left unchecked; the
        // receipt still has to prove its authentication code below.
        if (!terminada) break;
        if (!verificador.confere(linha)) return rejeitar(r);
        if (comeca(linha, "MC")) mensagem_de(r, linha);
        if (comeca(linha, "TC")) break;
    }

    limpar_campos(r);
    const bool curta = r.reciboDataCurta != 0;
    const std::string data = trecho(rc, 16, curta ? 6 : 8);
    const std::string hora = trecho(rc, curta ? 22 : 24, 6);
    copiar_campo(r.dataRecibo, data);
    copiar_campo(r.horaRecibo, hora);
    copiar_campo(r.codigoAutenticacao, trecho(rc, curta ? 57 : 59, 10));

    const VerificacaoAutenticacao va = r.tipoDeclaracao < 1000 ? autenticador.va3 : autenticador.va5;
    if (va == nullptr || data.size() < (curta ? 6u : 8u) || hora.size() < 6 ||
        va(r.codigoAutenticacao, r.niContribuinte, r.numeroControle, numero(data, 0, 2), numero(data, 2, 2),
           std::atoi(data.c_str() + 4), numero(hora, 0, 2), numero(hora, 2, 2), numero(hora, 4, 2)) == 0) {
        return rejeitar(r);
    }

    if (curta && r.modoChamada != 2) {
        const std::string ano = data.substr(4, 2);
        const std::string larga = data.substr(0, 4) + (std::atoi(ano.c_str()) < 70 ? "20" : "19") + ano;
        AplicarMascara(larga.c_str(), kMascaraData, r.dataRecibo);
    } else {
        AplicarMascara(data.c_str(), curta ? kMascaraDataCurta : kMascaraData, r.dataRecibo);
    }
    AplicarMascara(hora.c_str(), kMascaraHora, r.horaRecibo);
    return kAceito;
}

}  // namespace

Autenticador autenticador_pandrel() { return {&VA3, &VA5}; }

int confere_texto_recibo(RegistroDeclaracao& r, const char* texto, std::size_t tamanho,
                         const Autenticador& autenticador) {
    LeitorLinhas leitor(texto, texto == nullptr ? 0 : tamanho);
    return conferir(r, leitor, autenticador);
}

int LeArquivoRecibo(RegistroDeclaracao& r, const Autenticador& autenticador) {
    if (r.caminhoRecibo[0] == '\0') return rejeitar(r);
    // Only a regular file of a receipt's size is read: a named pipe, a
    // device or a huge file is no receipt, and must not hold the caller.
    const ReadResult lido = read_regular_file(r.caminhoRecibo, kMaiorRecibo);
    if (!lido.ok()) return rejeitar(r);
    return confere_texto_recibo(r, lido.bytes.data(), lido.bytes.size(), autenticador);
}

}  // namespace qnd::core
