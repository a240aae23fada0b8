/*
 * Builds the upload's header record by joining the fields in a fixed order: the sender and the
 * letter B, semicolon-separated fields up to a literal 0, then colon-separated fields.
 */
#include "transmission/cabecalho.hpp"

#include "transmission/quadro.hpp"

namespace kv {

std::optional<std::string> montar_registro_cabecalho(const DadosCabecalho& d) {
    std::string r;
    r.reserve(256);
    r += d.remetente;
    r += "B;";
    r += std::to_string(d.tipo_declaracao);
    r += ';';
    r += d.origem;
    r += ';';
    r += std::to_string(d.argumento7);
    r += ";0;";
    r += std::to_string(d.servidor_fixo);
    r += ':';
    r += std::to_string(d.tentativa);
    r += ':';
    r += d.endereco_local;
    r += ':';
    r += std::to_string(d.tamanho_arquivo);
    r += ':';
    r += d.ni_contribuinte;
    r += ':';
    r += d.identificacao;
    // The length is checked only after the whole join, so a record longer than kCargaMaxima
    // answers nullopt rather than a truncated record.
    if (r.size() > kCargaMaxima) return std::nullopt;
    return r;
}

}  // namespace kv
