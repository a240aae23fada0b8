// The caller's window on an X11 desktop: a private Xvfb server, windows named
// the way window managers publish them, and this test acting as the window
// manager that receives the activation request.
#include "origin/shared/caller_windows.hpp"

#include <gtest/gtest.h>

#include <QGuiApplication>

#ifdef QND_HAVE_XCB
#include "origin/shared/testing/servidor_x.hpp"

#include <unistd.h>
#endif

namespace qnd::client {
namespace {

TEST(JanelasDeTopo, WithoutAWindowListEveryCallerIsFound) {
    // Under the xcb platform the lookup would read a real window list, so this assertion guards
    // the premise of the expectations below.
    ASSERT_NE(QGuiApplication::platformName(), QStringLiteral("xcb"));
    // Off xcb, the lookup reads no list and reports the name as found with lista_lida false and id
    // 0, so the caller is treated as present where windows cannot be listed.
    auto janelas = janelas_da_area_de_trabalho();
    const auto j = janelas->localizar("Qualquer Programa");
    EXPECT_TRUE(j.encontrada);
    EXPECT_FALSE(j.lista_lida);
    EXPECT_EQ(j.id, 0u);
    janelas->trazer_para_frente(j);  // nothing to act on
}

#ifdef QND_HAVE_XCB

using testes::ServidorX;

// One title is set through _NET_WM_NAME in UTF-8 and one through the older WM_NAME as a Latin-1
// STRING, so localizar must match across both properties and both encodings.
TEST_F(ServidorX, FindsTheCallerByEitherNameAndActivatesIt) {
    const xcb_window_t nova = janela(atomo("_NET_WM_NAME"), atomo("UTF8_STRING"), "Gerador Declara\xC3\xA7\xC3\xA3o");
    const xcb_window_t velha = janela(XCB_ATOM_WM_NAME, XCB_ATOM_STRING, "Programa Ver\xE3o");
    publicar({velha, nova});

    // A second client plays the window manager: it receives the requests.
    xcb_connection_t* gerente = xcb_connect(tela_.c_str(), nullptr);
    ASSERT_EQ(xcb_connection_has_error(gerente), 0);
    // Only one client at a time may select SubstructureRedirect on the root. The checked request
    // returning no error confirms this connection holds it, so activation messages and restacking
    // requests reach it as events.
    const std::uint32_t mascara = XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT;
    ASSERT_EQ(xcb_request_check(gerente, xcb_change_window_attributes_checked(gerente, raiz_, XCB_CW_EVENT_MASK,
                                                                               &mascara)),
              nullptr);

    // The lookup shares the fixture's connection, the one that created the windows.
    auto janelas = janelas_x11(conexao_);
    ASSERT_NE(janelas, nullptr);
    auto j = janelas->localizar("Gerador Declara\xC3\xA7\xC3\xA3o");   // UTF-8, as a new caller passes it
    EXPECT_TRUE(j.encontrada);
    EXPECT_TRUE(j.lista_lida);
    EXPECT_EQ(j.id, nova);
    j = janelas->localizar("Gerador Declara\xE7\xE3o");                // Latin-1
    EXPECT_EQ(j.id, nova);
    EXPECT_EQ(janelas->localizar("Programa Ver\xE3o").id, velha);
    // A prefix of a published title is not found, yet lista_lida stays true. This separates "no
    // such window" from "no list to look in".
    EXPECT_FALSE(janelas->localizar("Gerador").encontrada);
    EXPECT_TRUE(janelas->localizar("Gerador").lista_lida);
    EXPECT_FALSE(janelas->localizar("").encontrada);

    // A connection of its own to the display sees the same list.
    auto proprias = janelas_x11_da_tela(tela_.c_str());
    ASSERT_NE(proprias, nullptr);
    EXPECT_EQ(proprias->localizar("Programa Ver\xE3o").id, velha);
    EXPECT_FALSE(proprias->localizar("Outro").encontrada);

    janelas->trazer_para_frente(janelas->localizar("Gerador Declara\xE7\xE3o"));
    const xcb_atom_t ativa = atomo("_NET_ACTIVE_WINDOW");
    bool pedido = false;
    bool empilhar = false;
    // The loop polls up to 500 times and sleeps 10 ms whenever no event is queued, so the wait is
    // bounded near five seconds. It stops as soon as the restacking request has arrived.
    for (int espera = 0; espera < 500 && !empilhar; ++espera) {
        xcb_generic_event_t* ev = xcb_poll_for_event(gerente);
        if (ev == nullptr) {
            ::usleep(10000);
            continue;
        }
        // The top bit of response_type marks events delivered through SendEvent. Masking it lets
        // the forwarded ClientMessage compare equal to XCB_CLIENT_MESSAGE.
        const auto tipo = ev->response_type & 0x7F;
        if (tipo == XCB_CLIENT_MESSAGE) {
            auto* m = reinterpret_cast<xcb_client_message_event_t*>(ev);
            EXPECT_EQ(m->type, ativa);
            EXPECT_EQ(m->window, nova);
            EXPECT_EQ(m->data.data32[0], 2u);   // as a pager asks
            pedido = true;
        }
        // trazer_para_frente also asks for nova to be raised. The redirect turns that request into
        // a ConfigureRequest delivered to the manager.
        if (tipo == XCB_CONFIGURE_REQUEST) {
            auto* c = reinterpret_cast<xcb_configure_request_event_t*>(ev);
            EXPECT_EQ(c->window, nova);
            EXPECT_EQ(c->stack_mode, XCB_STACK_MODE_ABOVE);
            empilhar = true;
        }
        // xcb hands each polled event to the caller, who releases it with free.
        std::free(ev);
    }
    xcb_disconnect(gerente);
    EXPECT_TRUE(pedido);
    EXPECT_TRUE(empilhar);
}

// A window exists but nothing is published, so the lookup has no list. It reports even a name no
// window carries as found, with id 0.
TEST_F(ServidorX, WithoutAWindowManagerTheCallerCountsAsFound) {
    janela(atomo("_NET_WM_NAME"), atomo("UTF8_STRING"), "Gerador");
    // The flush makes the window exist on the server before the lookup queries it.
    xcb_flush(conexao_);
    auto janelas = janelas_x11(conexao_);
    ASSERT_NE(janelas, nullptr);
    const auto j = janelas->localizar("Outro");
    EXPECT_TRUE(j.encontrada);
    EXPECT_FALSE(j.lista_lida);
    EXPECT_EQ(j.id, 0u);
}

// A display with no server behind it yields a null lookup instead of one that treats everything as
// found.
TEST(JanelasDeTopo, AnUnreachableDisplayGivesNoLookup) {
    EXPECT_EQ(janelas_x11_da_tela(":4093"), nullptr);
}

#endif

}  // namespace
}  // namespace qnd::client
