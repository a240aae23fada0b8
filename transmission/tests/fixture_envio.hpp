/*
 * Sets up what the loopback transmission tests share. A test builds a Servidor with the test keys
 * and a scenario, calls iniciar() to get the port the system picked, and passes that port into the
 * configuration it gives the session. The file it sends comes from arquivo_teste, and the request
 * from pedido(), whose fields are fixed apart from the path and the taxpayer number.
 */
#pragma once
// What the transmission's tests against the reception server on loopback
// share: the declaration files they send, the server with its scenario, and
// the request.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "platform/testing/scratch.hpp"
#include "tools/reception-server/servidor.hpp"
#include "transmission/sessao_envio.hpp"
#include "transmission/testing/meio_teste.hpp"
#include "tools/reception-server/testing/servidor_teste.hpp"

namespace teste_envio {

// The server's receipt key, the same for every Servidor built here.
inline const std::string kChaveRecibo = "chave de teste dos recibos";

// A file of `tamanho` bytes that are the same for the same size.
inline std::string arquivo_teste(const std::string& nome, std::size_t tamanho) {
    // Made once per test program because it is a function-local static; every later call writes
    // into the same folder.
    static const std::filesystem::path kPasta = qnd::testing::scratch_folder("transmission-files");
    const auto caminho = kPasta / nome;
    // The generator is seeded with the size, so two files of equal size get identical bytes
    // whatever their names, and each call rewrites the file.
    std::mt19937 gerador(static_cast<unsigned>(tamanho));
    std::string dados(tamanho, '\0');
    for (char& c : dados) c = static_cast<char>(gerador());
    std::ofstream(caminho, std::ios::binary) << dados;
    return caminho.string();
}

inline std::string conteudo(const std::string& caminho) {
    // std::filesystem::file_size throws if the path does not exist, so this is only for files
    // known to be there.
    std::string dados(std::filesystem::file_size(caminho), '\0');
    std::ifstream(caminho, std::ios::binary).read(dados.data(), static_cast<std::streamsize>(dados.size()));
    return dados;
}

struct Servidor {
    recepcao::Configuracao config;
    std::unique_ptr<recepcao::ServidorRecepcao> servidor;

    // Port 0 lets the system choose a free port, which iniciar() reports back.
    explicit Servidor(std::vector<std::string> enderecos, const std::string& roteiro = "entrega") {
        config.chave_servidor_pem = teste::chaves().servidor_pem;
        config.chave_arquivo_pem = teste::chaves().arquivo_publico_pem;
        config.chave_recibo = kChaveRecibo;
        config.enderecos = std::move(enderecos);
        config.porta = 0;
        EXPECT_TRUE(recepcao::ler_roteiro(roteiro, config.padrao)) << roteiro;
    }
    // Adds a scenario for one address that overrides padrao for that address only; set it before
    // iniciar() so the server starts with it.
    void roteiro_para(const std::string& endereco, const std::string& roteiro) {
        EXPECT_TRUE(recepcao::ler_roteiro(roteiro, config.por_endereco[endereco]));
    }
    int iniciar() {
        const int porta = teste::iniciar_servidor(config, servidor);
        // A server that fails to start is a non-fatal failure and the port returned is 0, so the
        // test goes on and fails later.
        if (porta == 0) ADD_FAILURE() << "the reception server does not start";
        return porta;
    }
};

// Origin "A", declaration type 1730 and the identification string match what exportacao_test
// passes to KVDeclaracao2ZOL.
inline kv::PedidoTransmissao pedido(const std::string& caminho, const std::string& ni = "12345678000190") {
    kv::PedidoTransmissao p;
    p.remetente = "8849VL";
    p.ni_contribuinte = ni;
    p.caminho = caminho;
    p.tipo_declaracao = 1730;
    p.origem = "A";
    p.argumento7 = 0;
    p.identificacao = "0123456789:0:0000000000:A:  :2026:0:4";
    p.endereco_local = "127.0.0.1";
    return p;
}

}  // namespace teste_envio
