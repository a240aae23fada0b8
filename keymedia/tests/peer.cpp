// A second process for the shared-section tests: runs a list of kit actions
// on one key file and prints what it sees.
//   keymedia_peer PATH on logon:PW status media touch:FILE wait off
#include <cstdio>
#include <cstring>
#include <iostream>
#include <string>

#include "keymedia/qxsoft32.h"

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
