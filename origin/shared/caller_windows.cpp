/*
 * Finds other programs' top-level windows by title and raises them. janelas_da_area_de_trabalho
 * uses the X11 lookup over Qt's own xcb connection when the application runs on X11 and the build
 * has xcb; otherwise it returns a lookup that reports every title as found, with no window and
 * lista_lida false. janelas_x11 wraps a connection it does not own, while janelas_x11_da_tela
 * opens one that the returned object disconnects when it is destroyed. The X11 lookup reads the
 * window manager's _NET_CLIENT_LIST from the root window and compares each window's _NET_WM_NAME,
 * falling back to WM_NAME.
 */
#include "origin/shared/caller_windows.hpp"
#include "platform/gui/qt_text.hpp"

#include <QGuiApplication>
#include <QString>

#include <cstdlib>
#include <string>
#include <vector>

#if defined(QND_HAVE_XCB) && QT_CONFIG(xcb)
// Set only when both the build option and Qt's xcb support are present; all X11 code below depends
// on it.
#define QND_X11_WINDOWS 1
#include <QtGui/qguiapplication_platform.h>
#include <xcb/xcb.h>
#endif

namespace qnd::client {

namespace {

// No list to read: the caller is taken at its word.
class JanelasSemLista : public JanelasDeTopo {
public:
    // Found, with id 0 and lista_lida false, so trazer_para_frente has nothing to act on.
    JanelaEncontrada localizar(std::string_view) override { return {true, 0, false}; }
    void trazer_para_frente(const JanelaEncontrada&) override {}
};

#ifdef QND_X11_WINDOWS
class JanelasX11 : public JanelasDeTopo {
public:
    explicit JanelasX11(xcb_connection_t* c) : c_(c) {
        // The root of the first screen: the client list is read from it and the activation message
        // is sent to it.
        root_ = xcb_setup_roots_iterator(xcb_get_setup(c_)).data->root;
        client_list_ = atom("_NET_CLIENT_LIST");
        wm_name_ = atom("_NET_WM_NAME");
        utf8_ = atom("UTF8_STRING");
        active_ = atom("_NET_ACTIVE_WINDOW");
    }

    // An unreadable list gives the same answer as JanelasSemLista. The title is decoded both as
    // Latin-1 and as UTF-8, either may equal the window's name, and the first match in the window
    // manager's list order wins, with lista_lida left true.
    JanelaEncontrada localizar(std::string_view titulo) override {
        std::vector<xcb_window_t> janelas;
        if (!lista(janelas)) return {true, 0, false};
        const QString latin = qnd::gui::from_latin1(titulo);
        const QString utf8 = QString::fromUtf8(titulo.data(), static_cast<qsizetype>(titulo.size()));
        for (xcb_window_t w : janelas) {
            const QString nome = nome_de(w);
            if (nome == latin || nome == utf8) return {true, w};
        }
        return {false, 0};
    }

    void trazer_para_frente(const JanelaEncontrada& janela) override {
        // Needs a found native window; results from JanelasSemLista or an unread list carry id 0
        // and are ignored.
        if (!janela.encontrada || janela.id == 0) return;
        const auto w = static_cast<xcb_window_t>(janela.id);
        // A pager's request: window managers honour it without the
        // focus-stealing rules they apply to applications, and de-iconify.
        xcb_client_message_event_t ev{};
        ev.response_type = XCB_CLIENT_MESSAGE;
        ev.format = 32;
        ev.window = w;
        ev.type = active_;
        // Source indication 2 is the EWMH value for a pager; data32[1] is the request's timestamp.
        ev.data.data32[0] = 2;
        ev.data.data32[1] = XCB_CURRENT_TIME;
        xcb_send_event(c_, 0, root_,
                       XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                       reinterpret_cast<const char*>(&ev));
        const std::uint32_t acima = XCB_STACK_MODE_ABOVE;
        // Besides the message to the window manager, the window is restacked above its siblings
        // directly; the flush sends both requests at once, since nothing here waits for a reply.
        xcb_configure_window(c_, w, XCB_CONFIG_WINDOW_STACK_MODE, &acima);
        xcb_flush(c_);
    }

private:
    xcb_atom_t atom(const char* nome) {
        // only_if_exists is 0, so a missing atom is created; a failed reply yields XCB_ATOM_NONE.
        auto cookie = xcb_intern_atom(c_, 0, static_cast<std::uint16_t>(std::string_view(nome).size()), nome);
        xcb_intern_atom_reply_t* r = xcb_intern_atom_reply(c_, cookie, nullptr);
        const xcb_atom_t a = r ? r->atom : static_cast<xcb_atom_t>(XCB_ATOM_NONE);
        std::free(r);
        return a;
    }

