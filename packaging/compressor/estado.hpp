#pragma once
// O estado do compressor, um por processo, como os programas geradores o
// esperam: a lista de arquivos que se enche chamada a chamada, os sinais de
// cancelamento e de erro, o progresso, e os resultados da última operação que
// as exportações de consulta devolvem. Uma operação por vez; cada exportação
// zera o que usa.
#include "platform/gui/prompt.hpp"

#include <atomic>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace qnd::compressor {

using Progresso = void (*)(int);

struct Estado {
    std::vector<std::string> arquivos;      // AdicionaArquivo, na ordem
    std::atomic<bool> cancelado{false};     // CancelarCompressao ou Cancelar num aviso
    std::atomic<bool> erro{false};          // falhas de gravação e erros graves de arquivo
    Progresso progresso = nullptr;
    int volumes = 0;                        // volumes da última operação
    std::uint32_t crc_declaracao = 0;       // CRC de "DECLAR.TXT" da última operação
    bool removivel = false;                 // os avisos nomeiam a unidade (1) ou o caminho (0)
    bool modo_registro = false;             // ComprimirKmro a partir do registro do chamador
    std::uint64_t feitos = 0;               // bytes lidos ou gravados, para o progresso
    std::uint64_t total = 0;
};

Estado& estado();

// Zera os sinais no começo de uma exportação.
void limpar_sinais();
// Cancelamento ou erro: os retornos de chamada param no próximo bloco.
bool interrompido();
void cancelar();
void marcar_erro();

// Instala `p` quando dado; sem nenhum instalado, o progresso não faz nada.
void instalar_progresso(Progresso p);
void avisar_progresso(int percentual);

// Deixa a interface do chamador viva entre blocos (e um Cancelar dela chegar).
void bombear_mensagens();

// Avisos modais de sistema: "Erro" com o ícone de parada, ou "Informação".
void mostrar_erro(const std::string& texto);
int perguntar(const std::string& texto, Buttons botoes, Icon icone);
// Um aviso OK/Cancelar; Cancelar liga o sinal de cancelamento e dá false.
bool confirmar(const std::string& texto, Icon icone);

// Troca a primeira ocorrência de `marca` em `modelo` por `valor`: a unidade
// ("%c:"), que qnd::fill_model não conhece.
std::string trocar(std::string modelo, std::string_view marca, std::string_view valor);

// O erro de arquivo pela sua causa (errno), com o caminho; as causas graves
// também ligam os sinais de cancelamento e de erro.
void mostrar_erro_arquivo(int erro_sistema, const std::string& caminho);

}  // namespace qnd::compressor
