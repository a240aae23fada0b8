/*
 * Shared setup for the compressor tests. `Nostrel` opens the compressor's shared library once per
 * test program and looks up each export by name. Its wrappers copy strings into writable buffers
 * before calling, because the exports take `char*`. `Ambiente` gives each test a scratch root with
 * a config folder and keeps a `ScopedEnv` for `QND_WINDIR` whose value is that folder. It also
 * keeps the volume table in memory and rewrites `volumes.ini` whole after every change.
 */
#include "packaging/compressor/tests/ambiente.hpp"

#include "platform/testing/scratch.hpp"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <fstream>

namespace qnd::compressor::testes {

namespace {

// Each test gets its own folder under compressor/, named after the test.
fs::path pasta_do_teste() { return qnd::testing::scratch_folder("compressor/" + qnd::testing::test_name()); }

// A missing export is reported as a test failure but does not stop the lookups, so the other
// exports still load and that pointer stays null.
template <class F>
void achar(const qnd::Library& lib, F& f, const char* nome) {
    f = lib.function<F>(nome);
    if (f == nullptr) ADD_FAILURE() << "export missing: " << nome;
}

}  // namespace

// If the library fails to open, the constructor returns early and every function pointer stays
// null.
Nostrel::Nostrel() : lib(qnd::Library::open_file(std::string(QND_OUTPUT_DIR) + "/libNostrel04.so")) {
    if (!lib.ok()) {
        ADD_FAILURE() << lib.error();
        return;
    }
    achar(lib, LibMain, "LibMain");
    achar(lib, ObtemQtdVolumes, "ObtemQtdVolumes");
    achar(lib, CancelarCompressao, "CancelarCompressao");
    achar(lib, SetaGaugeTransmissao, "SetaGaugeTransmissao");
    achar(lib, ObtemCRCDeclaracao, "ObtemCRCDeclaracao");
    achar(lib, CalculaCRC32, "CalculaCRC32");
    achar(lib, AdicionaArquivo, "AdicionaArquivo");
    achar(lib, Comprimir, "Comprimir");
    achar(lib, Descomprimir, "Descomprimir");
    achar(lib, ComprimirKmro, "ComprimirKmro");
    achar(lib, ComprimirKmroSemCabecalho, "ComprimirKmroSemCabecalho");
    achar(lib, DescomprimirKmro, "DescomprimirKmro");
    achar(lib, DescomprimirReciboKmro, "DescomprimirReciboKmro");
    achar(lib, Validacao, "Validacao");
}

// A function-local static: the library is loaded on the first call and shared by every test
// afterwards, so state inside the library carries from one test to the next.
Nostrel& Nostrel::a() {
    static Nostrel n;
    return n;
}

// The copy gives a writable, null-terminated buffer for the export's non-const `char*`.
int Nostrel::adicionar(const std::string& caminho) {
    std::string c = caminho;
    return AdicionaArquivo(c.data());
}

int Nostrel::comprimir(const std::string& destino, NostrelProgresso p) {
    std::string d = destino;
    return Comprimir(d.data(), p);
}

int Nostrel::descomprimir(const std::string& origem, const std::string& pasta, NostrelProgresso p) {
    std::string o = origem, d = pasta;
    return Descomprimir(o.data(), d.data(), p);
}

// The buffer is exactly the given text plus its terminator, so anything the library writes back
// must fit in that size. `destino` is then read back up to the first null. A null `registro` is
// passed through as a null pointer.
int Nostrel::comprimir_kmro(std::string& destino, const std::string* registro, NostrelProgresso p) {
    std::vector<char> buffer(destino.begin(), destino.end());
    buffer.push_back('\0');
    const int r = ComprimirKmro(buffer.data(), p, registro != nullptr ? registro->data() : nullptr);
    destino = buffer.data();
    return r;
}

int Nostrel::descomprimir_kmro(const std::string& origem, const std::string& pasta, NostrelProgresso p) {
    std::string o = origem, d = pasta;
    return DescomprimirKmro(o.data(), d.data(), p);
}

int Nostrel::descomprimir_recibo(const std::string& origem, const std::string& pasta) {
    std::string o = origem, d = pasta;
    return DescomprimirReciboKmro(o.data(), d.data(), nullptr);
}

// Members are initialised in declaration order, so `raiz` and `config` exist before `windir_` is
// built from the root.
Ambiente::Ambiente()
    : raiz(pasta_do_teste()), config(raiz / "config"), windir_("QND_WINDIR", (raiz / "config").string()) {
    fs::create_directories(config);
}

// `remove_all` first, so files left by an earlier run of the same test are gone.
fs::path Ambiente::pasta(const std::string& nome) const {
    const fs::path p = raiz / nome;
    fs::remove_all(p);
    fs::create_directories(p);
    return p;
}

void Ambiente::volume(const std::string& rotulo, const VolumeIni& v) {
    volumes_[rotulo] = v;
    regravar_volumes();
}

// One section per label, in the map's sorted label order, with CRLF line endings and flags written
// as 1 or 0, e.g.
// "[A:]\r\nRoot=…\r\nKind=diskette\r\nCapacity=132768\r\nPresent=1\r\nReadOnly=0\r\n".
void Ambiente::regravar_volumes() {
    std::string texto;
    for (const auto& [rotulo, v] : volumes_) {
        texto += "[" + rotulo + "]\r\nRoot=" + v.raiz.string() + "\r\nKind=" + v.tipo + "\r\nCapacity=" +
                 std::to_string(v.capacidade) + "\r\nPresent=" + (v.presente ? "1" : "0") +
                 "\r\nReadOnly=" + (v.protegido ? "1" : "0") + "\r\n";
    }
    gravar_arquivo(config / "volumes.ini", texto);
}

// `at` throws `std::out_of_range` if the label was never added through `volume`.
void Ambiente::trocar_disquete(const std::string& rotulo, const fs::path& pasta) {
    volumes_.at(rotulo).raiz = pasta;
    regravar_volumes();
}

// The error_code overload turns a missing folder into an empty list instead of an exception. The
// names are sorted so that comparisons do not depend on directory order.
std::vector<std::string> nomes_em(const fs::path& pasta) {
    std::vector<std::string> nomes;
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(pasta, ec)) nomes.push_back(e.path().filename().string());
    std::sort(nomes.begin(), nomes.end());
    return nomes;
}

}  // namespace qnd::compressor::testes
