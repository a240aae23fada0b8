/*
 * Builds receipt texts for tests. corpos_recibo places the date, time and authentication code into
 * the RC line at fixed columns, and frames that line with the HC line, the middle lines and an
 * optional TC trailer. montar_recibo then appends each body's CRC text and CR LF, and gerar_recibo
 * runs both in turn.
 */
#include "core/tests/gerador_recibo.hpp"

#include "platform/hex.hpp"
#include "platform/text/crc32.hpp"
#include "outside/pandrel32/autenticacao.hpp"

#include <cstdint>
#include <cstdio>
#include <span>

namespace qnd::core::testes {

namespace {

// Keeps only the last two digits, zero-padded: 2026 gives "26" and 5 gives "05".
std::string dois(int v) {
    char t[16];
    std::snprintf(t, sizeof t, "%02d", v % 100);
    return t;
}

// Pads with spaces up to the field's end before overwriting, so a field can land past the line's
// current length; "RC" receiving 8 characters at column 16 grows to 24 characters.
void colocar(std::string& linha, std::size_t coluna, const std::string& valor) {
    if (linha.size() < coluna + valor.size()) linha.resize(coluna + valor.size(), ' ');
    linha.replace(coluna, valor.size(), valor);
}

}  // namespace

std::vector<std::string> corpos_recibo(const OpcoesRecibo& o) {
    std::string rc = "RC";
    // The long date is DDMMYYYY, eight characters ("12032026"), and the short one is six
    // ("120326"), which is why the time and the code sit two columns further left.
    const std::string data = dois(o.dia) + dois(o.mes) + (o.data_curta ? dois(o.ano) : std::to_string(o.ano));
    const std::string hora = dois(o.hora) + dois(o.minuto) + dois(o.segundo);
    // An empty code is computed from the key, NI, control number and the same date and time; any
    // other code is written exactly as given.
    const std::string codigo =
        o.codigo.empty() ? qnd::recibo::codigo_autenticacao(o.chave, o.ni, o.controle,
                                                            {o.dia, o.mes, o.ano, o.hora, o.minuto, o.segundo})
                         : o.codigo;
    colocar(rc, 2, "RECIBO DE ENTREGA");
    colocar(rc, 16, data);
    colocar(rc, o.data_curta ? 22 : 24, hora);
    colocar(rc, o.data_curta ? 57 : 59, codigo);
    std::vector<std::string> corpos{"HC RECEPCAO 2026", rc};
    for (const auto& m : o.meio) corpos.push_back(m);
    if (o.com_trailer) corpos.push_back("TC FIM");
    return corpos;
}

std::string montar_recibo(const std::vector<std::string>& corpos, bool encadeado, bool ultima_sem_fim) {
    std::string texto;
    std::uint32_t corrente = 0;
    for (std::size_t i = 0; i < corpos.size(); ++i) {
        // Unchained, each body's CRC starts from zero and covers only that body; chained, the
        // value runs on from the previous body.
        if (!encadeado) corrente = 0;
        const std::uint32_t crc = qnd::crc32(corpos[i].data(), static_cast<std::uint32_t>(corpos[i].size()), &corrente);
        texto += corpos[i] + qnd::crc_text(crc);
        if (!(ultima_sem_fim && i + 1 == corpos.size())) texto += "\r\n";
    }
    return texto;
}

std::string gerar_recibo(const OpcoesRecibo& o) { return montar_recibo(corpos_recibo(o), o.encadeado, o.ultima_sem_fim); }

std::string hex(const std::string& bytes) {
    return qnd::hex_encode(std::span(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()));
}

}  // namespace qnd::core::testes
