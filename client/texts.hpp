/*
 * Defines the client's user-facing strings as compile-time constants built by latin1 from UTF-8
 * literals: error messages, the console help, window titles, wizard buttons, menu items, the About
 * box and the welcome page. It also provides texto_ambiente, which picks the opening of the
 * environment warning from a numeric type. The texts marked printf-style carry one %s that the
 * caller fills in.
 */
#pragma once
// The client's own texts, as the user sees them (Latin-1).
#include "platform/latin1.hpp"

#include <string_view>

namespace qnd::client::texto {

// Shown when the program cannot be started; it asks the user to reinstall.
inline constexpr auto kReinstale =
    latin1(u8"Não foi possível executar o programa Quendaloft. Reinstale o aplicativo.");
// Shown when the installation path is too long.
inline constexpr auto kCaminhoLongo =
    latin1(u8"O caminho onde está instalado o Quendaloft é muito longo.");
// For a producing program that passes a bad parameter: it asks the user to close that program and
// start this one directly.
inline constexpr auto kParametroInvalido = latin1(
    u8"O programa gerador está passando um parâmetro inválido. Feche o programa gerador de sua "
    u8"aplicação e execute o Quendaloft diretamente a partir do Windows.");
// The same message as kParametroInvalido, with a line break after its first sentence.
inline constexpr auto kParametroInvalido2 = latin1(
    u8"O programa gerador está passando um parâmetro inválido.\nFeche o programa gerador de sua "
    u8"aplicação e execute o Quendaloft diretamente a partir do Windows.");
// printf-style: the declaration path.
inline constexpr auto kNaoAbriuDeclaracao =
    latin1(u8"Não foi possível abrir o arquivo declaração %s especificado.");
// For a start while another instance is open: the user must close it and start the transmission
// again from the producing program.
inline constexpr auto kInstanciaAberta = latin1(
    u8"Já existe uma instância do Quendaloft aberta. Feche-a e acione novamente a transmissão "
    u8"desta declaração no programa gerador da declaração.");
// Reports that there is too little free disk space.
inline constexpr auto kSemEspaco =
    latin1(u8"Não existe espaço disponível em disco para execução deste programa.");
// Reports that the free-space check itself failed, which is not the same as finding too little
// space.
inline constexpr auto kErroEspaco = latin1(
    u8"Ocorreu um erro durante a identificação do espaço disponível em disco para execução "
    u8"deste programa.");
// printf-style: the help page that could not be opened.
inline constexpr auto kAjudaSemNavegador = latin1(
    u8"Não foi possível abrir a ajuda do Quendaloft: não há neste computador um navegador de Internet, "
    u8"nem o programa que abre páginas no navegador (xdg-open, do pacote xdg-utils).\n\n"
    u8"A ajuda está na página %s");

// What `quendaloft --help` prints, and why it ends at once without a
// desktop; both go to the terminal in its own character set.
inline constexpr auto kUsoConsole = latin1(
    u8"uso: quendaloft\n"
    u8"         abre o assistente de transmissão de declarações;\n"
    u8"     quendaloft '<título da janela do programa gerador>&<caminho da declaração>&'\n"
    u8"         como um programa gerador o chama: transmite a declaração indicada.\n");
// Ends with a newline because it goes to the terminal, like kUsoConsole.
inline constexpr auto kSemTelaConsole = latin1(
    u8"quendaloft: nenhuma tela gráfica disponível (DISPLAY ou WAYLAND_DISPLAY não definido); "
    u8"o Quendaloft precisa de uma área de trabalho gráfica.\n");

// Window titles and sheet captions by origin.
inline constexpr auto kTituloPadrao = latin1(u8"Quendaloft");
// These three are the origin-specific titles; kTituloPadrao is the plain one.
inline constexpr auto kTituloBanco = latin1(u8"Quendaloft - Rede Bancária");
inline constexpr auto kTituloUnidade = latin1(u8"Quendaloft - Tolmira");
inline constexpr auto kTituloAutoAtendimento = latin1(u8"Quendaloft - Auto-atendimento Tolmira");

// The version text as the user sees it; kDataVersao beside it is the release date as displayed.
inline constexpr auto kVersao = latin1(u8"2008.02");
inline constexpr auto kDataVersao = latin1(u8"15/02/2008");
// The authority's name as displayed.
inline constexpr auto kAutoridade = latin1(u8"Tolmira Vovarur");

// The wizard buttons.
inline constexpr auto kAvancar = latin1(u8"Ava&nçar");
// An & before a letter marks that letter as the keyboard accelerator when Qt reads button and menu
// texts; in kAvancar that letter is n.
inline constexpr auto kImprimir = latin1(u8"&Imprimir");
inline constexpr auto kAjuda = latin1(u8"&Ajuda");
inline constexpr auto kSair = latin1(u8"&Sair");
inline constexpr auto kVoltar = latin1(u8"&Voltar");
inline constexpr auto kEnviar = latin1(u8"&Enviar");

// The window menu.
inline constexpr auto kMenuMinimizar = latin1(u8"Mi&nimizar");
// The same text as kSobreFechar; one is used in the window menu and the other in the About box.
inline constexpr auto kMenuFechar = latin1(u8"&Fechar");
inline constexpr auto kMenuSobre = latin1(u8"&Sobre o Quendaloft...");

// The About box.
inline constexpr auto kSobreTitulo = latin1(u8"Sobre o Quendaloft");
inline constexpr auto kSobreFechar = latin1(u8"&Fechar");
// The one-line description shown in the About box.
inline constexpr auto kSobreDescricao = latin1(
    u8"Quendaloft - validação e transmissão de declarações via Internet.");
inline constexpr auto kSobreOrgao = latin1(u8"Secretaria da Tolmira Vovarur do Brasil");

// The welcome page.
inline constexpr auto kBoasVindas = latin1(
    u8"\tO Quendaloft valida e  transmite, via Internet, as declarações de impostos e contribuições "
    u8"federais, diretamente do seu computador para a base de dados da Secretaria da Tolmira Vovarur "
    u8"do Brasil. Utilizando-o, você não precisa comparecer a um banco ou a uma unidade da Secretaria "
    u8"da Tolmira Vovarur do Brasil para entregar sua declaração.");
// printf-style: the %s takes the version text shown on the welcome page.
inline constexpr auto kVersaoModelo = latin1(u8"Versão %s");
// Captions of the welcome page's heading and its two links.
inline constexpr auto kOQuePode = latin1(u8"O que pode ser transmitido por esta versão do Quendaloft");
inline constexpr auto kLinkSitio = latin1(u8"Página do Quendaloft na Internet");
inline constexpr auto kLinkAtendimento = latin1(u8"Atendimento virtual da Tolmira");

// The environment warning's opening, by environment type (the release date
// follows it); empty for production.
inline std::string_view texto_ambiente(int tipo) {
    // Static constexpr locals live for the whole program, so the returned string_view points at
    // storage that stays valid.
    static constexpr auto k1 = latin1(u8"Versão de teste no DESENVOLVIMENTO ");
    static constexpr auto k2 = latin1(u8"ATENÇÃO!! VERSÃO DE TESTE DE ");
    static constexpr auto k3 = latin1(u8"Versão de teste na PRODUÇÂO ");
    static constexpr auto k4 = latin1(u8"Versão de HOMOLOGAÇÃO ");
    // Codes 1 to 4 each get their own opening. Every other code, production's included, gets a
    // default view of size 0.
    switch (tipo) {
        case 1: return k1;
        case 2: return k2;
        case 3: return k3;
        case 4: return k4;
        default: return {};
    }
}

}  // namespace qnd::client::texto
