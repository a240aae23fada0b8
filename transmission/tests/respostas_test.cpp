/*
 * Checks kv::decidir_resposta against a table. Each row pairs a reply code and the send state it
 * arrives in with the expected action, result code, text destination and whether the timer stops.
 * The rows cover the refusals, the 302 receipt in each state, and the 301 and 303 replies that
 * move the upload on. Codes that arrive out of state, and unknown codes, all fall to an abort with
 * 1009 and the error text.
 */
#include <gtest/gtest.h>

#include "transmission/respostas.hpp"

using kv::Acao;
using kv::Destino;
using kv::EstadoEnvio;

namespace {
// Short names for the four waiting states a reply can meet, so each row stays on one line.
constexpr EstadoEnvio kCabecalho = EstadoEnvio::EsperaCabecalho;
constexpr EstadoEnvio kArquivo = EstadoEnvio::EsperaArquivo;
constexpr EstadoEnvio kEnviando = EstadoEnvio::EnviandoArquivo;
constexpr EstadoEnvio kRecibo = EstadoEnvio::EsperaRecibo;
}  // namespace

TEST(ReplyTable, EveryRow) {
    struct Row {
        int code;
        EstadoEnvio state;
        Acao action;
        int result;
        Destino text;
        bool stop_timer;
    };
    // The same code can map differently by state: 302 gives 3000 only while the receipt is
    // awaited, and 3001 in the sending or header state.
    const Row rows[] = {
        {613, kCabecalho, Acao::Abortar, 1015, Destino::TextoErro, false},
        {304, kRecibo, Acao::Abortar, 3002, Destino::TextoRecibo, true},
        {401, kArquivo, Acao::Abortar, 1011, Destino::Nenhum, false},
        {543, kCabecalho, Acao::Abortar, 1012, Destino::Nenhum, false},
        {544, kCabecalho, Acao::Abortar, 1013, Destino::Nenhum, false},
        {612, kArquivo, Acao::Abortar, 1014, Destino::TextoMensagem, false},
        {616, kArquivo, Acao::Abortar, 1017, Destino::TextoMensagem, false},
        {617, kArquivo, Acao::Abortar, 1018, Destino::TextoMensagem, false},
        {618, kArquivo, Acao::Abortar, 1019, Destino::Nenhum, false},
        {999, kRecibo, Acao::Abortar, 2000, Destino::TextoMensagem, false},
        {700, kArquivo, Acao::Abortar, 4700, Destino::TextoMensagem, false},
        {750, kArquivo, Acao::Abortar, 4750, Destino::TextoMensagem, false},
        {900, kRecibo, Acao::Abortar, 4900, Destino::TextoMensagem, false},
        {302, kRecibo, Acao::Abortar, 3000, Destino::TextoRecibo, true},
        {302, kEnviando, Acao::Abortar, 3001, Destino::TextoRecibo, true},
        {302, kCabecalho, Acao::Abortar, 3001, Destino::TextoRecibo, true},
        {301, kArquivo, Acao::EnviarArquivo, 0, Destino::Nenhum, false},
        {303, kCabecalho, Acao::EnviarCabecalho, 0, Destino::Nenhum, false},
        // out of state, unknown, failed frames
        {301, kCabecalho, Acao::Abortar, 1009, Destino::TextoErro, false},
        {301, kEnviando, Acao::Abortar, 1009, Destino::TextoErro, false},
        {303, kArquivo, Acao::Abortar, 1009, Destino::TextoErro, false},
        {0, kCabecalho, Acao::Abortar, 1009, Destino::TextoErro, false},
        {699, kArquivo, Acao::Abortar, 1009, Destino::TextoErro, false},
        {901, kArquivo, Acao::Abortar, 1009, Destino::TextoErro, false},
        {542, kCabecalho, Acao::Abortar, 1009, Destino::TextoErro, false},
    };
    for (const Row& r : rows) {
        const kv::Decisao d = kv::decidir_resposta(r.code, r.state);
        // The state is printed as its integer so that a failing row can be told apart among
        // repeated codes such as 302 and 301.
        EXPECT_EQ(d.acao, r.action) << r.code << " in state " << static_cast<int>(r.state);
        // The result is compared only for aborting rows; for 301 and 303 the session moves on
        // rather than ending, so the row's 0 is not checked.
        if (r.action == Acao::Abortar) {
            EXPECT_EQ(d.resultado, r.result) << r.code << " in state " << static_cast<int>(r.state);
        }
        EXPECT_EQ(d.destino, r.text) << r.code << " in state " << static_cast<int>(r.state);
        EXPECT_EQ(d.parar_timer, r.stop_timer) << r.code;
    }
}
