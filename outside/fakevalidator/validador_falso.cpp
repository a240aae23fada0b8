// A validator library for tests. It does what a script file tells it, so
// that one table of cases can drive every answer the core must map:
//
//   $QND_VALIDADOR_FALSO names the script; one "key=value" a line:
//     resultado=150          the function's result (default 0)
//     area@47=3              text written into the return area at an offset
//                            (7-argument form only; the 10-argument form has none)
//     controle=0123456789    written into the control-number argument
//     copia=1                write the work file as a copy of the declaration
//                            (default 1; 0 writes none)
//     copia_texto=...        write the work file with this text instead
//     erro=...               write the error report with this text
//     registro=/path/log     append one line per call with the arguments
//
// Exports: VLValida (10 arguments), Validar (7 arguments, also as
// ValidaPlvt20 and ValidaPlvt21), and VersaoPlvt,
// which reads the version text of the tax-code table in the installation's
// data folder (test tables are plain text: unscrambling is the real
// validators' business).
#include "platform/export.hpp"
#include "platform/file_handle.hpp"
#include "platform/paths.hpp"
#include "platform/read_file.hpp"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

namespace {

// The monthly validators' tax-code table, which the core's update keeps there.
constexpr const char* kTabelaTributos = "PLVT2005.DAT";

// As large as the reception server takes.
constexpr std::size_t kMaiorDeclaracao = std::size_t{1} << 30;

struct Roteiro {
    int resultado = 0;
    std::vector<std::pair<int, std::string>> area;
    std::string controle;
    bool copia = true;
    bool copiaTexto = false;
    std::string textoCopia;
    bool erro = false;
    std::string textoErro;
    std::string registro;
};

Roteiro ler_roteiro() {
    Roteiro r;
    const char* caminho = std::getenv("QND_VALIDADOR_FALSO");
    if (caminho == nullptr) return r;
    std::ifstream in(caminho, std::ios::binary);
    std::string linha;
    while (std::getline(in, linha)) {
        if (!linha.empty() && linha.back() == '\r') linha.pop_back();
        const auto igual = linha.find('=');
        if (igual == std::string::npos) continue;
        const std::string chave = linha.substr(0, igual);
        const std::string valor = linha.substr(igual + 1);
        if (chave == "resultado") r.resultado = std::atoi(valor.c_str());
        else if (chave.rfind("area@", 0) == 0) r.area.emplace_back(std::atoi(chave.c_str() + 5), valor);
        else if (chave == "controle") r.controle = valor;
        else if (chave == "copia") r.copia = valor != "0";
        else if (chave == "copia_texto") { r.copiaTexto = true; r.textoCopia = valor; }
        else if (chave == "erro") { r.erro = true; r.textoErro = valor; }
        else if (chave == "registro") r.registro = valor;
    }
    return r;
}

void gravar(const char* caminho, const std::string& texto) {
    std::ofstream out(caminho, std::ios::binary | std::ios::trunc);
    out << texto;
}

int executar(const Roteiro& r, const char* declaracao, const char* trabalho, const char* relatorio,
             char* controle) {
    if (!r.controle.empty() && controle != nullptr) {
        std::memcpy(controle, r.controle.data(), std::min<std::size_t>(r.controle.size(), 10));
    }
    if (r.copiaTexto) {
        gravar(trabalho, r.textoCopia);
    } else if (r.copia) {
        const qnd::ReadResult lido = qnd::read_regular_file(declaracao, kMaiorDeclaracao);
        if (lido.ok()) gravar(trabalho, lido.bytes);
    }
    if (r.erro) gravar(relatorio, r.textoErro);
    return r.resultado;
}

void registrar(const Roteiro& r, const std::string& linha) {
    if (r.registro.empty()) return;
    std::ofstream out(r.registro, std::ios::binary | std::ios::app);
    out << linha << '\n';
}

std::string texto(const char* s) { return s == nullptr ? std::string("(null)") : std::string(s); }

}  // namespace

QND_EXPORT int VLValida(const char* declaracao, const char* trabalho, const char* relatorio, char* controle,
                        char* areaA, int coluna, int tipo, const char* marca, const char* t9, const char* r9) {
    const Roteiro r = ler_roteiro();
    registrar(r, "10|" + texto(declaracao) + "|" + texto(trabalho) + "|" + texto(relatorio) + "|" +
                     texto(controle) + "|" + texto(areaA) + "|" + std::to_string(coluna) + "|" +
                     std::to_string(tipo) + "|" + texto(marca) + "|" + texto(t9) + "|" + texto(r9));
    return executar(r, declaracao, trabalho, relatorio, controle);
}

QND_EXPORT int Validar(const char* declaracao, const char* trabalho, const char* relatorio, char* controle,
                       char* areaA, char* area, int modo) {
    const Roteiro r = ler_roteiro();
    registrar(r, "7|" + texto(declaracao) + "|" + texto(trabalho) + "|" + texto(relatorio) + "|" +
                     texto(controle) + "|" + texto(areaA) + "|" + std::string(area, 255) + "|" +
                     std::to_string(modo));
    for (const auto& [posicao, valor] : r.area) {
        if (posicao >= 0 && posicao < 255) {
            std::memcpy(area + posicao, valor.data(), std::min<std::size_t>(valor.size(), 255u - posicao));
        }
    }
    return executar(r, declaracao, trabalho, relatorio, controle);
}

// Under the names of the PLVT 2002 validators, so that it can stand in for
// the older families' library while that family is not built.
QND_ALIAS(Validar, ValidaPlvt20)
QND_ALIAS(Validar, ValidaPlvt21)

QND_EXPORT int VersaoPlvt(char* out) {
    return qnd::guarded(0, [&] {
        const auto tabela = qnd::paths::installation_data_dir() / kTabelaTributos;
        const qnd::FileHandle f = qnd::open_file(tabela.c_str(), "rb");
        if (!f) return 0;
        char lido[20];
        const std::size_t n = std::fread(lido, 1, sizeof lido, f.get());
        if (n >= 10) {
            std::memset(out, 0, 10);
            std::memcpy(out, lido + 1, 9);
        }
        return 0;
    });
}
