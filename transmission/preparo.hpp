#pragma once
// The first transmission of a process meets, one after another, work that
// every later one finds done: binding the key kit and the stream cipher
// (which loads its cipher provider on the first stream), and the font
// configuration the dialog needs when it is first shown. None of it needs
// the GUI thread, so the first call starts it on threads of its own while
// the calling thread builds the Qt application and reads the settings, and
// waits for it before the dialog goes up. Later calls find nothing to do.
#include <thread>

namespace kv {

class PreparoAntecipado {
public:
    // Starts the work on the process's first call; does nothing afterwards.
    PreparoAntecipado();
    // Waits for the work (at most once).
    ~PreparoAntecipado();
    void aguardar();

    PreparoAntecipado(const PreparoAntecipado&) = delete;
    PreparoAntecipado& operator=(const PreparoAntecipado&) = delete;

private:
    std::thread fontes_;
    std::thread cripto_;
};

}  // namespace kv
