#pragma once
// What the transmission session does with each reply of the server.
namespace kv {

// What the send session is doing; changed only by SessaoEnvio::mudar_estado.
enum class EstadoEnvio {
    Conectando,       // an attempt's connection is being made
    EsperaCabecalho,  // connected: the key exchange, then the server's 303 asks for the header
    EsperaArquivo,    // the header went: 301 asks for the file
    EnviandoArquivo,  // the file goes out
    EsperaRecibo,     // its last block is in the socket: the reply timer runs
    Encerrada,        // the result is final
};

enum class Acao { EnviarCabecalho, EnviarArquivo, Abortar };
enum class Destino { Nenhum, TextoErro, TextoMensagem, TextoRecibo };

struct Decisao {
    Acao acao;
    int resultado;          // the session's end code when acao is Abortar
    Destino destino;        // where the reply text goes
    bool parar_timer;
};

// The first matching row of the reply table decides. A 301 while the file
// is already going out is out of state like any other.
Decisao decidir_resposta(int codigo, EstadoEnvio estado);

}  // namespace kv
