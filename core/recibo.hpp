#pragma once
// The receipt file: written from the server's reply text, then believed only
// when every line's CRC text and the receipt's authentication code check out.
#include "core/registro_declaracao.hpp"

#include <cstddef>

namespace qnd::core {

// Pandrel32's form: non-zero when `codigo` is authentic for those data.
using VerificacaoAutenticacao = int (*)(const char* codigo, const char* ni_contribuinte, const char* numero_controle,
                                        int dia, int mes, int ano, int hora, int minuto, int segundo);

struct Autenticador {
    VerificacaoAutenticacao va3;  // types below 1000
    VerificacaoAutenticacao va5;  // the others
};

// Pandrel32's two entries.
Autenticador autenticador_pandrel();

// The largest receipt file read: the server's receipt text arrives in a
// 2,048-byte buffer, so anything far beyond that is no receipt of ours.
inline constexpr std::size_t kMaiorRecibo = 64 * 1024;

// Reads and checks the receipt at caminhoRecibo: 1 accepted, with dataRecibo,
// horaRecibo, codigoAutenticacao and mensagemRecibo filled; 0 rejected, with
// those fields cleared (also for anything but a regular file of at most
// kMaiorRecibo bytes).
int LeArquivoRecibo(RegistroDeclaracao& r, const Autenticador& autenticador);

// The same over a receipt text in memory (the fuzz target's entry).
int confere_texto_recibo(RegistroDeclaracao& r, const char* texto, std::size_t tamanho,
                         const Autenticador& autenticador);

// Writes `texto` to caminhoRecibo, checked before it replaces anything (see
// core/gravacao_recibo.hpp): 1 accepted; 0 with *erro 6000 when it could not
// be written, 6495 when the check rejected it (a receipt already there stays).
int GravarArquivoRecibo(RegistroDeclaracao& r, const char* texto, int* erro, const Autenticador& autenticador);

}  // namespace qnd::core
