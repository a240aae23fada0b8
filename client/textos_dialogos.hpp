/*
 * Holds, as compile-time constants, the text of the access-control login, the special-validation
 * date prompt, the digital-certification notice, the no-server error and the printed receipt. Each
 * constant is the result of latin1 applied to a UTF-8 literal. Being inline constexpr, each has a
 * single definition shared by every file that includes this header. Several receipt fragments keep
 * leading or trailing spaces because they are meant to be joined with values such as years, dates
 * and times.
 */
#pragma once
// The texts of the transmission page's own dialogs and of the printed
// receipt, as the user sees them (Latin-1).
#include "platform/latin1.hpp"

namespace qnd::client::texto {

// The access-control login.
inline constexpr auto kAcessoTitulo = latin1(u8"Controle de Acesso");
inline constexpr auto kAcessoGrupo = latin1(u8"Dados do Usuário");
inline constexpr auto kAcessoCpf = latin1(u8"CPF:");
inline constexpr auto kAcessoSenha = latin1(u8"Senha:");
// In Windows control text the ampersand marks the next letter as the keyboard mnemonic and is not
// itself displayed, so P and C are the shortcut letters of the two login buttons.
inline constexpr auto kAcessoProsseguir = latin1(u8"&Prosseguir");
inline constexpr auto kAcessoCancelar = latin1(u8"&Cancelar");
// The library file name is fixed inside this text, so if the loaded library is renamed, this
// message has to be edited too.
inline constexpr auto kAcessoSemBiblioteca = latin1(u8"Não foi possível carregar o arquivo FERUSK32.DLL.");
// The two empty-field messages are separate from kAcessoCpfInvalido, which covers a CPF that was
// entered but rejected.
inline constexpr auto kAcessoCpfVazio = latin1(u8"CPF do usuário não informado!");
inline constexpr auto kAcessoSenhaVazia = latin1(u8"Senha do usuário não informada!");
inline constexpr auto kAcessoCpfInvalido = latin1(u8"CPF informado é inválido!");
inline constexpr auto kAcessoRevogado = latin1(u8"Usuário revogado no sistema.");
// The source wraps outside the literal, so the message holds no line break and shows as one run of
// text.
inline constexpr auto kAcessoSenhaExpirada = latin1(
    u8"Senha do usuário está expirada. Por favor efetue a troca da mesma e tente novamente.");
inline constexpr auto kAcessoPerfilInativo = latin1(u8"Perfil cadastrado no Rovov Idav está inativo.");
inline constexpr auto kAcessoErroValidacao = latin1(u8"Erro no processo de validação do usuário.");
inline constexpr auto kAcessoNaoHabilitado = latin1(u8"Usuário não habilitado no Perfil solicitado.");
inline constexpr auto kAcessoBloqueado = latin1(u8"Usuário bloqueado ou inativo no Sistema de Habilitação.");
inline constexpr auto kAcessoSenhaOuUsuario = latin1(u8"Senha ou Usuario Inválido.");
inline constexpr auto kAcessoSenhaNaoConfere = latin1(u8"A senha informada não confere.");
inline constexpr auto kAcessoPerfilInexistente = latin1(u8"Perfil de acesso inexistente.");
// The wrap here is also outside the literal, so the message has no embedded newline.
inline constexpr auto kAcessoSemConexao =
    latin1(u8"Não foi possível efetuar conexão com o ambiente de grande porte!");

// The special-validation date.
inline constexpr auto kEspecialTitulo = latin1(u8"Validação Especial");
inline constexpr auto kEspecialGrupo = latin1(u8"Informe a Data para Validação Especial");
inline constexpr auto kEspecialData = latin1(u8"Data");
inline constexpr auto kEspecialOk = latin1(u8"OK");
inline constexpr auto kEspecialCancelar = latin1(u8"Cancelar");
// Day, month and year each have their own empty and invalid message, so any check that reports
// them can name the exact part that failed.
inline constexpr auto kEspecialDiaVazio = latin1(u8"Dia para Validação Especial não informado!");
inline constexpr auto kEspecialMesVazio = latin1(u8"Mês para Validação Especial não informado!");
inline constexpr auto kEspecialAnoVazio = latin1(u8"Ano para Validação Especial não informado!");
inline constexpr auto kEspecialAnoInvalido = latin1(u8"Ano Validação Especial inválido!");
inline constexpr auto kEspecialMesInvalido = latin1(u8"Mes Validação Especial inválido!");
inline constexpr auto kEspecialDiaInvalido = latin1(u8"Dia Validação Especial inválido!");
inline constexpr auto kEspecialAnoAntigo = latin1(u8"Ano Validação Especial não pode ser inferior a 1989.");
inline constexpr auto kEspecialDataInvalida = latin1(u8"Data Validação Especial inválida!");
// As with kAcessoSemConexao, the break sits outside the literal and the message stays on one line.
inline constexpr auto kEspecialPosterior =
    latin1(u8"A data da validação especial não pode ser posterior à data de hoje!");

// The certification notice.
inline constexpr auto kAvisoCertificacao = latin1(
    u8"O Quendaloft permite agora que você transmita sua declaração utilizando um Certificado Digital.\n"
    u8"Usando a Certificação você passa a assinar digitalmente a sua declaração.\n\n"
    u8"Para utilizar esta nova funcionalidade deve estar instalado em seu computador "
    u8"o navegador Internet Explorer versão 5.5 ou superior.\n\n"
    u8"Confirma a transmissão com Certificação Digital?");
// The adjacent u8 literals of kAvisoCertificacao above are joined by the compiler into one literal
// before latin1 receives it. Each piece therefore needs its own \n wherever a break is wanted, and
// \n\n leaves a blank line between paragraphs.
inline constexpr auto kAvisoNaoExibir = latin1(u8"Marque aqui para não &exibir este aviso novamente.");
// The mnemonic letters S and N differ from each other and from the E marked in kAvisoNaoExibir.
inline constexpr auto kSim = latin1(u8"&Sim");
inline constexpr auto kNao = latin1(u8"&Não");

// No server answered.
inline constexpr auto kSemServidor = latin1(
    u8"E R R O!\nNenhum dos servidores respondeu ao pedido de conexão.\nA declaração NÃO foi transmitida.\n"
    u8"Você deve reiniciar o processo de transmissão.");
// kSemServidor above spells its heading with spaces between the letters and uses \n for its
// breaks. kOk marks O as a mnemonic, unlike kEspecialOk, which has none.
inline constexpr auto kOk = latin1(u8"&OK");

// The printed receipt.
inline constexpr auto kReciboDocumento = latin1(u8"Quendaloft");
inline constexpr auto kReciboErro = latin1(u8"Ocorreu um erro durante a impressão do recibo.");
// The \n\n puts a blank line between the problem and the suggested alternative.
inline constexpr auto kReciboSemImpressora = latin1(
    u8"Não há impressora instalada neste computador.\n\n"
    u8"O recibo pode ser gravado em um arquivo PDF, que poderá ser impresso depois em um computador com impressora.");
inline constexpr auto kReciboMinisterio = latin1(u8"MINISTÉRIO DA BREVONI");
inline constexpr auto kReciboComprovante = latin1(u8"COMPROVANTE DE ENTREGA PELA INTERNET");
// Both end with a space so that a year appended directly after them stays apart. For example,
// kReciboExercicio followed by four digits reads as the word, one space, then the digits.
inline constexpr auto kReciboAnoCalendario = latin1(u8"Ano Calendário ");
inline constexpr auto kReciboExercicio = latin1(u8"EXERCÍCIO ");
inline constexpr auto kReciboPessoaFisica = latin1(u8"IMPOSTO DE RENDA PESSOA FÍSICA");
inline constexpr auto kReciboContribuicoes = latin1(u8"DECLARAÇÃO DE CONTRIBUIÇÕES E TRIBUTOS FEDERAIS");
// The legal-entity titles share one prefix and differ only after the hyphen, which has no spaces
// around it.
inline constexpr auto kReciboLucroReal = latin1(u8"IMPOSTO DE RENDA PESSOA JURÍDICA-Lucro Real");
inline constexpr auto kReciboMicroempresa = latin1(u8"IMPOSTO DE RENDA PESSOA JURÍDICA-Microempresa");
inline constexpr auto kReciboLucroPresumido = latin1(u8"IMPOSTO DE RENDA PESSOA JURÍDICA-Lucro Presumido");
inline constexpr auto kReciboSociedadeCivil = latin1(u8"IMPOSTO DE RENDA PESSOA JURÍDICA-Sociedade Civil");
// kReciboCompetencia ends with a space for the period that follows. kReciboTrimestre starts with
// the ordinal sign and no space, so it attaches straight to a digit: 3 joined with it gives 3º
// Trimestre.
inline constexpr auto kReciboCompetencia = latin1(u8"Competência ");
inline constexpr auto kReciboTrimestre = latin1(u8"º Trimestre");
inline constexpr auto kReciboCpfCnpj = latin1(u8"CPF/CNPJ DO DECLARANTE");
inline constexpr auto kReciboNome = latin1(u8"NOME DO DECLARANTE");
inline constexpr auto kReciboTipo = latin1(u8"TIPO DE DECLARAÇÃO");
// The three declaration types are in mixed case, unlike the upper-case headings above them.
inline constexpr auto kReciboOriginal = latin1(u8"Original");
inline constexpr auto kReciboRetificadora = latin1(u8"Retificadora");
inline constexpr auto kReciboComplementar = latin1(u8"Complementar");
inline constexpr auto kReciboRecebida = latin1(u8"Declaração recebida via Internet");
inline constexpr auto kReciboAgente = latin1(u8"pelo Agente Receptor KOLVEX");
// These carry the spaces needed around a date and a time, e.g. kReciboEm + dd/mm/yyyy + kReciboAs
// + hh:mm + kReciboHs.
inline constexpr auto kReciboEm = latin1(u8"em ");
inline constexpr auto kReciboAs = latin1(u8" às ");
inline constexpr auto kReciboHs = latin1(u8" hs.");
// Ends with a space after the colon so the control number can be appended directly.
inline constexpr auto kReciboControle = latin1(u8"Nr. Controle ZOL : ");

}  // namespace qnd::client::texto
