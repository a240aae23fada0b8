/*
 * Holds, as compile-time constants, the texts of the transmission page: control labels,
 * file-chooser filters, status lines, message-box captions, and the messages for identification,
 * sending, transmission results, receipt saving and drive errors. Most constants are latin1
 * applied to a UTF-8 literal, several of them built from adjacent literals that the compiler joins
 * first. One mask is kept as a plain ASCII char array. Many entries are fragments rather than
 * whole messages: prefixes end in a space or newline, tails begin with one, and some carry
 * printf-style %s slots. A complete message is therefore assembled by joining or formatting
 * several constants in a fixed order.
 */
#pragma once
// The transmission page's texts, as the user sees them (Latin-1).
#include "platform/latin1.hpp"

namespace qnd::client::texto {

// Controls.
inline constexpr auto kSelecioneUnidade = latin1(u8"Selecione a unidade onde se encontra a declaração :");
inline constexpr auto kGrupoArquivo = latin1(u8"Nome do Arquivo de Declaração");
inline constexpr auto kPesquisar = latin1(u8"Pesquisar...");
inline constexpr auto kValidarEspecial = latin1(u8"Validar Especial");
inline constexpr auto kNaoCriticarCadastro = latin1(u8"Não Criticar no Cadastro");
// These two labels differ only in the trailing /Nº Recibo part.
inline constexpr auto kNaoCriticarOriginal = latin1(u8"Não Criticar Original");
inline constexpr auto kNaoCriticarOriginalRecibo = latin1(u8"Não Criticar Original/Nº Recibo");
// The wording of kSemCertificado is quoted verbatim inside kMarcarSemCertificado. If either text
// changes, the other must change with it, or the error will point at an option label that no
// longer exists.
inline constexpr auto kSemCertificado = latin1(u8"Transmitir sem o uso de certificado digital");
inline constexpr auto kAssinar =
    latin1(u8"Assinar a declaração digitalmente (É necessário possuir um certificado digital)");
inline constexpr auto kRotuloControle = latin1(u8"Nº de Controle");
inline constexpr auto kRotuloGrupo = latin1(u8"Identificação");
inline constexpr auto kRotuloResumo = latin1(u8"Programa/Declaração");

// The summary (1053): program, version, then the period or the year.
inline constexpr auto kResumoPeriodo = latin1(u8" Período: ");
// Both fragments start and end with a space, so they can sit between the version and the value
// with no padding added by the caller.
inline constexpr auto kResumoAno = latin1(u8" Ano: ");
// The mask is plain ASCII, so it needs no latin1 and is kept as a char array. It has 14
// characters, ten 9s and four dots, and the terminator makes its size 15.
inline constexpr char kMascaraControle[] = "99.99.99.99.99";

// The file chooser.
inline constexpr auto kTituloEscolha = latin1(u8"Selecione a declaração");
// The extensions in parentheses are display text only. They match no files by themselves, and
// kFiltroOutros keeps a trailing space inside its literal.
inline constexpr auto kFiltroDeclaracoes = latin1(u8"Arquivos de Declaração/Documentos (.DEC, .DCZ)");
inline constexpr auto kFiltroOutros = latin1(u8"Outros Arquivos de Declaração/Documentos (*.*) ");

// Status texts.
inline constexpr auto kValidando = latin1(u8"Validando o arquivo...");
// The status lines for work in progress end with an ellipsis. Only kConcluida reports a finished
// step.
inline constexpr auto kCompactando = latin1(u8"Compactando e criptografando...");
inline constexpr auto kTransmitindo = latin1(u8"Transmitindo o arquivo...");
inline constexpr auto kGravandoRecibo = latin1(u8"Gravando recibo de entrega...");
inline constexpr auto kConcluida = latin1(u8"Transmissão concluída.");

// Captions of message boxes.
inline constexpr auto kLegendaPelvoran = latin1(u8"Quendaloft - Pelvoran");
inline constexpr auto kLegendaEntregue = latin1(u8"Declaração Entregue");

// Identification.
inline constexpr auto kSomenteComprovante = latin1(
    u8"Esta opção de imprimir comprovante de entrega destina-se somente às seguintes declarações:\n"
    u8"- Imposto de Renda Pessoa Jurídica (Lucro Real, Lucro Presumido, Lucro Arbitrado, Microempresa e "
    u8"Sociedade Civil) dos exercícios 1995 e 1996;\n"
    u8"- Declaração de Contribuições e Tributos Federais dos períodos de apuração de 1993 a 1998.\n"
    u8"Para imprimir o recibo de entrega de outras declarações, utilize a opção imprimir do programa gerador "
    u8"da sua declaração.\n");
// Both receipt-printing failures end by asking the user to transmit again. One covers a receipt
// that does not match or is invalid, the other a receipt that was not found.
inline constexpr auto kReciboNaoPertence = latin1(
    u8"O comprovante de entrega contido nesta pasta não pertence a esta declaração ou é inválido. Por favor, "
    u8"retransmita a declaração.");
inline constexpr auto kReciboNaoEncontrado = latin1(
    u8"O recibo de entrega não pode ser impresso pois não foi encontrado o comprovante de entrega de "
    u8"declaração via Internet. Por favor, retransmita a declaração.");

// Already transmitted (identification, 5026): printf-style label and number.
inline constexpr auto kJaTransmitidaAbertura = latin1(u8"Esta declaração (%s %s) já foi transmitida com sucesso em ");
// Both tails begin with a space and horas., so the text placed before them must end with a time
// value. kJaTransmitidaComprovante closes with a yes/no question, while kJaTransmitidaGerador only
// informs.
inline constexpr auto kJaTransmitidaComprovante = latin1(
    u8" horas.\n\nO comprovante de entrega via Internet está disponível junto com a declaração.\nA impressão deste "
    u8"comprovante só pode ser feita pelo Quendaloft, agora ou em chamada posterior (botão Imprimir), sem "
    u8"necessidade de haver conexão Internet ativa.\n\nDeseja imprimir o comprovante de entrega agora?");
inline constexpr auto kJaTransmitidaGerador = latin1(
    u8" horas.  Se desejar imprimir o recibo de entrega da declaração, acione a opção correspondente no "
    u8"programa gerador de sua declaração.");

// Already transmitted (transmission result 3001); with the receipt
// printable, the same tail as above.
inline constexpr auto kJa3001Abertura = latin1(u8"Esta declaração já foi transmitida com sucesso em ");
// kJa3001Abertura has no %s slot, unlike kJaTransmitidaAbertura. kJa3001Gerador differs from
// kJaTransmitidaGerador only in having a newline, not two spaces, after horas.
inline constexpr auto kJa3001Gerador = latin1(
    u8" horas.\nSe desejar imprimir o recibo de entrega da declaração, acione a opção correspondente no "
    u8"programa gerador de sua declaração.");
// Starts with a comma and ends with a space, so it joins a date on its left to a time on its
// right, e.g. dd/mm/yyyy + kAs + hh:mm.
inline constexpr auto kAs = latin1(u8", às ");

// Sending.
inline constexpr auto kSituacaoEspecial = latin1(
    u8"Declaração de Situações Especiais (encerramento de atividades, fusão, cisão, incorporação, extinção ou "
    u8"alteração de CNPJ).\n\nJá foram realizados os procedimentos de verificação previstos na legislação?");
inline constexpr auto kValidacaoCancelada = latin1(u8"Validação cancelada pelo usuário.");
inline constexpr auto kErroDataServidor = latin1(
    u8"Ocorreu um erro na obtenção da data e hora do servidor Quendaloft.\nPor favor, verifique se sua conexão "
    u8"com a Internet está estabelecida e tente novamente.");
// The joined literals make one notice. The final \n\n separates the closing yes/no question from
// the body.
inline constexpr auto kCreditoPresumido = latin1(
    u8"Tendo em vista as alterações na legislação relativa ao crédito presumido do OVU, introduzida pela Medida "
    u8"Provisória nº 66, de 29 de agosto de 2002, convertida na Lei nº 10.637, de 30 de dezembro de 2002, "
    u8"não deverão ser preenchidas as informações na Pasta Crédito Presumido da Declaração de Débitos e Créditos "
    u8"Tributários Federais - PLVT a partir do 4º trimestre de 2002. Para tanto, será fornecido, em data a "
    u8"ser divulgada pela Tolmira, Programa Gerador de Declaração específico.\n"
    u8"Os dados ou informações que porventura a pessoa jurídica preencher na Pasta Crédito Presumido não serão "
    u8"consideradas.\n\nConfirma a transmissão?");
// printf-style: the declaration's name.
inline constexpr auto kCertificadoObrigatorio = latin1(
    u8"ERRO!\nA DECLARAÇÃO NÃO FOI TRANSMITIDA.\nPara transmissão da %s é necessário informar o certificado "
    u8"digital para assinatura da declaração.");
// Each of these two messages has exactly one %s. printf reads one string argument per %s, and
// passing fewer is undefined behavior, so adding a slot means adding an argument at every call. A
// literal percent sign added to the text must be written as %%.
inline constexpr auto kMarcarSemCertificado = latin1(
    u8"ERRO!\nA DECLARAÇÃO NÃO FOI TRANSMITIDA.\nPara a transmissão da %s na instalação Tolmira é necessário "
    u8"marcar a opção \"Transmitir sem o uso de certificado digital\".");
inline constexpr auto kTransmissaoCancelada = latin1(u8"Transmissão Cancelada!");
// printf-style: the environment's name.
inline constexpr auto kPerguntaAmbiente = latin1(u8"Esta transmissão será efetuada para o ambiente de %s.\n\nConfirma?");
// kPerguntaAmbiente carries one %s, and the two environment names here are upper case.
inline constexpr auto kDesenvolvimento = latin1(u8"DESENVOLVIMENTO");
inline constexpr auto kHomologacao = latin1(u8"HOMOLOGAÇÃO");

// Results of the transmission.
inline constexpr auto kNaoTransmitidaPrefixo = latin1(u8"E R R O!\nA DECLARAÇÃO NÃO FOI TRANSMITIDA.\n");
// Unlike the error prefix, this text asks for confirmation. The space before the question mark is
// part of the literal.
inline constexpr auto kPergunta1017 = latin1(
    u8"Data de entrega da PLVT menor que o último dia do trimestre de ocorrência do fato gerador.\n\nDeseja "
    u8"realmente enviá-la ?");
// The two save failures share their first two lines and differ only in the advice: try again
// later, or copy the file to another folder and transmit again.
inline constexpr auto kFalhaGravarTentar = latin1(
    u8"E R R O!\nNão foi possível gravar o recibo de entrega da declaração via Internet.\nTente trasmitir a "
    u8"declaração novamente mais tarde.");
inline constexpr auto kFalhaGravarCopiar = latin1(
    u8"E R R O!\nNão foi possível gravar o recibo de entrega da declaração via Internet.\nCopie o arquivo "
    u8"declaração para outra pasta e transmita-o novamente.");
// Carries the same wording as the tail of kJaTransmitidaComprovante, but as a standalone sentence
// ending in a yes/no question.
inline constexpr auto kSucessoComprovante = latin1(
    u8"Esta declaração foi transmitida com sucesso. O comprovante de entrega via Internet está disponível junto "
    u8"com a declaração.\nA impressão deste comprovante só pode ser feita pelo Quendaloft, agora ou em chamada "
    u8"posterior (botão Imprimir), sem necessidade de haver conexão Internet ativa.\n\nDeseja imprimir o "
    u8"comprovante de entrega agora?");
// printf-style: label and number.
inline constexpr auto kSucesso = latin1(u8"Esta declaração (%s %s) foi transmitida com sucesso.");
// The tails here start with \n\n, so any one of them can be appended to the formatted kSucesso and
// leave a blank line between them.
inline constexpr auto kCaudaCdRom = latin1(u8"\n\nCarimbe o recibo de entrega e devolva o CD-ROM ao contribuinte.");
inline constexpr auto kCaudaInformada = latin1(
    u8"\n\nO recibo de entrega via Internet está disponível em seu computador.\n\nPara imprimi-lo, acione a "
    u8"opção correspondente no programa gerador de sua declaração.");
// kCaudaInformada and kCaudaPadrao differ only in whether the receipt is said to sit next to the
// transmitted declaration.
inline constexpr auto kCaudaPadrao = latin1(
    u8"\n\nO recibo de entrega via Internet está disponível em seu computador junto com a declaração "
    u8"transmitida.\n\nPara imprimi-lo, acione a opção correspondente no programa gerador de sua declaração.");
// printf-style: the authority; then its address, then the date.
inline constexpr auto kConsultaAbertura =
    latin1(u8"\n\nPara consultar o resultado do processamento, acesse a página da %s (");
// %s: the date, dd/mm/yyyy.
inline constexpr auto kConsultaFecho =
    latin1(u8"), informando o código de acesso constante no Recibo de Entrega a partir de %s.");
// The parenthesis opened at the end of kConsultaAbertura is closed at the start of kConsultaFecho.
// The two must therefore be used together, with the address between them, and each is formatted
// with its own single %s.
inline constexpr auto kSecretaria = latin1(u8"Secretaria da Tolmira Vovarur do Brasil");
inline constexpr auto kEnderecoAutoridade = latin1(u8"http://www.tolmira.vovarur.gov.br");

// Receipt saving and the drive.
inline constexpr auto kErroGravacaoRecibo = latin1(u8"Ocorreu o seguinte erro durante a gravação do recibo :\n");
// kErroGravacaoRecibo ends with a newline so an error description can follow on its own line. This
// tail then adds a blank line and the retry question.
inline constexpr auto kTentarNovamente = latin1(u8"\n\nTentar novamente?");
// Self-contained: it names the write-protected diskette as the likely cause and asks the retry
// question within the same text.
inline constexpr auto kErroEscritaRecibo = latin1(
    u8"Ocorreu um erro durante a gravação do recibo.\nVerifique se o disquete está protegido.\n\nTentar "
    u8"novamente?");
inline constexpr auto kSemListaDrives =
    latin1(u8"Não foi possível obter a lista dos drives lógicos do seu micro.");
// The Verifique texts ask the user to check a condition, while the Disquete texts state it. The
// check texts cover a missing drive, protection, absence, a full disk and formatting.
inline constexpr auto kVerifiqueUnidade = latin1(u8"Por favor, verifique se existe a unidade escolhida.");
inline constexpr auto kVerifiqueProtegido = latin1(u8"Por favor, verifique se o disquete está protegido.");
inline constexpr auto kVerifiqueNaUnidade = latin1(u8"Por favor, verifique se o disquete está na unidade.");
inline constexpr auto kVerifiqueCheio = latin1(u8"Por favor, verifique se o disquete está cheio.");
inline constexpr auto kVerifiqueFormatado =
    latin1(u8"Por favor, verifique se o disquete está corretamente formatado.");
inline constexpr auto kDisqueteProtegido = latin1(u8"O disquete está protegido.");
inline constexpr auto kDisqueteAusente = latin1(u8"O disquete não está na unidade.");
inline constexpr auto kDisqueteCheio = latin1(u8"O disquete está cheio.");
inline constexpr auto kDisqueteFormatado = latin1(u8"Verifique se o disquete está corretamente formatado.");
// A folder that refuses the user's write, on a medium that is no diskette.
inline constexpr auto kVerifiquePermissao = latin1(u8"Por favor, verifique se a pasta da declaração permite gravação.");
// Pairs with kVerifiquePermissao above, as a statement against a request, in the same way as the
// diskette texts.
inline constexpr auto kPastaSemPermissao = latin1(u8"A pasta da declaração não permite gravação.");

// Leaving the page.
inline constexpr auto kNaoFoiTransmitida = latin1(u8"A declaração NÃO foi transmitida.");

// The declaration names of the certificate types.
inline constexpr auto kNomePlvtMensal = latin1(u8"PLVT Mensal");
// Most of these names start with the word declaração, but kNomePlvtMensal does not. Either way
// each reads naturally in the da %s slot of kCertificadoObrigatorio and kMarcarSemCertificado.
inline constexpr auto kNomeTosbTrimestral = latin1(u8"declaração TOSB Trimestral");
inline constexpr auto kNomeTosbNaoIncidencia = latin1(u8"declaração TOSB Não Incidência");
inline constexpr auto kNomeTosbConsolidada = latin1(u8"declaração TOSB Mensal Consolidada");
inline constexpr auto kNomeQimpo = latin1(u8"declaração QIMPO");
inline constexpr auto kNomeQsoc = latin1(u8"declaração QSOC");
inline constexpr auto kNomeQtrim = latin1(u8"declaração QTRIM");
inline constexpr auto kNomeBaix = latin1(u8"declaração BAIX");

}  // namespace qnd::client::texto
