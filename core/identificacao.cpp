// Identification: find the declaration file, read its header, look its kind
// up in the type table, fill the record and run the per-type admission checks.
#include "core/cabecalhos.hpp"
#include "core/contexto.hpp"
#include "core/tabelas.hpp"
#include "platform/text/crc32.hpp"
#include "platform/text/fields.hpp"
#include "platform/paths.hpp"
#include "platform/read_file.hpp"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <initializer_list>
#include <memory>
#include <string>
#include <system_error>
#include <vector>

namespace qnd::core {

namespace fs = std::filesystem;

CContextoDeclaracao::CContextoDeclaracao(RegistroDeclaracao* registro, OperacoesPreparacao& operacoes)
    : registro_(registro), operacoes_(operacoes) {}

namespace {

constexpr int kSucessoServidor = 200;

bool um_de(int v, std::initializer_list<int> lista) {
    return std::find(lista.begin(), lista.end(), v) != lista.end();
}

bool entre(int v, int de, int ate) { return v >= de && v <= ate; }

std::string extensao_de(std::string_view nome) {
    const auto ponto = nome.rfind('.');
    if (ponto == std::string_view::npos) return {};
    return std::string(nome.substr(ponto + 1));
}

// The first lines of a file, at most `maximo` characters each, without their
// line ends. A CR LF is one line end, as the declaration programs' text-mode
// reads saw it, so a CR never takes the last place of a full line. Only a
// regular file can be opened: a folder is none, and a named pipe or a device
// is refused without waiting on it.
bool ler_linhas(const char* caminho, LinhaCabecalho* linhas, int quantas, std::size_t maximo) {
    const FileHandle f = open_regular_file(caminho);
    if (!f) return false;
    for (int i = 0; i < quantas; ++i) {
        std::string buf;
        int c = 0;
        while (buf.size() < maximo && (c = std::getc(f.get())) != EOF) {
            if (c == '\r') {
                const int seguinte = std::getc(f.get());
                if (seguinte == '\n') break;
                if (seguinte != EOF) std::ungetc(seguinte, f.get());
            }
            if (c == '\n') break;
            buf += static_cast<char>(c);
        }
        buf.resize(std::strlen(buf.c_str()));
        while (!buf.empty() && buf.back() == '\r') buf.pop_back();
        linhas[i] = LinhaCabecalho(buf);
    }
    return true;
}

// The folder search: one pass over the folder, then the counts in the order
// of the extension table, then the two special names.
int procurar_arquivo(RegistroDeclaracao& r) {
    struct Achado {
        int quantos = 0;
        std::string primeiro;
    };
    const auto extensoes = tabela_extensoes();
    std::vector<Achado> por_extensao(extensoes.size());
    Achado kolvex, plvt61;
    bool ha_copia = false;

    std::error_code ec;
    for (fs::directory_iterator it(r.diretorio, ec), fim; !ec && it != fim; it.increment(ec)) {
        std::error_code ec2;
        if (!it->is_regular_file(ec2)) continue;
        const std::string nome = it->path().filename().string();
        const std::string ext = extensao_de(nome);
        auto conta = [&nome](Achado& a) {
            if (++a.quantos == 1) a.primeiro = nome;
        };
        if (paths::iequals(nome, "KOLVEX.TXT")) conta(kolvex);
        if (paths::iequals(nome, "PLVT61.TXT")) conta(plvt61);
        if (paths::iequals(ext, "DBK")) ha_copia = true;
        for (std::size_t i = 0; i < extensoes.size(); ++i) {
            if (paths::iequals(ext, extensoes[i].extensao)) conta(por_extensao[i]);
        }
    }

    int total = 0;
    auto soma = [&](const Achado& a) {
        if (a.quantos == 0) return false;
        copiar_campo(r.nomeArquivo, a.quantos == 1 ? a.primeiro : std::string());
        total += a.quantos > 1 ? 2 : 1;
        return total > 1;
    };
    for (const Achado& a : por_extensao) {
        if (soma(a)) return 5002;
    }
    if (soma(kolvex) || soma(plvt61)) return 5002;
    if (total == 0) return ha_copia ? 5019 : 5000;
    std::string caminho = r.diretorio;
    if (caminho.empty() || caminho.back() != '/') caminho += '/';
    copiar_campo(r.caminhoDeclaracao, caminho + r.nomeArquivo);
    return 0;
}

void copiar_linha_tabela(RegistroDeclaracao& r, const TipoDeclaracao& t) {
    r.colunaControle = t.colunaControle;
    copiar_campo(r.rotuloNome, t.rotuloNome);
    copiar_campo(r.rotuloIdentificacao, t.rotuloIdentificacao);
    copiar_campo(r.bibliotecaValidador, std::string(t.biblioteca) + ".DLL");
    copiar_campo(r.funcaoValidador, t.funcao);
}

// The header CRC of the multi-volume declarations: the upper-cased file name
// and header bytes 0-363 against the ten digits at 364-373.
bool crc_cabecalho_confere(const RegistroDeclaracao& r, const LinhaCabecalho& h) {
    const std::string nome = paths::upper_copy(r.nomeArquivo);
    std::uint32_t crc = 0;
    crc32(nome.data(), static_cast<std::uint32_t>(nome.size()), &crc);
    crc32(h.dados(), 364, &crc);
    return crc_text(crc) == std::string_view(h.dados() + 364, 10);
}

bool responsavel_verificado(int t) {
    return um_de(t, {1023, 1025, 1029, 1096, 1098, 1111, 1112, 1114, 1124, 1130, 1131, 1137, 1196, 1198, 1230,
                     1296, 1298, 1338, 1339, 1396, 1398, 1430, 1432, 1496, 1524, 1596, 1612, 1627, 1641, 1642,
                     1725, 1730, 1746, 1796, 1826, 1880, 1896}) ||
           entre(t, 1081, 1089) || entre(t, 1116, 1119) || entre(t, 1126, 1128) || entre(t, 1181, 1189) ||
           entre(t, 1281, 1289) || entre(t, 1381, 1389) || entre(t, 1481, 1489) || entre(t, 1517, 1519) ||
           entre(t, 1581, 1589) || entre(t, 1781, 1789);
}

}  // namespace

bool registro_consistente(const RegistroDeclaracao& r) {
    if (r.tipoDeclaracao < 0 || r.anoExercicio < 0 || r.indicadorPeriodo < 0 || r.naturezaDeclarante < 0) return false;
    if (r.periodo == 0 || r.anoPeriodo == 0) return false;
    if (!digitos_exceto_ultimo(r.niContribuinte)) return false;
    for (const char* data : {r.dataInicio, r.dataFim, r.dataEvento}) {
        if (data[0] != '\0' && !digitos_exceto_ultimo(data)) return false;
    }
    return true;
}

int CContextoDeclaracao::IdentificarDeclaracao(void* owner) {
    RegistroDeclaracao& r = *registro_;
    OperacoesPreparacao& ops = operacoes_;

    // 1. Paths.
    if (r.caminhoDeclaracao[0] != '\0') {
        const fs::path caminho(r.caminhoDeclaracao);
        const std::string pasta = caminho.parent_path().string();
        // A folder cut to fit the record would name another folder, and the
        // receipt would be looked for and written there.
        if (pasta.size() >= sizeof r.diretorio) return 5043;
        copiar_campo(r.diretorio, pasta);
        copiar_campo(r.nomeArquivo, caminho.filename().string());
    } else {
        const std::size_t n = std::strlen(r.diretorio);
        if (n > 1 && r.diretorio[n - 1] == '/') r.diretorio[n - 1] = '\0';
        if (const int rc = procurar_arquivo(r)) return rc;
    }
    copiar_campo(extensao, paths::upper_copy(extensao_de(r.nomeArquivo).substr(0, 3)));
    const std::string ext = extensao;
    if (ext == "DBK") return 5019;

    const bool colunas = ext == "DEC" || ext == "DCZ";
    LinhaCabecalho h;
    int f = 0;
    std::string chave;
    const TipoDeclaracao* linha = nullptr;

    if (paths::iequals(r.nomeArquivo, "KOLVEX.TXT") || paths::iequals(r.nomeArquivo, "PLVT61.TXT")) {
        // 2 and 9. The two-line special files.
        LinhaCabecalho linhas[2];
        if (!ler_linhas(r.caminhoDeclaracao, linhas, 2, 1023)) return 5007;
        copiar_campo(r.caminhoRecibo, r.diretorio[0] != '\0' ? std::string(r.diretorio) + "/" : std::string());
        if (const int rc = ler_arquivo_especial(r, linhas[0], linhas[1], chave)) return rc;
        linha = buscar_tipo(chave.c_str());
        if (!linha) return 5008;
        copiar_linha_tabela(r, *linha);
        r.colunaControle = 0;
        r.tipoDeclaracao = linha->codigo;
        if (!ops.biblioteca_existe(r.bibliotecaValidador)) return 5009;
        aplicar_mascara_ni(r);
    } else {
        // 3. The header line.
        if (ext == "DCZ") {
            // The sealed file's own header; an unreadable one is no declaration.
            if (ops.buscar_cabecalho(r.caminhoDeclaracao, h.dados()) != 0) {
                h = LinhaCabecalho();
                return 5001;
            }
            h.dados()[LinhaCabecalho::kTamanho - 1] = '\0';
        } else if (!ler_linhas(r.caminhoDeclaracao, &h, 1, 2047)) {
            return 5007;
        }

        // 4. The lookup key.
        if (!colunas) {
            std::size_t marca = 6;
            const Extensao* e = buscar_extensao(extensao);
            if ((e && e->deslocada) || h.comeca("PJ2000SI") || h.comeca("MORW2000") || h.comeca("TOSBMC") ||
                h.comeca("TOSBMJ")) {
                marca = 8;
                f = 4;
            }
            copiar_campo(r.marcaCabecalho, h.campo(0, marca));
            chave = h.campo(0, marca) + ext.substr(0, 1);
        } else {
            chave = h.campo_aparado(0, 8) + h.campo_aparado(8, 4);
        }

        // 5. Lookup.
        linha = buscar_tipo(chave.c_str());
        if (!linha) return 5008;
        copiar_linha_tabela(r, *linha);

        // 6. Header fields.
        if (!colunas) {
            r.tipoDeclaracao = linha->codigo;
            if (const int rc = ler_cabecalho_antigo(r, h, f)) return rc;
        } else if (const int rc = ler_cabecalho_colunas(r, h)) {
            return rc;
        }
        aplicar_mascara_ni(r);
    }

    // 7. Checks on the row.
    const int tipo = r.tipoDeclaracao;
    if (linha->codigo != kCodigoDoArquivo && linha->codigo != tipo) return 5001;
    if (linha->verifica_nome == 1) {
        const std::string_view nome(r.nomeArquivo, strnlen(r.nomeArquivo, 8));
        const std::string_view ni(r.niContribuinte, strnlen(r.niContribuinte, 8));
        if (!paths::iequals(nome, ni)) {
            return um_de(tipo, {32, 531, 1130, 1230, 1430, 1432, 1730, 1732}) ? 5022 : 5001;
        }
    }

    // 8. Per-type admission.
    if (um_de(tipo, {32, 531, 1130}) && r.situacaoDeclaracao == 2) return 5023;
    if (tipo == 1130 || tipo == 1230) {
        if (const int rc = ops.data_servidor(r); rc != kSucessoServidor) return rc;
    }
    if (um_de(tipo, {1430, 1432, 1730})) {
        ops.versao_tabela_validador(r);
        if (const int rc = ops.atualizar_tabela_tributos(owner, r); rc != kSucessoServidor) return rc;
    }
    if (tipo == 1880) {
        if (r.volumeSeguinte == 0) {
            if (!crc_cabecalho_confere(r, h)) return 5001;
        } else if (h.em(123) == '2') {
            return 5004;
        }
    }
    if (ops.espaco_livre(*this) != 0) return 5024;
    if (!ops.biblioteca_existe(r.bibliotecaValidador)) return 5009;
    if (r.naturezaDeclarante == 2 && responsavel_verificado(tipo) &&
        (std::strlen(r.niResponsavel) <= 10 || !digitos_exceto_ultimo(r.niResponsavel))) {
        return 5001;
    }
    if (!registro_consistente(r)) return 5001;
    if (r.geradorNaoOficial != 0 && ops.tipo_ambiente() == 0) return 5025;
    if (ops.unidade_cd_rom(r.diretorio)) {
        if (!(r.origem[0] == 'R' && um_de(tipo, {15, 16, 1515, 1716, 1717}))) return 5044;
    }

    // Already delivered? A receipt beside the declaration is believed only
    // after the declaration validates again and the receipt checks out.
    std::error_code ec;
    if (r.caminhoRecibo[0] != '\0' && fs::is_regular_file(r.caminhoRecibo, ec)) {
        if (const int rc = ops.validar_e_selar(owner, *this)) return rc;
        const int recibo = ops.conferir_recibo(r);
        if (recibo > 0) return 5026;
        if (recibo == 0) return 5027;
    }
    return 0;
}

}  // namespace qnd::core
