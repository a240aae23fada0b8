// A second process for the shared-section tests: runs a list of kit actions
// on one key file and prints what it sees.
//   keymedia_peer PATH on logon:PW status media touch:FILE wait off
//   fork:FILE   a child that keeps what this process holds writes its
//               number to FILE and waits to be killed
//   keys:TEXT   the process's callback answers the kit's key polls with
//               TEXT and a carriage return, again for every entry; at the
//               first poll it touches
//               "<the last touch: file>.prompt" and waits for a line on
//               standard input (a user sitting at the prompt)
//   change:OLD  qx_change_password from OLD, the new password through the
//               callback
#include <cstdio>
#include <cstring>
#include <iostream>
#include <string>

#include <signal.h>
#include <unistd.h>

#include "keymedia/qxsoft32.h"

namespace {

std::string g_keys;
std::size_t g_next_key = 0;
std::string g_prompted;  // touched at the first key poll

std::uint32_t at_the_prompt(std::uint32_t, std::uint32_t event, void*, std::uint32_t value) {
    if (event != 14 || (value & 0x2000) == 0) return 0;
    if (!g_prompted.empty()) {
        if (std::FILE* f = std::fopen(g_prompted.c_str(), "w")) std::fclose(f);
        g_prompted.clear();
        std::string line;
        std::getline(std::cin, line);
    }
    if (g_next_key < g_keys.size()) return static_cast<unsigned char>(g_keys[g_next_key++]);
    g_next_key = 0;  // the next entry (a confirmation) gets the text again
    return 13;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) return 2;
    uint32_t h = 0;
    for (int i = 2; i < argc; ++i) {
        const std::string action = argv[i];
        if (action == "on") {
            std::cout << "on " << qx_on(&h, get_media_struct_addr(2), argv[1]) << "\n";
        } else if (action.rfind("logon:", 0) == 0) {
            std::cout << "logon " << qx_logon(1, action.c_str() + 6) << "\n";
        } else if (action == "status") {
            qx_handle_info info{};
            qx_get_handle_info(1, &info);
            std::cout << "logged_on " << qx_is_logged_on(1) << " open_count " << info.open_count << "\n";
        } else if (action == "media") {
            std::cout << "media " << qx_is_media_available(1) << "\n";
        } else if (action.rfind("touch:", 0) == 0) {
            std::FILE* f = std::fopen(action.c_str() + 6, "w");
            if (f) std::fclose(f);
            g_prompted = action.substr(6) + ".prompt";
        } else if (action.rfind("fork:", 0) == 0) {
            const pid_t child = fork();
            if (child == 0) {
                if (std::FILE* f = std::fopen((action.substr(5) + ".tmp").c_str(), "w")) {
                    std::fprintf(f, "%d\n", static_cast<int>(getpid()));
                    std::fclose(f);
                    std::rename((action.substr(5) + ".tmp").c_str(), action.c_str() + 5);
                }
                for (;;) pause();
            }
        } else if (action.rfind("keys:", 0) == 0) {
            g_keys = action.substr(5);
            qx_set_callback(&at_the_prompt);
        } else if (action.rfind("change:", 0) == 0) {
            std::cout << "change " << qx_change_password(1, action.c_str() + 7, nullptr) << "\n";
        } else if (action == "wait") {
            std::string line;
            std::getline(std::cin, line);
        } else if (action == "off") {
            std::cout << "off " << qx_off(1) << "\n";
        }
        std::cout.flush();
    }
    return 0;
}
