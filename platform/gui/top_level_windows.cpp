/*
 * Finds a caller's top-level window by its title and brings it to the front. `desktop_windows`
 * uses Qt's own X11 connection when the application runs on xcb. Otherwise it uses a lookup that
 * reports every title as found with id 0, which makes `bring_to_front` do nothing. The X11 lookup
 * reads the root window's `_NET_CLIENT_LIST` and compares each window's `_NET_WM_NAME`, or else
 * its `WM_NAME`, with the title decoded both as Latin-1 and as UTF-8. `x11_windows` borrows a
 * connection, while `x11_windows_of_display` opens one and closes it when the lookup is destroyed.
 */
#include "platform/gui/top_level_windows.hpp"

#include "platform/gui/qt_text.hpp"

#include <QGuiApplication>
#include <QString>

#include <cstdlib>
#include <string>
#include <vector>

#if defined(QND_HAVE_XCB) && QT_CONFIG(xcb)
// Defined only when the build has xcb and Qt was built with xcb too.
#define QND_X11_WINDOWS 1
#include <QtGui/qguiapplication_platform.h>
#include <xcb/xcb.h>
#endif

namespace qnd::gui {

namespace {

// No list to read: the caller is taken at its word.
class WindowsWithoutList : public TopLevelWindows {
public:
    // Found, id 0, list not read: the caller is accepted and `bring_to_front` has no window to act
    // on.
    FoundWindow find(std::string_view) override { return {true, 0, false}; }
    void bring_to_front(const FoundWindow&) override {}
};

#ifdef QND_X11_WINDOWS
class X11Windows : public TopLevelWindows {
public:
    // The root is that of the first screen. Each atom is interned once here, at one round trip
    // each.
    explicit X11Windows(xcb_connection_t* c) : c_(c) {
        root_ = xcb_setup_roots_iterator(xcb_get_setup(c_)).data->root;
        client_list_ = atom("_NET_CLIENT_LIST");
        wm_name_ = atom("_NET_WM_NAME");
        utf8_ = atom("UTF8_STRING");
        active_ = atom("_NET_ACTIVE_WINDOW");
    }

    FoundWindow find(std::string_view title) override {
        std::vector<xcb_window_t> windows;
        // With no readable list, for example when no window manager publishes one, the caller
        // counts as found.
        if (!client_list(windows)) return {true, 0, false};
        const QString latin = from_latin1(title);
        const QString utf8 = QString::fromUtf8(title.data(), static_cast<qsizetype>(title.size()));
        for (xcb_window_t w : windows) {
            const QString name = name_of(w);
            // The first window in list order whose name equals either decoding wins.
            if (name == latin || name == utf8) return {true, w};
        }
        // The list was read but no name matched.
        return {false, 0};
    }

    void bring_to_front(const FoundWindow& window) override {
        // Id 0 means no window is known, as with a lookup that read no list.
        if (!window.found || window.id == 0) return;
        const auto w = static_cast<xcb_window_t>(window.id);
        // A pager's request: window managers honour it without the
        // focus-stealing rules they apply to applications, and de-iconify.
        xcb_client_message_event_t ev{};
        ev.response_type = XCB_CLIENT_MESSAGE;
        ev.format = 32;
        ev.window = w;
        ev.type = active_;
        // 2 marks the request as coming from a pager, and the timestamp is the current time.
        ev.data.data32[0] = 2;
        ev.data.data32[1] = XCB_CURRENT_TIME;
        // Sent to the root with the substructure masks, where the window manager receives it.
        xcb_send_event(c_, 0, root_,
                       XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                       reinterpret_cast<const char*>(&ev));
        const std::uint32_t above = XCB_STACK_MODE_ABOVE;
        // A direct raise as well. Under a window manager this becomes a ConfigureRequest.
        xcb_configure_window(c_, w, XCB_CONFIG_WINDOW_STACK_MODE, &above);
        // Flushes so both requests leave now, since nothing waits for a reply.
        xcb_flush(c_);
    }

private:
    xcb_atom_t atom(const char* name) {
        auto cookie = xcb_intern_atom(c_, 0, static_cast<std::uint16_t>(std::string_view(name).size()), name);
        xcb_intern_atom_reply_t* r = xcb_intern_atom_reply(c_, cookie, nullptr);
        // If interning fails, the reply is null and XCB_ATOM_NONE is returned.
        const xcb_atom_t a = r ? r->atom : static_cast<xcb_atom_t>(XCB_ATOM_NONE);
        std::free(r);
        return a;
    }

