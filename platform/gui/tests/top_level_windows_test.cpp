// The caller's window on an X11 desktop: a private Xvfb server, windows named
// the way window managers publish them, and this test acting as the window
// manager that receives the activation request.
#include "platform/gui/top_level_windows.hpp"

#include <gtest/gtest.h>

#include <QGuiApplication>

#ifdef QND_HAVE_XCB
#include "platform/testing/x_server.hpp"

#include <unistd.h>
#endif

namespace qnd::gui {
namespace {

// Only meaningful off xcb, where `desktop_windows` has no window list to read.
TEST(TopLevelWindows, WithoutAWindowListEveryCallerIsFound) {
    ASSERT_NE(QGuiApplication::platformName(), QStringLiteral("xcb"));
    auto windows = desktop_windows();
    const auto j = windows->find("Qualquer Programa");
    EXPECT_TRUE(j.found);
    EXPECT_FALSE(j.list_read);
    EXPECT_EQ(j.id, 0u);
    // With id 0, `bring_to_front` returns without doing anything.
    windows->bring_to_front(j);  // nothing to act on
}

#ifdef QND_HAVE_XCB

class TopLevelWindowsOnX11 : public qnd::testing::XServer {};

TEST_F(TopLevelWindowsOnX11, FindsTheCallerByEitherNameAndActivatesIt) {
    const xcb_window_t utf8_titled =
        window(atom("_NET_WM_NAME"), atom("UTF8_STRING"), "Gerador Declara\xC3\xA7\xC3\xA3o");
    const xcb_window_t latin1_titled = window(XCB_ATOM_WM_NAME, XCB_ATOM_STRING, "Programa Ver\xE3o");
    publish({latin1_titled, utf8_titled});

    // A second client plays the window manager: it receives the requests.
    xcb_connection_t* manager = xcb_connect(display_.c_str(), nullptr);
    ASSERT_EQ(xcb_connection_has_error(manager), 0);
    // X lets only one client select SUBSTRUCTURE_REDIRECT on the root. With it, this connection
    // acts as the window manager: the activation message and the raise request are delivered to
    // it. `xcb_request_check` gives nullptr when the selection succeeded.
    const std::uint32_t mask = XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT;
    ASSERT_EQ(xcb_request_check(manager, xcb_change_window_attributes_checked(manager, root_, XCB_CW_EVENT_MASK,
                                                                               &mask)),
              nullptr);

    auto windows = x11_windows(connection_);
    ASSERT_NE(windows, nullptr);
    // Both encodings of the title find the same window. The UTF-8 window's name is compared
    // against both the Latin-1 and the UTF-8 decoding of the argument.
    auto j = windows->find("Gerador Declara\xC3\xA7\xC3\xA3o");   // UTF-8, as a new caller passes it
    EXPECT_TRUE(j.found);
    EXPECT_TRUE(j.list_read);
    EXPECT_EQ(j.id, utf8_titled);
    j = windows->find("Gerador Declara\xE7\xE3o");                // Latin-1
    EXPECT_EQ(j.id, utf8_titled);
    EXPECT_EQ(windows->find("Programa Ver\xE3o").id, latin1_titled);
    // "Gerador" is a prefix, not the whole name, so it is not found even though the list was read.
    // An empty title matches nothing.
    EXPECT_FALSE(windows->find("Gerador").found);
    EXPECT_TRUE(windows->find("Gerador").list_read);
    EXPECT_FALSE(windows->find("").found);

    // A connection of its own to the display sees the same list.
    auto own = x11_windows_of_display(display_.c_str());
    ASSERT_NE(own, nullptr);
    EXPECT_EQ(own->find("Programa Ver\xE3o").id, latin1_titled);
    EXPECT_FALSE(own->find("Outro").found);

    // This sends the activation message and then a raise, which the managing client sees as a
    // ConfigureRequest.
    windows->bring_to_front(windows->find("Gerador Declara\xE7\xE3o"));
    const xcb_atom_t activate = atom("_NET_ACTIVE_WINDOW");
    bool asked = false;
    bool raised = false;
    // Up to 500 polls with a 10 ms sleep when idle, about 5 seconds. The loop stops as soon as the
    // raise arrives.
    for (int wait = 0; wait < 500 && !raised; ++wait) {
        xcb_generic_event_t* ev = xcb_poll_for_event(manager);
        if (ev == nullptr) {
            ::usleep(10000);
            continue;
        }
        // The high bit marks events delivered through SendEvent. Masking it off leaves the event
        // type.
        const auto kind = ev->response_type & 0x7F;
        if (kind == XCB_CLIENT_MESSAGE) {
            auto* m = reinterpret_cast<xcb_client_message_event_t*>(ev);
            EXPECT_EQ(m->type, activate);
            EXPECT_EQ(m->window, utf8_titled);
            // Source indication 2 is the value the window-manager conventions give to pagers.
            EXPECT_EQ(m->data.data32[0], 2u);   // as a pager asks
            asked = true;
        }
        if (kind == XCB_CONFIGURE_REQUEST) {
            auto* c = reinterpret_cast<xcb_configure_request_event_t*>(ev);
            EXPECT_EQ(c->window, utf8_titled);
            EXPECT_EQ(c->stack_mode, XCB_STACK_MODE_ABOVE);
            raised = true;
        }
        std::free(ev);
    }
    xcb_disconnect(manager);
    EXPECT_TRUE(asked);
    EXPECT_TRUE(raised);
}

// Nothing publishes a client list here. `find` cannot read one, so any title counts as found, with
// id 0.
TEST_F(TopLevelWindowsOnX11, WithoutAWindowManagerTheCallerCountsAsFound) {
    window(atom("_NET_WM_NAME"), atom("UTF8_STRING"), "Gerador");
    xcb_flush(connection_);
    auto windows = x11_windows(connection_);
    ASSERT_NE(windows, nullptr);
    const auto j = windows->find("Outro");
    EXPECT_TRUE(j.found);
    EXPECT_FALSE(j.list_read);
    EXPECT_EQ(j.id, 0u);
}

// Relies on no X server listening on display :4093. The failed connection gives no lookup.
TEST(TopLevelWindows, AnUnreachableDisplayGivesNoLookup) {
    EXPECT_EQ(x11_windows_of_display(":4093"), nullptr);
}

#endif

}  // namespace
}  // namespace qnd::gui
