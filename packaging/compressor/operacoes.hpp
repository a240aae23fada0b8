#pragma once
// O corpo de cada exportação do compressor. Resultados das que comprimem e
// descomprimem: 1 feito, 0 falhou (o aviso já foi mostrado), 2 cancelado.
#include "packaging/compressor/estado.hpp"

#include <cstdint>

namespace qnd::compressor {

inline constexpr int kFalhou = 0;
inline constexpr int kFeito = 1;
inline constexpr int kCancelado = 2;

int lib_main();
int adiciona_arquivo(const char* caminho);
std::uint32_t calcula_crc32(const unsigned char* dados, const int* tamanho, const int* crc);

int comprimir(const char* destino, Progresso progresso);
int descomprimir(const char* origem, const char* pasta, Progresso progresso);
// `destino` recebe o nome do volume 1 quando o conjunto tem vários volumes
// (e o nome cabe no texto que veio).
int comprimir_kmro(char* destino, Progresso progresso, const char* registro);
int comprimir_kmro_sem_cabecalho(char* destino, Progresso progresso, const char* registro);
int descomprimir_kmro(const char* origem, const char* pasta, Progresso progresso);
int descomprimir_recibo_kmro(const char* origem, const char* pasta, Progresso progresso);
// 0 conferido, 1 não conferido, 8 cancelado.
int validacao(const char* origem, const char* destino, char* crc1, char* crc2, char* codigo);

// O leitor dos conjuntos das gerações anteriores: 0 feito, 3 erro, 105 cancelado.
int descomprimir_legado(const char* origem, const char* destino, int com_chave);

}  // namespace qnd::compressor