    bool client_list(std::vector<xcb_window_t>& out) {
        // Reads up to 65536 32-bit units of type WINDOW, without deleting the property.
        auto cookie = xcb_get_property(c_, 0, root_, client_list_, XCB_ATOM_WINDOW, 0, 65536);
        xcb_get_property_reply_t* r = xcb_get_property_reply(c_, cookie, nullptr);
        if (!r) return false;
        // A missing property comes back with type None, so the list counts as not read.
        const bool ok = r->type == XCB_ATOM_WINDOW && r->format == 32;
        if (ok) {
            const auto* w = static_cast<const xcb_window_t*>(xcb_get_property_value(r));
            // The value length is in bytes, so dividing by 4 gives the number of window ids.
            out.assign(w, w + xcb_get_property_value_length(r) / 4);
        }
        std::free(r);
        return ok;
    }

    QString property(xcb_window_t w, xcb_atom_t prop, xcb_atom_t type, bool utf8) {
        // Reads up to 4096 32-bit units, that is up to 16384 bytes of name.
        auto cookie = xcb_get_property(c_, 0, w, prop, type, 0, 4096);
        xcb_get_property_reply_t* r = xcb_get_property_reply(c_, cookie, nullptr);
        QString s;
        // If the type differs or the format is not 8-bit, `s` stays a null QString.
        if (r && r->type == type && r->format == 8) {
            const auto* p = static_cast<const char*>(xcb_get_property_value(r));
            const int n = xcb_get_property_value_length(r);
            s = utf8 ? QString::fromUtf8(p, n) : QString::fromLatin1(p, n);
        }
        std::free(r);
        return s;
    }

    QString name_of(xcb_window_t w) {
        QString name = property(w, wm_name_, utf8_, true);
        // Falls back to WM_NAME as a Latin-1 STRING when the UTF-8 property gave no value.
        if (name.isNull()) name = property(w, XCB_ATOM_WM_NAME, XCB_ATOM_STRING, false);
        return name;
    }

    // Borrowed: the connection is not closed by this class.
    xcb_connection_t* c_;
    xcb_window_t root_ = 0;
    xcb_atom_t client_list_ = 0, wm_name_ = 0, utf8_ = 0, active_ = 0;
};

// The same lookup over a connection it opened and closes.
class OwnX11Windows : public X11Windows {
public:
    // Keeps the same connection as the base class, to disconnect it when destroyed.
    explicit OwnX11Windows(xcb_connection_t* c) : X11Windows(c), own_(c) {}
    ~OwnX11Windows() override { xcb_disconnect(own_); }
    OwnX11Windows(const OwnX11Windows&) = delete;
    OwnX11Windows& operator=(const OwnX11Windows&) = delete;

private:
    xcb_connection_t* own_;
};
#endif

}  // namespace

std::unique_ptr<TopLevelWindows> x11_windows([[maybe_unused]] xcb_connection_t* connection) {
#ifdef QND_X11_WINDOWS
    // A null connection, or a build without xcb, gives no lookup.
    if (connection != nullptr) return std::make_unique<X11Windows>(connection);
#endif
    return nullptr;
}

std::unique_ptr<TopLevelWindows> x11_windows_of_display([[maybe_unused]] const char* display) {
#ifdef QND_X11_WINDOWS
    // `xcb_connect` returns a connection object even when it fails, and that object must still be
    // disconnected.
    xcb_connection_t* c = xcb_connect(display, nullptr);
    if (xcb_connection_has_error(c) != 0) {
        xcb_disconnect(c);
        return nullptr;
    }
    return std::make_unique<OwnX11Windows>(c);
#else
    return nullptr;
#endif
}

std::unique_ptr<TopLevelWindows> desktop_windows() {
#ifdef QND_X11_WINDOWS
    // The cast fails when there is no application or it is only a QCoreApplication.
    if (auto* app = qobject_cast<QGuiApplication*>(QCoreApplication::instance())) {
        // The interface is null unless the platform in use is xcb.
        if (auto* x11 = app->nativeInterface<QNativeInterface::QX11Application>()) {
            if (auto windows = x11_windows(x11->connection())) return windows;
        }
    }
#endif
    return std::make_unique<WindowsWithoutList>();
}

}  // namespace qnd::gui
