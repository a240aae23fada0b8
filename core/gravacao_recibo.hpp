#pragma once
// What the core does to the medium beside a declaration: the write probe
// that proves the folder takes a write, the receipt written and checked
// before it replaces anything, and the receipt that failed its check moved
// aside. The client program and the core's own callers share these; they
// keep no state and show no message.
#include "core/registro_declaracao.hpp"
#include "platform/volumes.hpp"

#include <filesystem>
#include <functional>
#include <string_view>

namespace qnd::core {

// The probe file's name in the folder it tests.
inline constexpr const char* kArquivoTeste = "~test.dat";

// Writes the probe file (512 bytes) into `pasta` and, with `remover`,
// removes it again. 0 when the folder took it; otherwise the system's error
// number of the cause (2, 3, 15 no such folder or drive; 19 write-protected;
// 21 drive not ready; 39, 112 full; others). The probe is created
// exclusively: whatever already bears its name (a user's file, a link, what
// a killed send left, another send's probe) is never replaced, followed or
// removed; the probe is then written under a unique name beside it and
// removed whatever `remover` says. `deixada` (when given) tells whether this
// call left ~test.dat in place.
[[nodiscard]] unsigned provar_gravacao(const std::filesystem::path& pasta, bool remover, const VolumeTable& volumes,
                                       bool* deixada = nullptr);

// Removes a probe file that this system left in `pasta` (a user's file of
// that name stays): the caller calls it for the probe it left itself. 0 when
// nothing is left, else the system's error number (21 when the drive is not
// ready).
unsigned remover_arquivo_teste(const std::filesystem::path& pasta, const VolumeTable& volumes);

// The receipt check over the record's caminhoRecibo: 1 accepted (and the
// receipt fields filled), 0 rejected.
using ConferenciaRecibo = std::function<int(RegistroDeclaracao&)>;

enum class ResultadoGravacaoRecibo {
    Gravado,       // checked and in place; the record's receipt fields filled
    NaoAbriu,      // nothing could be created beside the receipt
    FalhaEscrita,  // the text could not be written or put in place
    Rejeitado,     // written, but the check refused it
};

// Writes `texto` into a temporary file beside caminhoRecibo, checks that file
// with `conferir`, and only then puts it in caminhoRecibo's place. Whatever
// fails, a receipt that was already there stays as it was; a rejected text
// leaves no receipt fields filled in the record.
[[nodiscard]] ResultadoGravacaoRecibo gravar_recibo_conferido(RegistroDeclaracao& r, std::string_view texto,
                                                              const ConferenciaRecibo& conferir);

// dataRecibo, horaRecibo (through their masks) and codigoAutenticacao read
// from the receipt text the server sent, at the columns its two layouts put
// them (reciboDataCurta picks the short one); false, and nothing changed,
// when the text is too short to hold them.
bool campos_do_texto_recibo(RegistroDeclaracao& r, const char* texto);

// Moves the receipt at caminhoRecibo aside under a name of its own (the
// receipt's name + ".invalido", numbered when that is taken) instead of
// deleting it: a receipt beside a declaration may be another declaration's
// proof of delivery. False when it could not be moved (it then stays).
bool afastar_recibo_invalido(const RegistroDeclaracao& r, std::filesystem::path* destino = nullptr);

}  // namespace qnd::core
