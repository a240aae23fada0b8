// Key-file reading: a damaged key file gives the kit's errors, never a crash.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

#include "keymedia/qxsoft32.h"

namespace {

// Registered as the kit's callback: answers 27 only when the event is 14 and bit 0x2000 is set in
// the value, and 0 for every other event or value.
uint32_t no_answer(uint32_t, uint32_t event, void*, uint32_t value) {
    return event == 14 && (value & 0x2000) ? 27u : 0u;
}

const std::string& key_path() {
    // Built once per process; the process id in the name gives each parallel fuzzing process its
    // own file.
    static const std::string kPath = "/tmp/qnd-keyfile-fuzz-" + std::to_string(getpid()) + ".dat";
    return kPath;
}

void remove_key_file() { std::remove(key_path().c_str()); }

// Every run leaves no key file behind, however it returns.
struct KeyFileRemover {
    // Runs on every return path, including the early returns after a failed fopen or qx_on, so no
    // key file outlives a run.
    ~KeyFileRemover() { remove_key_file(); }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // The lambda runs once per process, so the callback is in place before the first qx call.
    static const bool kReady = [] {
        qx_set_callback(&no_answer);
        return true;
    }();
    (void)kReady;
    const KeyFileRemover remover;
    {
        std::FILE* f = std::fopen(key_path().c_str(), "wb");
        if (!f) return 0;
        std::fwrite(data, 1, size, f);
        std::fclose(f);
    }
    uint32_t h = 0;
    // Opens media 2 over the key file; when this fails there is no handle, so nothing else runs
    // and qx_off is not called.
    if (qx_on(&h, get_media_struct_addr(2), key_path().c_str()) != 0) return 0;
    qx_is_media_formatted(h);
    qx_is_media_empty(h);
    user_details user{};
    qx_get_user_data(h, &user);
    rsa_public_key pub{};
    qx_get_public_key(h, &pub);
    certificate cert{};
    qx_get_certificate(h, &cert);
    uint8_t sud[256];
    // Starts at the buffer's capacity, 256, and is passed by address together with the buffer.
    int32_t sud_length = sizeof sud;
    qx_get_special_user_data(h, sud, &sud_length, "PASSWORD");
    uint32_t value = 0;
    qx_remaining_pwd_attempts(h, &value);
    qx_get_password_expiration(h, &value, nullptr, &value);
    qx_get_min_pass_len(h, &value);
    sud_file_info sinfo{};
    qx_sud_file_info(h, &sinfo);
    // Room for 7 directory names of 8 chars each.
    char names[7][8];
    int32_t count = 0;
    qx_list_app_dirs(h, names, &count);
    dir_tab_info tab{};
    qx_get_dir_tab_info(h, &tab);
    dir_info dinfo{};
    qx_get_dir_info(h, "APP", &dinfo);
    const uint8_t code[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    qx_supervisor_logon(h, "APP", code);
    uint8_t file[1024];
    qx_read_file(h, "APP", 1, 0, 16, file);
    file_info finfo{};
    qx_get_file_info(h, "APP", 1, &finfo);
    // The decrypt, the second read and qx_logoff happen only after the password logon returns 0.
    if (qx_logon(h, "PASSWORD") == 0) {
        uint8_t in[128] = {0};
        uint8_t out[128];
        qx_RSA_decrypt(h, in, out, nullptr);
        qx_read_file(h, "APP", 1, 0, 16, file);
        qx_logoff(h);
    }
    // Reached on every path where qx_on returned 0.
    qx_off(h);
    return 0;
}