    bool lista(std::vector<xcb_window_t>& out) {
        // The length is counted in 32-bit units, so at most 65536 windows are read, and only a
        // WINDOW-typed property is accepted.
        auto cookie = xcb_get_property(c_, 0, root_, client_list_, XCB_ATOM_WINDOW, 0, 65536);
        xcb_get_property_reply_t* r = xcb_get_property_reply(c_, cookie, nullptr);
        if (!r) return false;
        const bool ok = r->type == XCB_ATOM_WINDOW && r->format == 32;
        if (ok) {
            const auto* w = static_cast<const xcb_window_t*>(xcb_get_property_value(r));
            // The value length is in bytes; at format 32, 12 bytes become 3 windows.
            out.assign(w, w + xcb_get_property_value_length(r) / 4);
        }
        std::free(r);
        return ok;
    }

    // Reads up to 4096 32-bit units of an 8-bit property; no reply, another type or another format
    // gives a null QString.
    QString propriedade(xcb_window_t w, xcb_atom_t prop, xcb_atom_t tipo, bool utf8) {
        auto cookie = xcb_get_property(c_, 0, w, prop, tipo, 0, 4096);
        xcb_get_property_reply_t* r = xcb_get_property_reply(c_, cookie, nullptr);
        QString s;
        if (r && r->type == tipo && r->format == 8) {
            const auto* p = static_cast<const char*>(xcb_get_property_value(r));
            const int n = xcb_get_property_value_length(r);
            s = utf8 ? QString::fromUtf8(p, n) : QString::fromLatin1(p, n);
        }
        std::free(r);
        return s;
    }

    QString nome_de(xcb_window_t w) {
        QString nome = propriedade(w, wm_name_, utf8_, true);
        // The older WM_NAME, read as a Latin-1 STRING, is tried only when _NET_WM_NAME gave a null
        // result.
        if (nome.isNull()) nome = propriedade(w, XCB_ATOM_WM_NAME, XCB_ATOM_STRING, false);
        return nome;
    }

    xcb_connection_t* c_;
    xcb_window_t root_ = 0;
    xcb_atom_t client_list_ = 0, wm_name_ = 0, utf8_ = 0, active_ = 0;
};

// The same lookup over a connection it opened and closes.
class JanelasX11Proprias : public JanelasX11 {
public:
    // The base holds the same pointer; propria_ is the connection this object disconnects in its
    // destructor, and copying is deleted so it is never disconnected twice.
    explicit JanelasX11Proprias(xcb_connection_t* c) : JanelasX11(c), propria_(c) {}
    ~JanelasX11Proprias() override { xcb_disconnect(propria_); }
    JanelasX11Proprias(const JanelasX11Proprias&) = delete;
    JanelasX11Proprias& operator=(const JanelasX11Proprias&) = delete;

private:
    xcb_connection_t* propria_;
};
#endif

}  // namespace

std::unique_ptr<JanelasDeTopo> janelas_x11([[maybe_unused]] xcb_connection_t* conexao) {
#ifdef QND_X11_WINDOWS
    // A null connection gives nullptr; the connection remains the caller's to close.
    if (conexao != nullptr) return std::make_unique<JanelasX11>(conexao);
#endif
    return nullptr;
}

std::unique_ptr<JanelasDeTopo> janelas_x11_da_tela([[maybe_unused]] const char* tela) {
#ifdef QND_X11_WINDOWS
    // A null `tela` makes xcb use $DISPLAY; xcb_connect returns an object even on failure, and it
    // must still be disconnected.
    xcb_connection_t* c = xcb_connect(tela, nullptr);
    if (xcb_connection_has_error(c) != 0) {
        xcb_disconnect(c);
        return nullptr;
    }
    return std::make_unique<JanelasX11Proprias>(c);
#else
    return nullptr;
#endif
}

std::unique_ptr<JanelasDeTopo> janelas_da_area_de_trabalho() {
#ifdef QND_X11_WINDOWS
    // The cast fails without a GUI application, and the native interface is null on any platform
    // other than xcb.
    if (auto* app = qobject_cast<QGuiApplication*>(QCoreApplication::instance())) {
        if (auto* x11 = app->nativeInterface<QNativeInterface::QX11Application>()) {
            if (auto janelas = janelas_x11(x11->connection())) return janelas;
        }
    }
#endif
    return std::make_unique<JanelasSemLista>();
}

}  // namespace qnd::client
