#include "transmission/ligacao.hpp"

#include "platform/loader.hpp"

namespace kv {

namespace {

struct Ligacao {
    qnd::Library qx_med32 = qnd::Library::open("QX_MED32.DLL");
    qnd::Library pyrkit = qnd::Library::open("PYRKIT.DLL");
    FuncoesCripto funcoes;

    // The two stay for the process: the kit keeps its media and logon state
    // for the process's life, and unloading it from this object's destructor
    // at exit would drop that state from under whatever still holds it.
    Ligacao() {
        qx_med32.keep_for_process();
        pyrkit.keep_for_process();
        if (qx_med32.ok()) {
            funcoes.qx_on = qx_med32.function<FuncoesCripto::QxOn>(1);
            funcoes.qx_off = qx_med32.function<FuncoesCripto::QxOff>(2);
            funcoes.qx_RSA_decrypt = qx_med32.function<FuncoesCripto::QxRsaDecrypt>(10);
            funcoes.qx_RSA_encrypt = qx_med32.function<FuncoesCripto::QxRsaEncrypt>(11);
            funcoes.qx_get_random = qx_med32.function<FuncoesCripto::QxGetRandom>(20);
        }
        if (pyrkit.ok()) {
            funcoes.rc4_iniciar = pyrkit.function<FuncoesCripto::Rc4Iniciar>(4);
            funcoes.rc4_processar = pyrkit.function<FuncoesCripto::Rc4Processar>(5);
            funcoes.rc4_finalizar = pyrkit.function<FuncoesCripto::Rc4Finalizar>(6);
        }
        if (!funcoes.completas()) funcoes = FuncoesCripto{};
    }
};

// Bound at the first call that needs them, not while the library loads:
// loading two libraries (and what they load) is no work for a loader's lock.
Ligacao& ligacao() {
    static Ligacao l;
    return l;
}

}  // namespace

const FuncoesCripto& funcoes_ligadas() {
    return ligacao().funcoes;
}

}  // namespace kv
