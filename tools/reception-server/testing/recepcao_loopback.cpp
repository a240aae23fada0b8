/*
 * Builds the loopback test fixtures: a server configuration over chaves() and the transmission
 * settings text that points a client at that server. Both share kChaveRecibo, which the server
 * receives as given and the settings carry hex-encoded, with CRLF line ends.
 */
#include "tools/reception-server/testing/recepcao_loopback.hpp"

#include <cstring>
#include <ctime>

#include "platform/hex.hpp"
#include "transmission/testing/meio_teste.hpp"
#include "platform/testing/local_time.hpp"

namespace teste {

long long hora_recibo() { return static_cast<long long>(qnd::testing::local_time(2026, 3, 12, 14, 30, 5)); }

recepcao::Configuracao configuracao_servidor(const std::string& chave_recibo, const std::string& pasta_recebidos) {
    recepcao::Configuracao c;
    c.chave_servidor_pem = chaves().servidor_pem;
    c.chave_arquivo_pem = chaves().arquivo_publico_pem;
    c.chave_recibo = chave_recibo;
    c.enderecos = {"127.0.0.1"};
    // Port 0 leaves the choice of a free port to the server.
    c.porta = 0;
    c.hora_recibo = hora_recibo();
    c.pasta_recebidos = pasta_recebidos;
    // Log lines are discarded.
    c.registrar = [](std::string_view) {};
    return c;
}

std::string texto_korvane(const std::vector<std::string>& servidores, const std::vector<std::string>& consultas,
                          int porta) {
    // The key is the string's characters without its terminator, hex-encoded at ChaveRecibo below.
    const std::vector<std::uint8_t> chave(kChaveRecibo, kChaveRecibo + std::strlen(kChaveRecibo));
    std::string ini = "[Recepcao]\r\n";
    for (std::size_t i = 0; i < 10; ++i) {
        // The ten entries cycle through `servidores`: with two servers, Servidor0, 2, 4, 6, 8 get
        // the first and the odd ones the second.
        ini += "Servidor" + std::to_string(i) + "=" + servidores[i % servidores.size()] + "\r\n";
    }
    ini += "ServidorGrande=" + servidores[0] + "\r\nServidorFixo=" + servidores[0] + "\r\n";
    for (std::size_t i = 0; i < 3; ++i) {
        // Query entries are numbered from 1, not 0, and cycle through `consultas` the same way.
        ini += "Consulta" + std::to_string(i + 1) + "=" + consultas[i % consultas.size()] + "\r\n";
    }
    ini += "Porta=" + std::to_string(porta) + "\r\nModuloPublico=" + chaves().modulo_hex + "\r\n";
    ini += "ArquivoChave=" + chaves().arquivo_chave_kit + "\r\nSenhaChave=" + kSenhaTransmissao + "\r\n";
    ini += "ChaveRecibo=" + qnd::hex_encode(chave) + "\r\n";
    return ini;
}

}  // namespace teste
