/*
 * Holds the kit's default captions and integer parameters, writes them into the shared section,
 * and reads and changes them by parameter number. An integer parameter is accepted only when its
 * number appears in kIntDefaults, and numbers 1, 4, 7 and 11 are also range-checked. String
 * parameter 2 is the four public-exponent bytes, 14 is the access code of up to 8 characters, and
 * 40..64 are the captions. Every accessor works on shared(), so a change is seen by later reads
 * from the same section.
 */
#include "keymedia/parameters.hpp"

#include <algorithm>
#include <cstring>

#include "keymedia/last_error.hpp"

namespace qnd::keymedia {
namespace {

// One entry for each caption number from 40 to 64, in order, so caption n lives at index n - 40;
// for example, 51 is "Please enter your password".
constexpr const char* kDefaultCaptions[kCaptions] = {
    "Generating RSA keys",
    "RSA decryption",
    "Digital signature",
    "Logon",
    "Format",
    "Password",
    "Changing password",
    "Password",
    "Updating user data",
    "Updating special user data",
    "Reading special user data",
    "Please enter your password",
    "Please enter new password",
    "Please repeat new password",
    "Please enter the old password",
    "Make sure that the red PASSWORD light is on!",
    "User ID:",
    "User name:",
    "Repeatedly press keys for random number generation",
    "Passwords are not identical",
    "New password is too short",
    "Please press CR to confirm signature, ESC to abort",
    "Wrong password, try again",
    "Please wait...",
    "The password has expired",
};

struct IntDefault {
    std::uint32_t index;
    std::int32_t value;
};

// Serves both as the defaults that reset_parameters writes and as the list that known_int checks;
// any number missing here is rejected by the integer accessors.
constexpr IntDefault kIntDefaults[] = {
    {1, 14}, {3, 1}, {4, 5}, {5, 0}, {6, 1}, {7, 128}, {8, 0}, {9, 1},
    {10, 0}, {11, 3}, {12, 0}, {13, 4}, {65, 1}, {66, 1},
};

bool known_int(std::uint32_t index) {
    return std::any_of(std::begin(kIntDefaults), std::end(kIntDefaults),
                       [&](const IntDefault& d) { return d.index == index; });
}

// Parameter 1 must be even and within 2..14, so 7 is refused and 8 accepted. Numbers outside the
// switch take any value.
bool in_range(std::uint32_t index, std::int32_t v) {
    switch (index) {
        case 1: return v >= 2 && v <= 14 && v % 2 == 0;
        case 4: return v >= 1 && v <= 16;
        case 7: return v >= 0 && v <= 256;
        case 11: return v >= 1 && v <= 14;
        default: return true;
    }
}

}  // namespace

// Each caption is zeroed first and then gets at most kCaptionRoom - 1 characters, so it always
// ends with a zero byte.
void reset_parameters(SharedData& d) {
    for (std::size_t i = 0; i < kCaptions; ++i) {
        std::memset(d.captions[i], 0, kCaptionRoom);
        std::strncpy(d.captions[i], kDefaultCaptions[i], kCaptionRoom - 1);
    }
    // Integers not listed in kIntDefaults stay zero after this.
    std::memset(&d.parameters, 0, sizeof d.parameters);
    for (const IntDefault& def : kIntDefaults) d.parameters.integers[def.index] = def.value;
    const std::uint8_t exponent[4] = {0x00, 0x01, 0x00, 0x01};
    std::memcpy(d.parameters.public_exponent, exponent, 4);
}

// Numbers of 67 and above read as 0. Unlisted numbers below 67 read whatever is stored there,
// which is zero after a reset.
std::int32_t int_param(std::uint32_t index) {
    return index < 67 ? shared().parameters.integers[index] : 0;
}

std::string_view caption(std::uint32_t index) {
    // A number outside 40..64 gives an empty view. strnlen caps the length at kCaptionRoom - 1
    // even if the terminator were missing.
    if (index < param::kFirstCaption || index > param::kLastCaption) return {};
    const char* c = shared().captions[index - param::kFirstCaption];
    return {c, strnlen(c, kCaptionRoom - 1)};
}

// The caller must pass a number in 40..64, since nothing is checked here; text longer than
// kCaptionRoom - 1 is cut.
void put_caption(std::uint32_t index, std::string_view text) {
    char* c = shared().captions[index - param::kFirstCaption];
    std::memset(c, 0, kCaptionRoom);
    std::memcpy(c, text.data(), std::min(text.size(), kCaptionRoom - 1));
}

std::uint32_t change_int_param(std::uint32_t h, std::uint32_t index, std::int32_t value) {
    if (!known_int(index)) return QX_E_BAD_PARAM_INDEX;
    if (!in_range(index, value))
        return fail(QX_E_PARAM_RANGE, h, 0, "qx_change_def_int_param", "", "Parameter out of range");
    // The value is stored even for number 10, which then returns QX_E_NOT_SUPPORTED.
    shared().parameters.integers[index] = value;
    // Parameter 10 is kept but has no meaning on the software medium.
    return index == 10 ? QX_E_NOT_SUPPORTED : QX_OK;
}

std::uint32_t get_int_param(std::uint32_t index, std::uint32_t* out) {
    if (!known_int(index)) return QX_E_BAD_PARAM_INDEX;
    // With a null out, this only checks that the number is known. Negative stored values come out
    // reinterpreted as unsigned.
    if (out) *out = static_cast<std::uint32_t>(shared().parameters.integers[index]);
    return QX_OK;
}

std::uint32_t change_str_param(std::uint32_t h, std::uint32_t index, const char* value) {
    Parameters& p = shared().parameters;
    if (index == 2) {
        // Four bytes are copied as they stand, with no terminator search, so value must point to
        // at least four bytes. A null value leaves the exponent unchanged.
        if (value) std::memcpy(p.public_exponent, value, 4);
        return QX_OK;
    }
    // A null value counts as an empty string, which clears the access code or the caption.
    const std::string_view text = value ? std::string_view(value) : std::string_view();
    if (index == 14) {
        if (text.size() > 8)
            return fail(QX_E_PARAM_RANGE, h, 0, "qx_change_def_str_param", text, "String parameter too long");
        std::memset(p.access_code, 0, sizeof p.access_code);
        std::memcpy(p.access_code, text.data(), text.size());
        return QX_OK;
    }
    if (index >= param::kFirstCaption && index <= param::kLastCaption) {
        if (text.size() > kCaptionRoom - 1)
            return fail(QX_E_PARAM_RANGE, h, 0, "qx_change_def_str_param", text, "String parameter too long");
        put_caption(index, text);
        return QX_OK;
    }
    return QX_E_BAD_PARAM_INDEX;
}

std::uint32_t get_str_param(std::uint32_t index, char* out) {
    const Parameters& p = shared().parameters;
    if (index == 2) {
        // The caller's buffer needs four bytes for the exponent, the access code's length plus one
        // for number 14, or the caption's length plus one for a caption.
        if (out) std::memcpy(out, p.public_exponent, 4);
        return QX_OK;
    }
    if (index == 14) {
        if (out) std::memcpy(out, p.access_code, std::strlen(p.access_code) + 1);
        return QX_OK;
    }
    if (index >= param::kFirstCaption && index <= param::kLastCaption) {
        const std::string_view c = caption(index);
        if (out) {
            std::memcpy(out, c.data(), c.size());
            out[c.size()] = '\0';
        }
        return QX_OK;
    }
    return QX_E_BAD_PARAM_INDEX;
}

}  // namespace qnd::keymedia
