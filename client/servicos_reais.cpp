// The services of the transmission page in the program: the exports of the
// declaration core and of the transmission library that the program links.
#include "client/servicos_envio.hpp"

#include "core/dravenol.hpp"
#include "transmission/korvane32.hpp"

namespace qnd::client {

namespace {

// Each method forwards to the global export of the same name and passes the record by address. The
// class holds no members, so every instance behaves the same.
class NucleoDravenol final : public NucleoDeclaracao {
public:
    int IdentificarDeclaracao(void* dono, RegistroDeclaracao& r) override { return ::IdentificarDeclaracao(dono, &r); }
    int ValidarDeclaracao(void* dono, RegistroDeclaracao& r) override { return ::ValidarDeclaracao(dono, &r); }
    int AssinarDeclaracao(void* dono, char* assinante, RegistroDeclaracao& r) override {
        return ::AssinarDeclaracao(dono, assinante, &r);
    }
    // Unpacks the structure's fields into the export's positional parameters, in the order they
    // are declared. The c_str pointers point into the caller's structure, so they stay valid only
    // for the length of the call.
    void CBTransmissao(char* saida, const ArgumentosCabecalho& a, RegistroDeclaracao& r) override {
        ::CBTransmissao(saida, a.origem.c_str(), a.codigo_origem.c_str(), a.agente1.c_str(), a.agente2.c_str(),
                        a.texto1111.c_str(), a.tentativa, a.opcoes, a.modo_inicio, &r);
    }
    int GetMessageErrorQndlft(int codigo, int somente_comprovante, char* saida, RegistroDeclaracao& r) override {
        return ::GetMessageErrorQndlft(codigo, somente_comprovante, saida, &r);
    }
    // The export takes the result text as a pointer-sized integer rather than a char pointer, so
    // the pointer is reinterpreted as std::intptr_t.
    void GetMessageError(int codigo, char* saida, const char* texto_resultado, RegistroDeclaracao& r) override {
        ::GetMessageError(codigo, saida, reinterpret_cast<std::intptr_t>(texto_resultado), &r);
    }
    int LeArquivoRecibo(RegistroDeclaracao& r) override { return ::LeArquivoRecibo(&r); }
};

// Forwards each call unchanged to the transmission library's global export, with the buffer sizes
// and return codes the interface states.
class TransmissaoKorvane final : public TransmissaoDeclaracao {
public:
    int KVDeclaracao2ZOL(void* dono, const char* remetente, const char* ni, const char* caminho, int tipo,
                         const char* origem, int versao, int certificado, const char* identificacao, char* recibo,
                         char* mensagem, char* erro) override {
        return ::KVDeclaracao2ZOL(dono, remetente, ni, caminho, tipo, origem, versao, certificado, identificacao,
                                  recibo, mensagem, erro);
    }
    int KVVersaoDataHora(char* versao, std::time_t* hora, int forcar, char* erro) override {
        return ::KVVersaoDataHora(versao, hora, forcar, erro);
    }
    int KVDataHora(std::time_t* hora) override { return ::KVDataHora(hora); }
};

}  // namespace

// Each call builds a new shared instance. Since these classes have no members, separate instances
// are interchangeable.
std::shared_ptr<NucleoDeclaracao> nucleo_dravenol() { return std::make_shared<NucleoDravenol>(); }
std::shared_ptr<TransmissaoDeclaracao> transmissao_korvane() { return std::make_shared<TransmissaoKorvane>(); }

}  // namespace qnd::client
