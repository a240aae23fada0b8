/*
 * Checks the header record that montar_registro_cabecalho builds from DadosCabecalho: its field
 * order and separators, and the 2035-byte bound past which it returns no value.
 */
#include <gtest/gtest.h>

#include "transmission/cabecalho.hpp"

TEST(HeaderRecord, FieldByField) {
    kv::DadosCabecalho d;
    d.remetente = "8849VL";
    d.tipo_declaracao = 1730;
    d.origem = "A";
    d.argumento7 = 2;
    d.servidor_fixo = 1;
    d.tentativa = 3;
    d.endereco_local = "192.168.10.7";
    d.tamanho_arquivo = 123456;
    d.ni_contribuinte = "12345678000195";
    d.identificacao = "0123456789:0:0000012345:A:  :2026:";
    EXPECT_EQ(kv::montar_registro_cabecalho(d),
              "8849VLB;1730;A;2;0;1:3:192.168.10.7:123456:12345678000195:0123456789:0:0000012345:A:  :2026:");
}

TEST(HeaderRecord, EmptyFieldsAndTheFrameBound) {
    kv::DadosCabecalho d;
    d.endereco_local = "127.0.0.1";
    EXPECT_EQ(kv::montar_registro_cabecalho(d), "B;0;;0;0;0:1:127.0.0.1:0::");
    const std::string base = *kv::montar_registro_cabecalho(d);
    // Pads identificacao to bring the record to exactly 2035 bytes; one more byte makes the
    // optional empty.
    d.identificacao = std::string(2035 - base.size(), 'x');
    EXPECT_EQ(kv::montar_registro_cabecalho(d)->size(), 2035u);
    d.identificacao += "x";
    EXPECT_FALSE(kv::montar_registro_cabecalho(d).has_value()) << "must fit one frame";
}
