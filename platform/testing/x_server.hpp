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

namespace qnd::testing {

class XServer : public ::testing::Test {
protected:
    void SetUp() override {
        int channel[2];
        ASSERT_EQ(::pipe(channel), 0);
        pid_ = ::fork();
        ASSERT_GE(pid_, 0);
        if (pid_ == 0) {
            ::close(channel[0]);
            const std::string fd = std::to_string(channel[1]);
            ::execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-nolisten", "tcp", "-screen", "0", "320x240x24",
                     static_cast<char*>(nullptr));
            ::_exit(127);
        }
        ::close(channel[1]);
        std::string number;
        pollfd p{channel[0], POLLIN, 0};
        char c = 0;
        while (::poll(&p, 1, 10000) > 0 && ::read(channel[0], &c, 1) == 1 && c != '\n') number += c;
        ::close(channel[0]);
        // CI installs Xvfb: a server that does not start is a fault to see.
        ASSERT_FALSE(number.empty()) << "Xvfb did not start";
        display_ = ":" + number;
        connection_ = xcb_connect(display_.c_str(), nullptr);
        ASSERT_EQ(xcb_connection_has_error(connection_), 0);
        root_ = xcb_setup_roots_iterator(xcb_get_setup(connection_)).data->root;
    }

    void TearDown() override {
        if (connection_ != nullptr) xcb_disconnect(connection_);
        if (pid_ > 0) {
            ::kill(pid_, SIGTERM);
            ::waitpid(pid_, nullptr, 0);
        }
    }

    xcb_atom_t atom(const char* name) {
        auto* r = xcb_intern_atom_reply(
            connection_, xcb_intern_atom(connection_, 0, static_cast<std::uint16_t>(std::strlen(name)), name),
            nullptr);
        const xcb_atom_t a = r->atom;
        std::free(r);
        return a;
    }

    // A top-level window whose title is `title` in `property` of `type`.
    xcb_window_t window(xcb_atom_t property, xcb_atom_t type, const std::string& title) {
        const xcb_window_t w = xcb_generate_id(connection_);
        xcb_create_window(connection_, XCB_COPY_FROM_PARENT, w, root_, 0, 0, 10, 10, 0,
                          XCB_WINDOW_CLASS_INPUT_OUTPUT, XCB_COPY_FROM_PARENT, 0, nullptr);
        xcb_change_property(connection_, XCB_PROP_MODE_REPLACE, w, property, type, 8,
                            static_cast<std::uint32_t>(title.size()), title.data());
        return w;
    }

    // The window manager's list of client windows.
    void publish(const std::vector<xcb_window_t>& list) {
        xcb_change_property(connection_, XCB_PROP_MODE_REPLACE, root_, atom("_NET_CLIENT_LIST"), XCB_ATOM_WINDOW,
                            32, static_cast<std::uint32_t>(list.size()), list.data());
        xcb_flush(connection_);
    }

    std::string display_;
    pid_t pid_ = -1;
    xcb_connection_t* connection_ = nullptr;
    xcb_window_t root_ = 0;
};

}  // namespace qnd::testing
