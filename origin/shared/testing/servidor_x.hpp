#pragma once
// For tests: a private Xvfb server, windows named the way window managers
// publish them, and the window manager's list of them. Header only; the test
// links libxcb.
#include <gtest/gtest.h>
#include <xcb/xcb.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

namespace qnd::client::testes {

class ServidorX : public ::testing::Test {
protected:
    void SetUp() override {
        int canal[2];
        ASSERT_EQ(::pipe(canal), 0);
        pid_ = ::fork();
        ASSERT_GE(pid_, 0);
        if (pid_ == 0) {
            ::close(canal[0]);
            const std::string fd = std::to_string(canal[1]);
            ::execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-nolisten", "tcp", "-screen", "0", "320x240x24",
                     static_cast<char*>(nullptr));
            ::_exit(127);
        }
        ::close(canal[1]);
        std::string numero;
        pollfd p{canal[0], POLLIN, 0};
        char c = 0;
        while (::poll(&p, 1, 10000) > 0 && ::read(canal[0], &c, 1) == 1 && c != '\n') numero += c;
        ::close(canal[0]);
        // CI installs Xvfb: a server that does not start is a fault to see.
        ASSERT_FALSE(numero.empty()) << "Xvfb did not start";
        tela_ = ":" + numero;
        conexao_ = xcb_connect(tela_.c_str(), nullptr);
        ASSERT_EQ(xcb_connection_has_error(conexao_), 0);
        raiz_ = xcb_setup_roots_iterator(xcb_get_setup(conexao_)).data->root;
    }

    void TearDown() override {
        if (conexao_ != nullptr) xcb_disconnect(conexao_);
        if (pid_ > 0) {
            ::kill(pid_, SIGTERM);
            ::waitpid(pid_, nullptr, 0);
        }
    }

    xcb_atom_t atomo(const char* nome) {
        auto* r = xcb_intern_atom_reply(
            conexao_, xcb_intern_atom(conexao_, 0, static_cast<std::uint16_t>(std::strlen(nome)), nome), nullptr);
        const xcb_atom_t a = r->atom;
        std::free(r);
        return a;
    }

    // A top-level window whose title is `nome` in `propriedade` of `tipo`.
    xcb_window_t janela(xcb_atom_t propriedade, xcb_atom_t tipo, const std::string& nome) {
        const xcb_window_t w = xcb_generate_id(conexao_);
        xcb_create_window(conexao_, XCB_COPY_FROM_PARENT, w, raiz_, 0, 0, 10, 10, 0,
                          XCB_WINDOW_CLASS_INPUT_OUTPUT, XCB_COPY_FROM_PARENT, 0, nullptr);
        xcb_change_property(conexao_, XCB_PROP_MODE_REPLACE, w, propriedade, tipo, 8,
                            static_cast<std::uint32_t>(nome.size()), nome.data());
        return w;
    }

    // The window manager's list of client windows.
    void publicar(const std::vector<xcb_window_t>& lista) {
        xcb_change_property(conexao_, XCB_PROP_MODE_REPLACE, raiz_, atomo("_NET_CLIENT_LIST"), XCB_ATOM_WINDOW,
                            32, static_cast<std::uint32_t>(lista.size()), lista.data());
        xcb_flush(conexao_);
    }

    std::string tela_;
    pid_t pid_ = -1;
    xcb_connection_t* conexao_ = nullptr;
    xcb_window_t raiz_ = 0;
};

}  // namespace qnd::client::testes
