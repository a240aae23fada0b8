/*
 * Encodes bytes into Base64 with '=' padding, writing into a caller buffer that stops early at a
 * character limit.
 */
#include "platform/text/base64.hpp"

namespace qnd {

namespace {
constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
}

int CodificarBase64(const char* data, int length, char* out, int limit) {
    if (length <= 0 || limit == 0 || data == nullptr || out == nullptr) return 0;
    int written = 0;
    // True when the limit has been reached and the caller must stop.
    auto put = [&](char c) {
        out[written++] = c;
        return limit > 0 && written >= limit;
    };
    const auto* in = reinterpret_cast<const unsigned char*>(data);
    // Each group of three bytes gives four characters, and missing bytes are read as 0 and padded
    // with '='. For example, one byte 0x4D gives 19 ('T'), then 0x01 << 4 = 16 ('Q'), then "==".
    for (int at = 0; at < length; at += 3) {
        const int left = length - at;
        const unsigned b0 = in[at];
        const unsigned b1 = left > 1 ? in[at + 1] : 0u;
        const unsigned b2 = left > 2 ? in[at + 2] : 0u;
        // Each put can end the output partway through a group, so a limit of 2 gives only the
        // first two characters.
        if (put(kAlphabet[b0 >> 2])) return written;
        if (put(kAlphabet[((b0 & 0x03u) << 4) | (b1 >> 4)])) return written;
        if (left > 1) {
            if (put(kAlphabet[((b1 & 0x0Fu) << 2) | (b2 >> 6)])) return written;
        } else {
            if (put('=')) return written;
        }
        if (left > 2) {
            if (put(kAlphabet[b2 & 0x3Fu])) return written;
        } else {
            if (put('=')) return written;
        }
    }
    return written;
}

}  // namespace qnd
