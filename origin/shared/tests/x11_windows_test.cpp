// The caller's window on an X11 desktop: a private Xvfb server, windows named
// the way window managers publish them, and this test acting as the window
// manager that receives the activation request.
#include "origin/shared/caller_windows.hpp"

#include <gtest/gtest.h>

#include <QGuiApplication>

#ifdef QND_HAVE_XCB
#include <xcb/xcb.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

namespace qnd::client {
namespace {

TEST(JanelasDeTopo, WithoutAWindowListEveryCallerIsFound) {
    ASSERT_NE(QGuiApplication::platformName(), QStringLiteral("xcb"));
    auto janelas = janelas_da_area_de_trabalho();
    const auto j = janelas->localizar("Qualquer Programa");
    EXPECT_TRUE(j.encontrada);
    EXPECT_EQ(j.id, 0u);
    janelas->trazer_para_frente(j);  // nothing to act on
}

#ifdef QND_HAVE_XCB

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

    xcb_window_t janela(xcb_atom_t propriedade, xcb_atom_t tipo, const std::string& nome) {
        const xcb_window_t w = xcb_generate_id(conexao_);
        xcb_create_window(conexao_, XCB_COPY_FROM_PARENT, w, raiz_, 0, 0, 10, 10, 0,
                          XCB_WINDOW_CLASS_INPUT_OUTPUT, XCB_COPY_FROM_PARENT, 0, nullptr);
        xcb_change_property(conexao_, XCB_PROP_MODE_REPLACE, w, propriedade, tipo, 8,
                            static_cast<std::uint32_t>(nome.size()), nome.data());
        return w;
    }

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

TEST_F(ServidorX, FindsTheCallerByEitherNameAndActivatesIt) {
    const xcb_window_t nova = janela(atomo("_NET_WM_NAME"), atomo("UTF8_STRING"), "Gerador Declara\xC3\xA7\xC3\xA3o");
    const xcb_window_t velha = janela(XCB_ATOM_WM_NAME, XCB_ATOM_STRING, "Programa Ver\xE3o");
    publicar({velha, nova});

    // A second client plays the window manager: it receives the requests.
    xcb_connection_t* gerente = xcb_connect(tela_.c_str(), nullptr);
    ASSERT_EQ(xcb_connection_has_error(gerente), 0);
    const std::uint32_t mascara = XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT;
    ASSERT_EQ(xcb_request_check(gerente, xcb_change_window_attributes_checked(gerente, raiz_, XCB_CW_EVENT_MASK,
                                                                               &mascara)),
              nullptr);

    auto janelas = janelas_x11(conexao_);
    ASSERT_NE(janelas, nullptr);
    auto j = janelas->localizar("Gerador Declara\xC3\xA7\xC3\xA3o");   // UTF-8, as a new caller passes it
    EXPECT_TRUE(j.encontrada);
    EXPECT_EQ(j.id, nova);
    j = janelas->localizar("Gerador Declara\xE7\xE3o");                // Latin-1
    EXPECT_EQ(j.id, nova);
    EXPECT_EQ(janelas->localizar("Programa Ver\xE3o").id, velha);
    EXPECT_FALSE(janelas->localizar("Gerador").encontrada);
    EXPECT_FALSE(janelas->localizar("").encontrada);

    janelas->trazer_para_frente(janelas->localizar("Gerador Declara\xE7\xE3o"));
    const xcb_atom_t ativa = atomo("_NET_ACTIVE_WINDOW");
    bool pedido = false;
    bool empilhar = false;
    for (int espera = 0; espera < 500 && !empilhar; ++espera) {
        xcb_generic_event_t* ev = xcb_poll_for_event(gerente);
        if (ev == nullptr) {
            ::usleep(10000);
            continue;
        }
        const auto tipo = ev->response_type & 0x7F;
        if (tipo == XCB_CLIENT_MESSAGE) {
            auto* m = reinterpret_cast<xcb_client_message_event_t*>(ev);
            EXPECT_EQ(m->type, ativa);
            EXPECT_EQ(m->window, nova);
            EXPECT_EQ(m->data.data32[0], 2u);   // as a pager asks
            pedido = true;
        }
        if (tipo == XCB_CONFIGURE_REQUEST) {
            auto* c = reinterpret_cast<xcb_configure_request_event_t*>(ev);
            EXPECT_EQ(c->window, nova);
            EXPECT_EQ(c->stack_mode, XCB_STACK_MODE_ABOVE);
            empilhar = true;
        }
        std::free(ev);
    }
    xcb_disconnect(gerente);
    EXPECT_TRUE(pedido);
    EXPECT_TRUE(empilhar);
}

TEST_F(ServidorX, WithoutAWindowManagerTheCallerCountsAsFound) {
    janela(atomo("_NET_WM_NAME"), atomo("UTF8_STRING"), "Gerador");
    xcb_flush(conexao_);
    auto janelas = janelas_x11(conexao_);
    ASSERT_NE(janelas, nullptr);
    const auto j = janelas->localizar("Outro");
    EXPECT_TRUE(j.encontrada);
    EXPECT_EQ(j.id, 0u);
}

#endif

}  // namespace
}  // namespace qnd::client
