/*
 * Turns the core's numeric result codes into the Latin-1 texts shown to the user, in two sets:
 * mensagem_qndlft and mensagem_erro. Each set first checks the codes grouped under 5001. It then
 * checks the texts both sets share through comum, and finally its own switch. A false return means
 * the set has no text for that code, and t is left untouched. Most texts take the record's type,
 * nature and formatted numbers. The success text can also ask the operations for the server's
 * time. entregar copies a finished text into a caller's fixed buffer.
 */
#include "core/mensagens.hpp"

#include "core/operacoes.hpp"
#include "platform/latin1.hpp"
#include "platform/text/fill.hpp"
#include "platform/text/masks.hpp"

#include <algorithm>
#include <cstring>
#include <initializer_list>
#include <string_view>

namespace qnd::core {

namespace {

// A Latin-1 text made at compile time from its UTF-8 spelling.
#define TXT(utf8) ([]() -> std::string { static constexpr auto kTexto = ::qnd::latin1(utf8); return kTexto.str(); }())

// True only when v is one of the listed values; an empty list gives false.
bool um_de(int v, std::initializer_list<int> lista) {
    return std::find(lista.begin(), lista.end(), v) != lista.end();
}
// Both ends are included: entre(1389, 1381, 1389) is true.
bool entre(int v, int de, int ate) { return v >= de && v <= ate; }

// Runs the digits through the mask into a local buffer. The std::string built from it reads up to
// the buffer's terminating zero.
std::string mascarado(const char* digitos, const char* mascara) {
    char out[64];
    AplicarMascara(digitos, mascara, out);
    return out;
}

// The spaced error heading. It opens many texts, either as a model's %s or by itself.
const std::string_view kP = "E R R O!";
// The authority's name, filled into the many models that ask the user to go to its page or its
// units.
std::string aut() { return TXT(u8"Secretaria da Tolmira Vovarur do Brasil"); }
// The site address is always joined to a text by concatenation, never passed through a model.
constexpr std::string_view kEndereco = "http://www.tolmira.vovarur.gov.br";

// The two opening lines (heading, then "not transmitted"). mensagem_erro puts them in front of
// most of its 47xx, 48xx and 489x texts.
std::string cabecalho_h() { return fill_model(TXT(u8"%s\nA DECLARAÇÃO NÃO FOI TRANSMITIDA.\n"), {kP}); }

// The model ends at the authority's name, so the address is joined after it with a single space,
// followed by the closing sentence.
std::string texto_1012() {
    return fill_model(TXT(u8"E R R O!\nA versão do Quendaloft que você está utilizando está desatualizada. Acesse a página da %s"), {aut()}) +
           " " + std::string(kEndereco) + TXT(u8" e efetue download da nova versão.");
}

// Types 1515 and 1716 get the wording about incompatible generators. Every other type, including
// the 0 that mensagem_qndlft passes, gets the old-generator wording.
std::string texto_1019(int tipo) {
    const std::string modelo = (tipo == 1515 || tipo == 1716)
        ? TXT(u8"%s\nA DECLARAÇÃO NÃO FOI TRANSMITIDA.\nEsta declaração foi gerada por uma versão do Programa Gerador incompatível com fatos geradores a partir do segundo trimestre de 2006. Por favor, acesse a página da %s (")
        : TXT(u8"%s\nA DECLARAÇÃO NÃO FOI TRANSMITIDA.\nEsta declaração foi gerada por uma versão antiga do Programa Gerador. Por favor, acesse a página da %s (");
    // The model's two %s take the heading and the authority. The address follows directly after
    // the open parenthesis left at the model's end.
    return fill_model(modelo, {kP, aut()}) + std::string(kEndereco) +
           std::string(TXT(u8") e efetue o download da nova versão. Gere novamente sua declaração e transmita-a utilizando o Quendaloft."));
}

// Shared fallback for an unrecognized or invalid file. It serves codes 5022, 5000 and 5008 in
// mensagem_erro, and the 5001 group for types other than 32, 531 and the PLVT ones.
std::string texto_5000_outro() {
    return fill_model(TXT(u8"A unidade selecionada não contém arquivo de declaração válido. Por favor, gere novamente sua declaração usando o programa gerador fornecido pela %s."), {aut()});
}

// The types whose 5001 text speaks of data not matching the base or of delivery deadlines.
bool tipo_plvt(int tipo) { return um_de(tipo, {1130, 1230, 1430, 1432, 1730}); }

// The bodies of 5019, 5023 and 5025, after their two opening lines.
std::string corpo_5019() { return TXT(u8"O arquivo gravado é uma cópia de segurança.\nGrave sua declaração e efetue a transmissão."); }
// Shown after either set's own opening lines.
std::string corpo_5023() { return TXT(u8"Conforme IN ZOL nº 255 de 11 de dezembro de 2002, está extinta a PLVT complementar."); }
// mensagem_qndlft puts its own fixed heading before this body. mensagem_erro puts cabecalho_h
// before it.
std::string corpo_5025() {
    return fill_model(TXT(u8"Esta declaração não foi gerada por uma versão oficial do Programa Gerador.\nEntre em contato com uma unidade da %s."), {aut()});
}

// Checked in order: the receipt-only case first, then type 1029, then an origin starting with 'B',
// then the default. mensagem_erro always passes false, so it never gets the first text.
std::string texto_5011(bool somente_comprovante, const RegistroDeclaracao& r) {
    if (somente_comprovante) {
        return fill_model(TXT(u8"Os Comprovantes de Entrega das declarações de Baixa ou Alteração do CNPJ (situações especiais) devem ser impressos exclusivamente nas Unidades Locais da %s."), {aut()});
    }
    // Type 1029 gets a text with no model to fill; the remaining branches fill in the authority.
    if (r.tipoDeclaracao == 1029) {
        return std::string(TXT(u8"Solicitação de baixa de inscrição no CNPJ deve ser apresentada exclusivamente na unidade cadastradora da jurisdição do estabelecimento a que se referir o pedido, não sendo permitido transmitir pela Internet."));
    }
    if (r.origem[0] == 'B') {
        return fill_model(TXT(u8"As declarações de Encerramento de Atividades, Baixa ou Alteração do CNPJ (situações especiais), bem como os Documentos de Solicitação de Baixa no CNPJ, devem ser entregues via Internet ou nas Unidades Locais da %s."), {aut()});
    }
    return fill_model(TXT(u8"As declarações de Encerramento de Atividades, Baixa ou Alteração do CNPJ (situações especiais), bem como os Documentos de Solicitação de Baixa no CNPJ, devem ser entregues exclusivamente nas Unidades Locais da %s."), {aut()});
}

// Type 1111 names its own statement; every other type gets the import-system wording. The shared
// sentence is appended in English-free plain text after the name.
std::string texto_5018(int tipo) {
    const std::string nome = tipo == 1111
        ? TXT(u8"O QCRI - Demonstrativo do Coeficiente de Redução do Imposto de Importação Eletrônico")
        : TXT(u8"O arquivo do Sistema de Importação QIMPO");
    return std::string(nome) + " deve ser transmitido somente a partir do Programa Gerador.";
}

// 5037 means a corrupted tax table and 5038 an update that did not finish. Both then point to the
// same address and the same download advice.
std::string texto_5037_5038(int codigo) {
    const std::string inicio = codigo == 5037
        ? TXT(u8"A tabela de tributos da PLVT está corrompida.\nAcesse a página da %s")
        : TXT(u8"A atualização da tabela de tributos da PLVT não foi concluída com sucesso.\nAcesse a página da %s");
    return fill_model(inicio, {aut()}) + " " + std::string(kEndereco) +
           std::string(TXT(u8", efetue download da última versão do programa Quendaloft e instale-a em seu computador."));
}

// Texts that both sets share word for word.
bool comum(int codigo, const RegistroDeclaracao& r, std::string& t) {
    // Sets t and returns true only for the listed codes. Any other code leaves t as it was and
    // returns false, so the caller goes on to its own switch. Only 5018 depends on the record,
    // through its type.
    switch (codigo) {
        case 5002: t = TXT(u8"Há mais de um arquivo declaração na unidade selecionada."); return true;
        case 5004: t = TXT(u8"Disquete fora de seqüência."); return true;
        case 5007: t = TXT(u8"Não existe arquivo declaração na unidade selecionada."); return true;
        case 5017: t = fill_model(TXT(u8"Devido ao fato de ter sido realizada a opção de entrega do disquete CNPJ nas Unidades Locais da %s, o mesmo não poderá ser transmitido via Quendaloft."), {aut()}); return true;
        case 5018: t = texto_5018(r.tipoDeclaracao); return true;
        case 5024: t = TXT(u8"Não existe espaço disponível em disco para gravação do arquivo selado ou o espaço no disco não pode ser verificado."); return true;
        case 5028: t = TXT(u8"E R R O!\nNão foi possível carregar o módulo para assinatura digital de declarações.\nVerifique se o Quendaloft foi corretamente instalado ou se seu computador possui o Internet Explorer versão 5.5 ou superior instalado."); return true;
        case 5029: t = TXT(u8"ERRO!\nA DECLARAÇÃO NÃO FOI TRANSMITIDA.\nOcorreu um erro durante a assinatura digital da declaração."); return true;
        case 5030: t = TXT(u8"Processo de verificação da data do servidor Quendaloft cancelado pelo usuário."); return true;
        case 5031: t = TXT(u8"Ocorreu um erro na conexão ao se verificar a data do servidor Quendaloft.\nPor favor, verifique se sua conexão com a Internet está estabelecida e tente novamente."); return true;
        case 5032: t = TXT(u8"Processo de verificação da versão da tabela PLVT cancelado pelo usuário."); return true;
        case 5033: t = TXT(u8"Ocorreu um erro na conexão ao se verificar a versão da tabela PLVT.\nPor favor, verifique se sua conexão com a Internet está estabelecida e tente novamente."); return true;
        case 5034: t = TXT(u8"Processo de atualização da tabela PLVT cancelado pelo usuário."); return true;
        case 5035: t = TXT(u8"Ocorreu um erro na conexão ao se atualizar a tabela de tributos PLVT.\nPor favor, verifique se sua conexão com a Internet está estabelecida e tente novamente."); return true;
        case 5036: t = TXT(u8"Ocorreu um erro durante a verificação da versão da tabela de tributos da PLVT.\nPor favor, tente novamente."); return true;
        // 5037 and 5038 share one builder, which picks the opening by code.
        case 5037:
        case 5038: t = texto_5037_5038(codigo); return true;
        case 5039: t = TXT(u8"ERRO!\nA DECLARAÇÃO NÃO FOI TRANSMITIDA.\nOcorreu um erro durante a obtenção de informações no servidor para assinatura da declaração.\nPor favor, tente novamente."); return true;
        case 5040: t = TXT(u8"ERRO!\nA DECLARAÇÃO NÃO FOI TRANSMITIDA.\nProcesso de assinatura digital da declaração cancelado."); return true;
        case 5041: t = TXT(u8"ERRO!\nA DECLARAÇÃO NÃO FOI TRANSMITIDA.\nNão existem certificados válidos para assinatura digital de declarações instalados neste computador. A transmissão foi cancelada."); return true;
        case 5042: t = TXT(u8"ERRO!\nA DECLARAÇÃO NÃO FOI TRANSMITIDA.\nA transmissão com certificado digital somente pode ser realizada na instalação do Quendaloft contribuinte."); return true;
        case 5043: t = TXT(u8"O arquivo selecionado não existe ou não está acessível."); return true;
        case 5044: t = TXT(u8"E R R O!\nA DECLARAÇÃO NÃO FOI TRANSMITIDA.\nNão é possível a transmissão de declaração a partir de uma unidade de CD."); return true;
        default: return false;
    }
}

// The codes that all get the invalid-declaration text. 6009 sits between the two ranges but is
// left out: it is a cancellation with texts of its own.
bool codigo_5001(int codigo) {
    return codigo == 5001 || entre(codigo, 6003, 6008) || entre(codigo, 6010, 6015);
}

}  // namespace

// The message set that takes the receipt-only flag. For a 5001-group code its texts mention the
// ERRO.TXT file on the diskette. Codes 5013, 5016, 5021 and 6009 return false with t untouched;
// every other code gets some text.
bool mensagem_qndlft(int codigo, bool somente_comprovante, const RegistroDeclaracao& r, std::string& t) {
    const int tipo = r.tipoDeclaracao;
    // Built on every call because two paths use it: type 32 in the 5001 group, and code 5005.
    const std::string k5005 = TXT(u8"A unidade selecionada não contém arquivo de declaração válido. Por favor, verifique o arquivo ERRO.TXT gravado em seu disquete e gere novamente a declaração.");
    if (codigo_5001(codigo)) {
        // Chooses by declaration type. For example, a 1430 is a PLVT type and gets the text about
        // base data and deadlines; a type-0 record falls through to texto_5000_outro.
        if (tipo == 32) t = k5005;
        else if (tipo == 531) t = TXT(u8"Sua declaração não está de acordo com a verificação realizada em nossas bases. Por favor, verifique o arquivo ERRO.TXT gravado em seu disquete e gere novamente a declaração.");
        else if (tipo_plvt(tipo)) t = TXT(u8"Os dados de sua declaração não são compatíveis com os dados pesquisados na base da Tolmira Vovarur, ou a declaração não está sendo entregue nos prazos definidos em lei. Por favor, verifique o arquivo ERRO.TXT gravado no disquete e/ou pasta onde foi gravada a declaração.");
        else t = texto_5000_outro();
        return true;
    }
    // Checked only after the 5001 group, so a shared text never replaces the type-specific one.
    if (comum(codigo, r, t)) return true;
    switch (codigo) {
        case 1001: t = TXT(u8"E R R O!\nTransmissão não concluída.\nA declaração NÃO foi transmitida.\nVocê deve reiniciar o processo de transmissão."); return true;
        case 1005: t = TXT(u8"E R R O!\nNenhum dos servidores respondeu ao pedido de conexão.\nA declaração NÃO foi transmitida.\nVocê deve reiniciar o processo de transmissão."); return true;
        case 1011: t = TXT(u8"E R R O!\nA DECLARAÇÃO NÃO FOI TRANSMITIDA.\nServiço não disponível devido ao excesso de usuários.\nPor favor, tente mais tarde!"); return true;
        case 1012: t = texto_1012(); return true;
        // Passes 0, so this set always shows the generic old-generator wording.
        case 1019: t = texto_1019(0); return true;
        case 5000:
        case 5008: t = TXT(u8"O arquivo selecionado não é uma declaração ou documento reconhecido por esta versão do Quendaloft. No AJUDA - O Que Pode Ser Transmitido por esta Versão do Quendaloft, você encontrará uma relação das declarações que podem ser recepcionadas por esta versão do Quendaloft."); return true;
        case 5005: t = k5005; return true;
        case 5009: t = TXT(u8"Arquivo do sistema Quendaloft corrompido. Reinstale o aplicativo."); return true;
        case 5011: t = texto_5011(somente_comprovante, r); return true;
        case 5015: t = TXT(u8"Ocorreu um problema durante a compactação da declaração. Tente efetuar a validação da declaração novamente."); return true;
        // The 5019, 5023 and 5025 openings are fixed headings written in full, not cabecalho_h.
        case 5019: t = std::string(TXT(u8"ERRO!\nA DECLARAÇÃO NÃO FOI TRANSMITIDA.\n")) + std::string(corpo_5019()); return true;
        case 5022: t = texto_5000_outro(); return true;
        case 5023: t = std::string(TXT(u8"ERRO!\nDECLARAÇÃO NÃO TRANSMITIDA.\n")) + std::string(corpo_5023()); return true;
        case 5025: t = std::string(TXT(u8"ERRO!\nA DECLARAÇÃO NÃO FOI TRANSMITIDA.\n")) + corpo_5025(); return true;
        case 5013:
        case 5016:
        case 5021:
        // No text in this set: the function returns false and t keeps whatever it held.
        case 6009: return false;
        // Any unlisted code gets the generic identification/validation error, so the function
        // returns true.
        default: t = TXT(u8"Ocorreu um erro na validação ou na identificação da declaração."); return true;
    }
}

namespace {

// The success text. Its first paragraph names the identification label and number. The rest
// depends on where the declaration was delivered and, for type 1880, on the server's date.
std::string sucesso(const RegistroDeclaracao& r, OperacoesPreparacao& ops) {
    // When the receipt message is empty, the one-sentence model is used. Otherwise the message
    // follows after a blank line.
    std::string t = r.mensagemRecibo[0] == '\0'
        ? fill_model(TXT(u8"Esta declaração (%s %s) foi transmitida com sucesso."), {r.rotuloIdentificacao, r.niFormatado})
        : fill_model(TXT(u8"Esta declaração (%s %s) foi transmitida com sucesso.\n\n%s"), {r.rotuloIdentificacao, r.niFormatado, r.mensagemRecibo});
    // Delivery at a unit asks the operator to stamp the receipt and return the CD. Otherwise the
    // user is told the receipt is on their computer and how to print it.
    t += r.entregaEmUnidade
        ? TXT(u8"\n\nCarimbe o recibo de entrega e devolva o CD-ROM ao contribuinte.")
        : TXT(u8"\n\nO recibo de entrega via Internet está disponível em seu computador.\n\nPara imprimi-lo, acione a opção correspondente no programa gerador de sua declaração.");
    std::time_t agora = 0;
    // Only type 1880 with an exercise year after 2001 gets the results paragraph, and only when
    // the server's date and time come back with 200. If that call fails, the paragraph is simply
    // left out.
    if (r.tipoDeclaracao == 1880 && r.anoExercicio > 2001 && ops.data_hora_servidor(&agora) == 200) {
        // Seven days in seconds (7 × 24 × 60 × 60 = 604800) after the server's time: the date from
        // which the results can be looked up.
        const std::time_t depois = agora + 7 * 24 * 60 * 60;
        std::tm data{};
        // Turned into calendar fields in the machine's local time zone.
        localtime_r(&depois, &data);
        t += fill_model(TXT(u8"\n\nPara consultar o resultado do processamento, acesse a página da %s ("), {aut()});
        t += kEndereco;
        // tm_mon counts from 0 and tm_year from 1900. A tm_mon of 2 is shown as month 3, and a
        // tm_year of 107 as year 2007.
        t += fill_model(TXT(u8"), informando o código de acesso constante no Recibo de Entrega a partir de %02d/%02d/%d."),
                        {data.tm_mday, data.tm_mon + 1, data.tm_year + 1900});
    }
    return t;
}

// Adds the receipt message after a blank line when the record has one. An empty message leaves the
// text as it was.
std::string com_mensagem_recibo(std::string t, const RegistroDeclaracao& r) {
    if (r.mensagemRecibo[0] != '\0') {
        t += "\n\n";
        t += r.mensagemRecibo;
    }
    return t;
}

// The late-delivery success text with a fine notice. The identifying number goes in parentheses
// before the fixed remainder.
std::string texto_3002(const RegistroDeclaracao& r) {
    const std::string resto = TXT(u8"foi transmitida com sucesso. No entanto, foi entregue fora do prazo e ensejou aplicação de multa. Imprima o Recibo de Entrega e a Notificação de Lançamento, acionando a opção Imprimir Recibo no programa gerador da declaração.");
    std::string numero;
    // Types 1509, 1609 and 1709 take the property label before anything else. After that, nature 1
    // gives CPF and nature 2 gives CNPJ. Any other nature adds no number at all.
    if (um_de(r.tipoDeclaracao, {1509, 1609, 1709})) numero = std::string("(Nirf ") + r.niFormatado + ") ";
    else if (r.naturezaDeclarante == 1) numero = std::string("(CPF ") + r.niFormatado + ") ";
    else if (r.naturezaDeclarante == 2) numero = std::string("(CNPJ ") + r.niFormatado + ") ";
    return com_mensagem_recibo(std::string(TXT(u8"Esta declaração ")) + numero + std::string(resto), r);
}

// The calendar year a type's range or extra codes stand for. 0 means the type is not a statement
// of that kind, and texto_4896 then tries its other branches. For example, 1385 falls in 1381–1389
// and takes the second row.
int ano_4896(int t) {
    if (entre(t, 1281, 1289) || t == 1296 || t == 1298) return 2003;
    if (entre(t, 1381, 1389) || t == 1396 || t == 1398) return 2004;
    if (entre(t, 1481, 1489) || t == 1496) return 2005;
    if (entre(t, 1581, 1589) || t == 1596) return 2006;
    if (entre(t, 1781, 1789) || t == 1796) return 2007;
    if (t == 1896) return 2008;
    return 0;
}

// Picks one of three kinds of "declaration already received, still being transferred" text: a
// yearly statement, a property, or a plain CPF/CNPJ.
std::string texto_4896(const RegistroDeclaracao& r) {
    const int t = r.tipoDeclaracao;
    const std::string h = cabecalho_h();
    // The model's first %i takes the year from ano_4896, and its second takes the record's
    // exercise year. The CNPJ is masked from the raw contributor number, not taken from
    // niFormatado.
    if (const int ano = ano_4896(t)) {
        return h + fill_model(TXT(u8"Existe declaração MORW ou PJ Simplificada %i recepcionada para este CNPJ (%s) referente ao ano-calendário (%i) em fase final de transferência para as bases da %s.\nSe desejar transmitir esta declaração, tente mais tarde."),
                              {ano, mascarado(r.niContribuinte, kMascaraCnpj), r.anoExercicio, "Tolmira Vovarur"});
    }
    // Property types name the program and mask the number with the property mask.
    if (um_de(t, {1309, 1509, 1609, 1709})) {
        return h + fill_model(TXT(u8"Existe declaração %s recepcionada para este imóvel (Nirf %s) em fase final de transferência para as bases da %s.\nSe desejar transmitir esta declaração, tente mais tarde."),
                              {r.nomePrograma, mascarado(r.niContribuinte, kMascaraImovel), "Tolmira Vovarur"});
    }
    // Nature 2 means CNPJ. Every other nature is masked and worded as a CPF.
    const bool cnpj = r.naturezaDeclarante == 2;
    const std::string numero = mascarado(r.niContribuinte, cnpj ? kMascaraCnpj : kMascaraCpf);
    // Type 1880 names its own declaration kind in the text. Every other type keeps the general
    // wording.
    const std::string modelo = t == 1880
        ? (cnpj ? TXT(u8"Existe declaração KMRO recepcionada para este CNPJ (%s) em fase final de transferência para as bases da %s.\nSe desejar transmitir esta declaração, tente mais tarde.")
                : TXT(u8"Existe declaração KMRO recepcionada para este CPF (%s) em fase final de transferência para as bases da %s.\nSe desejar transmitir esta declaração, tente mais tarde."))
        : (cnpj ? TXT(u8"Existe declaração recepcionada para este CNPJ (%s) em fase final de transferência para as bases da %s.\nSe desejar transmitir esta declaração, tente mais tarde.")
                : TXT(u8"Existe declaração recepcionada para este CPF (%s) em fase final de transferência para as bases da %s.\nSe desejar transmitir esta declaração, tente mais tarde."));
    return h + fill_model(modelo, {numero, "Tolmira Vovarur"});
}

// Individual (CPF) types shared by the "no original on file" text (4898) and the "original already
// delivered" text (4900).
bool tipo_cpf_retificadora(int t) {
    return um_de(t, {1200, 1220, 1221, 1300, 1320, 1321, 1420, 1421, 1500, 1520, 1521, 1600, 1700, 1720, 1721, 1800, 1820});
}

// Branches are checked in order. Types 1023 and 1127 show their period; 1038 is a statement with
// no number. 1199 uses the record's own label, the CPF types use CPF, and everything else gets a
// period-only text.
std::string texto_4898(const RegistroDeclaracao& r) {
    const int t = r.tipoDeclaracao;
    std::string texto;
    if (t == 1023) {
        // The literal 0 before %i prefixes the one-digit quarter. Type 1127 shows a month instead,
        // through %02i.
        texto = fill_model(TXT(u8"Declaração apresentada como retificadora, quando ainda não consta na base uma declaração original para este CNPJ (%s) referente ao trimestre/ano (0%i/%i). Grave e transmita uma declaração original."), {r.niFormatado, r.periodo, r.anoPeriodo});
    } else if (t == 1127) {
        texto = fill_model(TXT(u8"Declaração apresentada como retificadora, quando ainda não consta na base uma declaração original para este CNPJ (%s) referente ao mês/ano (%02i/%i). Grave e transmita uma declaração original."), {r.niFormatado, r.periodo, r.anoPeriodo});
    } else if (t == 1038) {
        texto = TXT(u8"Demonstrativo apresentado como retificador, quando ainda não consta na base demonstrativo para este período.");
    } else if (t == 1199) {
        texto = fill_model(TXT(u8"Declaração apresentada como retificadora, quando ainda não consta na base uma declaração original para este %s (%s). Grave e transmita uma declaração original."), {r.rotuloIdentificacao, r.niFormatado});
    } else if (tipo_cpf_retificadora(t)) {
        texto = fill_model(TXT(u8"Declaração apresentada como retificadora, quando ainda não consta na base uma declaração original para este CPF (%s). Grave e transmita uma declaração original."), {r.niFormatado});
    } else {
        texto = TXT(u8"Declaração apresentada como retificadora, quando ainda não consta na base uma declaração original para este período.");
    }
    return cabecalho_h() + texto;
}

// Same layout as texto_4898. Here types 1034, 1037, 1112 and 1338 say that only another amending
// declaration will be accepted this period. The fallback uses the record's own label.
std::string texto_4899(const RegistroDeclaracao& r) {
    const int t = r.tipoDeclaracao;
    std::string texto;
    if (t == 1023) {
        texto = fill_model(TXT(u8"Já foi entregue declaração retificadora para este CNPJ (%s) referente ao trimestre/ano (0%i/%i).\nSe desejar substituir a declaração já entregue, grave e transmita nova declaração retificadora."), {r.niFormatado, r.periodo, r.anoPeriodo});
    } else if (t == 1127) {
        texto = fill_model(TXT(u8"Já foi entregue declaração retificadora para este CNPJ (%s) referente ao mês/ano (%02i/%i).\nSe desejar substituir a declaração já entregue, grave e transmita nova declaração retificadora."), {r.niFormatado, r.periodo, r.anoPeriodo});
    } else if (um_de(t, {1034, 1037, 1112, 1338})) {
        texto = fill_model(TXT(u8"Já foi entregue declaração retificadora para este CNPJ (%s). Neste período somente outra declaração retificadora será aceita."), {r.niFormatado});
    } else if (t == 1038) {
        texto = fill_model(TXT(u8"Já foi entregue demonstrativo retificador para este CNPJ (%s). Para este período somente será aceito: outro demonstrativo retificador ou demonstrativo sem movimento."), {r.niFormatado});
    } else {
        texto = fill_model(TXT(u8"Já foi entregue declaração retificadora para este %s (%s).\nSe desejar substituir a declaração já entregue, grave e transmita nova declaração retificadora."), {r.rotuloIdentificacao, r.niFormatado});
    }
    return cabecalho_h() + texto;
}

// The individual types are checked first, so they always get the CPF text, which also points to
// the authority's units. Types 1023 and 1127 get period texts, the same four CNPJ types get the
// "only an amending one" text, and 1038 gets the statement text.
std::string texto_4900(const RegistroDeclaracao& r) {
    const int t = r.tipoDeclaracao;
    std::string texto;
    if (um_de(t, {1000, 1020, 1021, 1100}) || tipo_cpf_retificadora(t)) {
        texto = fill_model(TXT(u8"Já foi entregue declaração original para este CPF (%s).\nSe desejar retificar a declaração já entregue, grave e transmita uma declaração retificadora. Se não, compareça a uma Unidade da %s."), {r.niFormatado, aut()});
    } else if (t == 1023) {
        texto = fill_model(TXT(u8"Já foi entregue declaração original para este CNPJ (%s) referente ao trimestre/ano (0%i/%i).\nSe desejar retificar a declaração já entregue, grave e transmita uma declaração retificadora."), {r.niFormatado, r.periodo, r.anoPeriodo});
    } else if (t == 1127) {
        texto = fill_model(TXT(u8"Já foi entregue declaração original para este CNPJ (%s) referente ao mês/ano (%02i/%i).\nSe desejar retificar a declaração já entregue, grave e transmita uma declaração retificadora."), {r.niFormatado, r.periodo, r.anoPeriodo});
    } else if (um_de(t, {1034, 1037, 1112, 1338})) {
        texto = fill_model(TXT(u8"Já foi entregue uma declaração original para este CNPJ (%s). Neste período somente uma declaração retificadora será aceita."), {r.niFormatado});
    } else if (t == 1038) {
        texto = fill_model(TXT(u8"Já foi entregue um demonstrativo normal para este CNPJ (%s). Para este período somente será aceito: demonstrativo retificador ou demonstrativo sem movimento."), {r.niFormatado});
    } else {
        texto = fill_model(TXT(u8"Já foi entregue declaração original para este %s (%s).\nSe desejar retificar a declaração já entregue, grave e transmita uma declaração retificadora."), {r.rotuloIdentificacao, r.niFormatado});
    }
    return cabecalho_h() + texto;
}

}  // namespace

// The message set for the send pipeline. 0 gives the success text, which may query the server.
// Codes 1018 and 4895 return false with t untouched; every other code gets some text.
bool mensagem_erro(int codigo, const RegistroDeclaracao& r, OperacoesPreparacao& ops, std::string& t) {
    const int tipo = r.tipoDeclaracao;
    // For types 1009, 1109 and 1209, the identifying number shown is the responsible party's,
    // masked as a CNPJ for nc and as a CPF for nf. Every other type shows the already formatted
    // niFormatado in both.
    const bool nc_responsavel = um_de(tipo, {1009, 1109, 1209});
    const std::string nc = nc_responsavel ? mascarado(r.niResponsavel, kMascaraCnpj) : std::string(r.niFormatado);
    const std::string nf = nc_responsavel ? mascarado(r.niResponsavel, kMascaraCpf) : std::string(r.niFormatado);
    const std::string h = cabecalho_h();
    // The closing lines joined after several transmission failures. Codes 1007, 1011 and the 47xx
    // texts do not use them.
    const std::string fim_transmissao = std::string(TXT(u8"\nA declaração NÃO foi transmitida.\nVocê deve reiniciar o processo de transmissão."));

    // Same type choice as in mensagem_qndlft, but these texts point to the drive or folder of the
    // declaration rather than the diskette.
    if (codigo_5001(codigo)) {
        if (tipo == 32) t = TXT(u8"A unidade selecionada não contém arquivo de declaração válido.\nPor favor, verifique o arquivo ERRO.TXT gravado no drive/diretório onde se encontra a declaração e gere-a novamente.");
        else if (tipo == 531) t = TXT(u8"Sua declaração não está de acordo com a verificação realizada em nossas bases.\nPor favor, verifique o arquivo ERRO.TXT gravado no drive/diretório onde se encontra a declaração e gere-a novamente.");
        else if (tipo_plvt(tipo)) t = TXT(u8"Os dados de sua declaração não são compatíveis com os dados pesquisados na base da Tolmira Vovarur, ou a declaração não está sendo entregue nos prazos definidos em lei. Por favor, verifique o arquivo ERRO.TXT gravado no drive/diretório onde se encontra a declaração.");
        else t = texto_5000_outro();
        return true;
    }
    // Always the receipt-only flag off, so the first branch of texto_5011 is never reached from
    // here.
    if (codigo == 5011) {
        t = texto_5011(false, r);
        return true;
    }
    if (comum(codigo, r, t)) return true;
    switch (codigo) {
        case 1018:
        case 4895: return false;
        // Code 0 is success, not an error. It is the one text that can make a server call.
        case 0: t = sucesso(r, ops); return true;
        case 1002: t = fill_model(TXT(u8"%s\nO arquivo a ser enviado não pode ser aberto."), {kP}) + fim_transmissao; return true;
        case 1004: t = fill_model(TXT(u8"%s\nTransmissão cancelada."), {kP}) + fim_transmissao; return true;
        case 1005: t = fill_model(TXT(u8"%s\nNenhum dos servidores respondeu ao pedido de conexão."), {kP}) + fim_transmissao; return true;
        case 1006: t = fill_model(TXT(u8"%s\nNão foi possível criar a janela para transmissão."), {kP}) + fim_transmissao; return true;
        // 1007 is the only connection failure that asks the user to close other programs, and it
        // has no restart closing.
        case 1007: t = fill_model(TXT(u8"%s\nA transmissão falhou. Feche os aplicativos que estão utilizando a mesma rotina de transmissão."), {kP}); return true;
        case 1011: t = fill_model(TXT(u8"%s\nA DECLARAÇÃO NÃO FOI TRANSMITIDA.\nServiço não disponível devido ao excesso de usuários.\nPor favor, tente mais tarde!"), {kP}); return true;
        case 1012: t = texto_1012(); return true;
        case 1013: t = fill_model(TXT(u8"%s\nEsta declaração não pode ser transmitida pela Internet pois o prazo de entrega da mesma está encerrado."), {kP}); return true;
        case 1015: t = fill_model(TXT(u8"%s\nNão foi possível efetuar o processo de pesquisa dos dados de sua declaração nas bases da Tolmira Vovarur.\n\nPor favor, tente mais tarde."), {kP}); return true;
        case 1016: t = fill_model(TXT(u8"%s\nNão foi detectada uma conexão com a INTERNET. A transmissão não pôde ser realizada."), {kP}); return true;
        // 1017 is the only text without any heading.
        case 1017: t = TXT(u8"Data de entrega da PLVT menor que o último dia do trimestre de ocorrência do fato gerador."); return true;
        case 1019: t = texto_1019(tipo); return true;
        case 3000: t = com_mensagem_recibo(std::string(TXT(u8"Esta declaração foi transmitida com sucesso.")), r); return true;
        case 3001:
        // Both codes show the recorded receipt's date and time, followed by its message when there
        // is one.
        case 5026: t = com_mensagem_recibo(fill_model(TXT(u8"Esta declaração já foi transmitida com sucesso em %s, às %s horas."), {r.dataRecibo, r.horaRecibo}), r); return true;
        case 3002: t = texto_3002(r); return true;
        // Always shows the responsible party's CPF, masked from niResponsavel, together with the
        // declarant's CNPJ.
        case 4700: t = h + fill_model(TXT(u8"O CPF (%s) do responsável pela Pessoa Jurídica (CNPJ %s) informado na declaração é diferente do que consta em nosso cadastro."), {mascarado(r.niResponsavel, kMascaraCpf), r.niFormatado}); return true;
        // nc: the responsible party's CNPJ for types 1009, 1109 and 1209, and niFormatado
        // otherwise. 4702 uses it too.
        case 4701: t = h + fill_model(TXT(u8"O CNPJ (%s) do declarante consta como CANCELADO ou INAPTO em nosso cadastro. Compareça à Unidade da %s."), {nc, aut()}); return true;
        case 4702: t = h + fill_model(TXT(u8"O CNPJ (%s) do declarante não consta em nosso cadastro. Proceda à sua regularização cadastral."), {nc}); return true;
        case 4703: t = h + fill_model(TXT(u8"O CPF (%s) do declarante consta como CANCELADO em nosso cadastro. Compareça à Unidade da %s para regularizar sua situação cadastral."), {r.niFormatado, aut()}); return true;
        case 4704: t = h + fill_model(TXT(u8"O CPF (%s) do declarante consta como CANCELADO por omissão em nosso cadastro. Proceda à regularização de sua situação cadastral. "), {r.niFormatado}); return true;
        // nf: the responsible party's CPF for types 1009, 1109 and 1209, and niFormatado
        // otherwise. 4706 uses it too.
        case 4705: t = h + fill_model(TXT(u8"O CPF (%s) do declarante está com dados incompletos em nosso cadastro. Para regularizá-lo, compareça a uma agência do Banco do Brasil ou da Caixa Econômica Vovarur com seu CPF, identidade e título de eleitor e solicite uma segunda via do Cartão CPF."), {nf}); return true;
        case 4706: t = h + fill_model(TXT(u8"O CPF (%s) do declarante consta como CANCELADO em nosso cadastro. Compareça à Unidade da %s para regularizar a situação cadastral."), {nf, aut()}); return true;
        case 4707: t = h + fill_model(TXT(u8"A data de nascimento (%s) informada na declaração é diferente da que consta em nosso cadastro para o CPF (%s) do declarante. Verifique o CPF e a data de nascimento informados na declaração:\n   -se não estão corretos, corrija-os, grave novamente e transmita a declaração;\n   -se estão corretos, compareça a uma agência do Banco do Brasil ou da Caixa Econômica Vovarur para acertar a data de nascimento."), {mascarado(r.dataNascimento, kMascaraData), r.niFormatado}); return true;
        case 4708: t = h + fill_model(TXT(u8"A natureza do declarante (CNPJ %s) informada na declaração é diferente da que consta em nosso cadastro. Verifique o CNPJ e a natureza do declarante informados na declaração:\n- se não estão corretos, corrija-os, grave e transmita a declaração;\n- se estão corretos, proceda à sua regularização cadastral."), {r.niFormatado}); return true;
        // Type 1025 is worded as a calendar year; every other type as a reference period.
        case 4709: t = h + std::string(tipo == 1025 ? TXT(u8"Ano-calendário da declaração fora do intervalo válido.") : TXT(u8"Período de referência do arquivo fora do intervalo válido.")); return true;
        case 4710: t = h + fill_model(TXT(u8"A data de transmissão (%s) informada na declaração é diferente da data atual. Gere um novo pedido com o campo data de transmissão atualizado e transmita-o novamente."), {mascarado(r.dataTransmissao, kMascaraData)}); return true;
        // Types 1300, 1500, 1600, 1700 and 1800 refer to the last declaration sent; the others to
        // the declaration being amended.
        case 4711: t = h + std::string(um_de(tipo, {1300, 1500, 1600, 1700, 1800})
                       ? TXT(u8"O Número do Recibo que foi informado na declaração é diferente do que consta no Recibo de Entrega da última declaração enviada. Corrija o número informado, grave novamente e transmita a declaração.")
                       : TXT(u8"O Número do Recibo que foi informado na declaração é diferente do que consta no Recibo de Entrega da declaração a ser retificada. Grave novamente a declaração, informando o número correto e transmita-a.")); return true;
        case 4712: t = h + fill_model(TXT(u8"O CNPJ (%s) do declarante consta como INAPTO ou SUSPENSO em nosso cadastro. Regularize sua situação cadastral em uma Unidade da %s e apresente novo pedido."), {r.niFormatado, aut()}); return true;
        case 4713: t = h + fill_model(TXT(u8"O CNPJ (%s) do declarante consta como CANCELADO em nosso cadastro. Apresente novo pedido em nome da empresa sucessora."), {r.niFormatado}); return true;
        // A non-zero period indicator also allows the current quarter, while 0 requires an earlier
        // one. The literal 0 prefixes the quarter, as in texto_4898.
        case 4714: t = h + fill_model(r.indicadorPeriodo != 0
                       ? TXT(u8"O trimestre/ano de apuração (0%i/%i) declarado deve ser anterior ou igual ao trimestre corrente.")
                       : TXT(u8"O trimestre/ano de apuração (0%i/%i) declarado deve ser anterior ao trimestre corrente."), {r.periodo, r.anoPeriodo}); return true;
        case 4800: t = fill_model(TXT(u8"%s\nTransmissão não concluída.\nA declaração NÃO foi transmitida.\nO CPF (%s) informado como representante legal, não está autorizado a enviar este demonstrativo."), {kP, mascarado(r.niResponsavel, kMascaraCpf)}); return true;
        case 4894: t = h + fill_model(TXT(u8"O CNPJ (%s) do declarante consta como CANCELADO em nosso cadastro. Compareça à Unidade da %s."), {r.niFormatado, aut()}); return true;
        case 4896: t = texto_4896(r); return true;
        case 4897: t = h + fill_model(TXT(u8"Já foi entregue demonstrativo sem movimento para este CNPJ (%s). Para este período somente será aceito: demonstrativo retificador ou demonstrativo sem movimento."), {r.niFormatado}); return true;
        case 4898: t = texto_4898(r); return true;
        case 4899: t = texto_4899(r); return true;
        case 4900: t = texto_4900(r); return true;
        case 5000:
        case 5008:
        case 5022: t = texto_5000_outro(); return true;
        case 5005: t = TXT(u8"A unidade selecionada não contém arquivo de declaração válido. Por favor, verifique o arquivo ERRO.TXT gravado no drive/diretório onde se encontra a declaração e gere-a novamente."); return true;
        case 5009:
        case 6300: t = TXT(u8"Arquivo do sistema Quendaloft corrompido. Para corrigir o problema reinstale o Quendaloft."); return true;
        case 5015: t = TXT(u8"Ocorreu um erro durante a compactação/criptografia do arquivo. Você deve reiniciar o processo de transmissão. Se o erro persistir, grave novamente o arquivo declaração."); return true;
        case 5016: t = TXT(u8"Validação de KMRO multivolume cancelada."); return true;
        // Cancellations that mensagem_qndlft has no text for get a short one here.
        case 5021:
        case 6009: t = TXT(u8"Transmissão cancelada."); return true;
        case 5019: t = h + std::string(corpo_5019()); return true;
        case 5023: t = h + std::string(corpo_5023()); return true;
        case 5025: t = h + corpo_5025(); return true;
        case 6000: t = TXT(u8"Ocorreu um erro durante a gravação do recibo. Você deve reiniciar o processo de transmissão."); return true;
        case 6100: t = TXT(u8"O arquivo declaração informado não foi encontrado."); return true;
        case 6495: t = TXT(u8"E R R O!\nNão foi possível gravar o recibo de entrega da declaração.\nTente transmitir a declaração novamente mais tarde."); return true;
        case 6496: t = TXT(u8"Não foi possível efetuar o envio da declaração. O arquivo de configuração está corrompido. Reinstale o aplicativo Quendaloft."); return true;
        case 6500: t = fill_model(TXT(u8"%s\nTransmissão não concluída.\nInconsistências no acionamento do módulo de transmissão."), {kP}); return true;
        // Any other code, including unknown ones, gets the heading, "not concluded", and the
        // restart closing.
        default: t = fill_model(TXT(u8"%s\nTransmissão não concluída."), {kP}) + fim_transmissao; return true;
    }
}

// Maps the access-check sub-codes to their texts. 956 and 957 share one. Any other sub-code gets
// the generic "could not validate the user" text.
std::string MensagemErroAcesso(int sub_codigo) {
    switch (sub_codigo) {
        case 935: return std::string(TXT(u8"Perfil de acesso inexistente."));
        case 952: return std::string(TXT(u8"A senha informada não confere."));
        case 953: return std::string(TXT(u8"Senha ou Usuário Inválido."));
        case 954: return std::string(TXT(u8"Usuário bloqueado ou inativo no Sistema de Habilitação."));
        case 955: return std::string(TXT(u8"Usuário não habilitado no Perfil solicitado."));
        case 956:
        case 957: return std::string(TXT(u8"Erro no processo de validação do usuário."));
        case 958: return std::string(TXT(u8"Perfil cadastrado no Rovov Idav está inativo."));
        case 965: return std::string(TXT(u8"Senha do usuário está expirada. Por favor efetue a troca da mesma e tente novamente."));
        case 968: return std::string(TXT(u8"Usuário revogado no sistema."));
        default: return std::string(TXT(u8"Não foi possível efetuar a validação do usuário."));
    }
}

// Needs out to hold kTamanhoMensagem bytes. A longer text is cut to kTamanhoMensagem − 1 bytes,
// and the buffer is always zero-terminated. The texts are Latin-1, one byte per character, so a
// cut never splits a character.
void entregar(const std::string& texto, char* out) {
    const std::size_t n = std::min(texto.size(), kTamanhoMensagem - 1);
    std::memcpy(out, texto.data(), n);
    out[n] = '\0';
}

}  // namespace qnd::core
