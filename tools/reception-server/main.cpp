// reception-server: the server side of the transmission protocol, for tests
// and the demo.
//
//   reception-server --server-key server.pem --keyfile-public kvt-public.pem
//                    [--listen 127.0.0.1,127.0.0.2,...] [--port 3456]
//                    [--store DIR] [--scenario NAME[:CODE][:TEXT]]
//                    [--scenario-for ADDRESS=NAME[:CODE][:TEXT]]...
//
// The receipts' authentication key is read from the transmission settings
// (Korvane32.ini, [Recepcao] ChaveRecibo) in the configuration folder.
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>

#include "outside/pandrel32/autenticacao.hpp"
#include "tools/reception-server/servidor.hpp"

namespace {

volatile std::sig_atomic_t g_parar = 0;

void ao_sinal(int) {
    g_parar = 1;
}

int uso() {
    std::fprintf(stderr,
                 "usage: reception-server --server-key PEM --keyfile-public PEM [--listen A,B,...]\n"
                 "       [--port N] [--store DIR] [--scenario S] [--scenario-for ADDRESS=S]...\n"
                 "scenarios: entrega, recusa:CODE[:TEXT], recusa-apos-arquivo:CODE[:TEXT], 302-cedo,\n"
                 "           304[:TEXT], 304-recibo, crc-errado, tamanho-15, dividido, fechar, silencio,\n"
                 "           silencio-inicial, chave-errada, 301-cedo, 303-duplo, lento,\n"
                 "           fechar-apos-arquivo, 302-parcial, abertura-parcial\n");
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    recepcao::Configuracao config;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        auto valor = [&]() -> std::string {
            if (i + 1 >= argc) {
                std::exit(uso());
            }
            return argv[++i];
        };
        if (a == "--server-key") {
            config.chave_servidor_pem = valor();
        } else if (a == "--keyfile-public") {
            config.chave_arquivo_pem = valor();
        } else if (a == "--port") {
            config.porta = std::atoi(valor().c_str());
        } else if (a == "--store") {
            config.pasta_recebidos = valor();
        } else if (a == "--listen") {
            config.enderecos.clear();
            std::string lista = valor();
            std::size_t inicio = 0;
            while (inicio <= lista.size()) {
                const std::size_t fim = lista.find(',', inicio);
                config.enderecos.push_back(lista.substr(inicio, fim - inicio));
                if (fim == std::string::npos) break;
                inicio = fim + 1;
            }
        } else if (a == "--scenario") {
            if (!recepcao::ler_roteiro(valor(), config.padrao)) return uso();
        } else if (a == "--scenario-for") {
            const std::string v = valor();
            const std::size_t igual = v.find('=');
            recepcao::Roteiro r;
            if (igual == std::string::npos || !recepcao::ler_roteiro(v.substr(igual + 1), r)) return uso();
            config.por_endereco[v.substr(0, igual)] = r;
        } else {
            return uso();
        }
    }
    if (config.chave_servidor_pem.empty() || config.chave_arquivo_pem.empty()) return uso();
    if (auto chave = qnd::recibo::chave_configurada()) {
        config.chave_recibo = *chave;
    } else {
        std::fprintf(stderr, "reception-server: no receipt key configured; receipts will not authenticate\n");
    }

    recepcao::ServidorRecepcao servidor(config);
    std::string erro;
    if (!servidor.iniciar(erro)) {
        std::fprintf(stderr, "reception-server: %s\n", erro.c_str());
        return 1;
    }
    std::signal(SIGINT, ao_sinal);
    std::signal(SIGTERM, ao_sinal);
    std::printf("listening on port %d\n", servidor.porta());
    std::fflush(stdout);
    while (!g_parar) std::this_thread::sleep_for(std::chrono::milliseconds(100));
    servidor.parar();
    return 0;
}
