#include <gtest/gtest.h>

#include "transmission/respostas.hpp"

using kv::Acao;
using kv::Destino;

TEST(ReplyTable, EveryRow) {
    struct Row {
        int code, state;
        bool uploading;
        Acao action;
        int result;
        Destino text;
        bool stop_timer;
    };
    const Row rows[] = {
        {613, 303, false, Acao::Abortar, 1015, Destino::TextoErro, false},
        {304, 302, false, Acao::Abortar, 3002, Destino::TextoRecibo, true},
        {401, 301, false, Acao::Abortar, 1011, Destino::Nenhum, false},
        {543, 303, false, Acao::Abortar, 1012, Destino::Nenhum, false},
        {544, 303, false, Acao::Abortar, 1013, Destino::Nenhum, false},
        {612, 301, false, Acao::Abortar, 1014, Destino::TextoMensagem, false},
        {616, 301, false, Acao::Abortar, 1017, Destino::TextoMensagem, false},
        {617, 301, false, Acao::Abortar, 1018, Destino::TextoMensagem, false},
        {618, 301, false, Acao::Abortar, 1019, Destino::Nenhum, false},
        {999, 302, false, Acao::Abortar, 2000, Destino::TextoMensagem, false},
        {700, 301, false, Acao::Abortar, 4700, Destino::TextoMensagem, false},
        {750, 301, false, Acao::Abortar, 4750, Destino::TextoMensagem, false},
        {900, 302, false, Acao::Abortar, 4900, Destino::TextoMensagem, false},
        {302, 302, false, Acao::Abortar, 3000, Destino::TextoRecibo, true},
        {302, 301, true, Acao::Abortar, 3001, Destino::TextoRecibo, true},
        {302, 303, false, Acao::Abortar, 3001, Destino::TextoRecibo, true},
        {301, 301, false, Acao::EnviarArquivo, 0, Destino::Nenhum, false},
        {303, 303, false, Acao::EnviarCabecalho, 0, Destino::Nenhum, false},
        // out of state, unknown, failed frames
        {301, 303, false, Acao::Abortar, 1009, Destino::TextoErro, false},
        {301, 301, true, Acao::Abortar, 1009, Destino::TextoErro, false},
        {303, 301, false, Acao::Abortar, 1009, Destino::TextoErro, false},
        {0, 303, false, Acao::Abortar, 1009, Destino::TextoErro, false},
        {699, 301, false, Acao::Abortar, 1009, Destino::TextoErro, false},
        {901, 301, false, Acao::Abortar, 1009, Destino::TextoErro, false},
        {542, 303, false, Acao::Abortar, 1009, Destino::TextoErro, false},
    };
    for (const Row& r : rows) {
        const kv::Decisao d = kv::decidir_resposta(r.code, r.state, r.uploading);
        EXPECT_EQ(d.acao, r.action) << r.code << " in " << r.state;
        if (r.action == Acao::Abortar) {
            EXPECT_EQ(d.resultado, r.result) << r.code << " in " << r.state;
        }
        EXPECT_EQ(d.destino, r.text) << r.code << " in " << r.state;
        EXPECT_EQ(d.parar_timer, r.stop_timer) << r.code;
    }
}
