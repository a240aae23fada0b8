/*
 * Holds the compressor's fixed user messages as compile-time constants, each converted from a
 * UTF-8 literal by qnd::latin1 so that the stored text is Latin-1. They are grouped by use: dialog
 * titles, refusals before an export starts, prompts and errors while volumes are written or read,
 * causes attached to file errors, and the messages of the reader for older sets. Being inline
 * constexpr, each constant is a single entity shared by every translation unit that includes the
 * header. No placeholder is filled here, so each caller must supply its arguments in the order
 * they appear.
 */
#pragma once
// Os textos que o compressor mostra ao usuário, em Latin-1, exatamente como
// os programas geradores e seus usuários os conhecem. "%d" é o número do
// volume, "%c:" a unidade e "%s" um caminho; quem os mostra faz a troca.
#include "platform/latin1.hpp"

namespace qnd::compressor::textos {

// These two serve as titles, not message bodies, and neither has a placeholder.
inline constexpr auto kTituloErro = qnd::latin1(u8"Erro");
inline constexpr auto kTituloInformacao = qnd::latin1(u8"Informação");

// Exportações.
inline constexpr auto kNenhumArquivo = qnd::latin1(u8"Nenhum arquivo selecionado para compressão.");
inline constexpr auto kArquivoNaoEncontrado = qnd::latin1(u8"Arquivo selecionado para compressão não encontrado.");
inline constexpr auto kArquivoNaoEncontradoOuCorrompido =
    qnd::latin1(u8"Arquivo selecionado para compressão não encontrado ou corrompido.");
inline constexpr auto kNenhumKmro = qnd::latin1(u8"Não foi especificado nenhum arquivo KMRO válido para compressão.");
inline constexpr auto kCdRom = qnd::latin1(u8"Não é possível gravar em unidades de CD-ROM.");
inline constexpr auto kCriarDiretorios = qnd::latin1(u8"Não foi possível criar diretórios na unidade especificada.");
inline constexpr auto kEspacoInsuficiente = qnd::latin1(u8"Espaço de disco insuficiente.");

// Motor e mídias.
inline constexpr auto kInsiraVolume = qnd::latin1(u8"Por favor, insira o volume número %d na unidade %c:.");
// Same number first, then a path in place of a drive letter.
inline constexpr auto kCopieVolume = qnd::latin1(u8"Por favor, copie o volume número %d para o caminho %s.");
// Takes only the number, and names no drive.
inline constexpr auto kForaDeSequencia =
    qnd::latin1(u8"O volume está fora de seqüência. Por favor, insira o volume número %d na unidade.");
inline constexpr auto kVerifiqueDisquete = qnd::latin1(
    u8"Por favor, verifique se há disquete na unidade, se o mesmo não está protegido contra gravação ou se não "
    u8"foi formatado.");
inline constexpr auto kDisqueteVazio = qnd::latin1(u8"Por favor, verifique se o disquete está vazio.");
// The path goes into %s, and the text asks a yes or no question.
inline constexpr auto kSobrescrever = qnd::latin1(u8"O arquivo %s já existe. Deseja sobrescrevê-lo?");
inline constexpr auto kErroCriacao = qnd::latin1(u8"Houve um erro na criação do arquivo");
inline constexpr auto kDiscoCheio = qnd::latin1(u8"Disco cheio.");
inline constexpr auto kCorrompido = qnd::latin1(u8"Arquivo comprimido corrompido.");
inline constexpr auto kOutroAno = qnd::latin1(u8"Cópia de segurança não é deste ano.");

// Causas dos erros de arquivo.
inline constexpr auto kNaoLocalizado = qnd::latin1(u8"Não foi possível localizar o arquivo %s.");
inline constexpr auto kDiretorioInvalido = qnd::latin1(u8"O diretório %s é inválido.");
// No placeholder: this cause stands alone, like the hardware and end-of-file ones below.
inline constexpr auto kExcessoAbertos = qnd::latin1(u8"Excesso de arquivos abertos.");
inline constexpr auto kAcessoNegado = qnd::latin1(u8"Acesso negado para o arquivo %s.");
inline constexpr auto kNaoRemovivel = qnd::latin1(u8"O diretório %s não pode ser removido.");
inline constexpr auto kImpossivelCriarDiretorio = qnd::latin1(u8"Impossível criar diretório.");
inline constexpr auto kErroHardware = qnd::latin1(u8"Erro de hardware.");
inline constexpr auto kJaAberto = qnd::latin1(u8"O arquivo %s já está aberto.");
inline constexpr auto kFimDeArquivo = qnd::latin1(u8"Fim de arquivo.");
inline constexpr auto kErroAcesso = qnd::latin1(u8"Houve um erro de acesso ao arquivo %s.");

// O leitor dos conjuntos das gerações anteriores (os espaços duplos e o que
// falta estão nos textos como os usuários os conhecem).
inline constexpr auto kLegadoAbrirLeitura = qnd::latin1(u8"Não foi possível abrir arquivo %s para leitura.");
inline constexpr auto kLegadoAbrirEscrita = qnd::latin1(
    u8"Não foi possível abrir arquivo %s para escrita. Verifique se há disco na unidade e se ele não está protegido "
    u8"contra gravação.");
// The legacy texts also take the bare drive letter, since each carries its own colon or period
// after %c.
inline constexpr auto kLegadoUnidade = qnd::latin1(u8"Não foi possível encontrar unidade %c:.");
inline constexpr auto kLegadoCriarDiretorio = qnd::latin1(
    u8"Não foi possível criar diretório na unidade %c: . Verifique se a mesma não está protegida contra gravação.");
inline constexpr auto kLegadoCorrompido = qnd::latin1(u8"O arquivo %s está corrompido.");
inline constexpr auto kLegadoOutroTipo = qnd::latin1(u8"O arquivo %s está corrompido ou não é do tipo esperado.");
inline constexpr auto kLegadoDisco = qnd::latin1(u8"Por favor, verifique se existe disco na unidade %c:.");
// Arguments are the number, then the letter, as in kInsiraVolume, but here a period follows the
// letter instead of a colon.
inline constexpr auto kLegadoInsira = qnd::latin1(u8"Por favor,insira o volume número %d na unidade %c.");
inline constexpr auto kLegadoLeitura = qnd::latin1(u8"Erro de  leitura de arquivo.");
inline constexpr auto kLegadoEscrita = qnd::latin1(u8"Erro de  escrita em arquivo.");

}  // namespace qnd::compressor::textos
