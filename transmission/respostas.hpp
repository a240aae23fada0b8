#pragma once
// What the transmission session does with each reply of the server.
namespace kv {

// Session states: what the session waits for.
inline constexpr int kEsperaCabecalho = 303;
inline constexpr int kEsperaArquivo = 301;
inline constexpr int kEsperaRecibo = 302;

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
Decisao decidir_resposta(int codigo, int estado, bool enviando_arquivo);

}  // namespace kv
