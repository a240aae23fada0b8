#include "platform/profile.hpp"

#include "platform/latin1.hpp"

#include "platform/atomic_file.hpp"
#include "platform/paths.hpp"
#include "platform/read_file.hpp"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>
#include <random>
#include <vector>

namespace qnd::profile {
namespace fs = std::filesystem;

namespace {

// Names compare regardless of case, accented Latin-1 letters included
// ("SEÇÃO" names the section "Seção"): the client reads the section
// "Qnd-Lft" that the origin setup library writes as "Qnd-lft", and installers
// spell keys their own way.
bool same_name(std::string_view a, std::string_view b) { return latin1_iequals(a, b); }

bool is_blank(char c) { return c == ' ' || c == '\t' || c == '\v' || c == '\f' || c == '\r'; }

std::string_view trim(std::string_view s) {
    while (!s.empty() && is_blank(s.front())) s.remove_prefix(1);
    while (!s.empty() && is_blank(s.back())) s.remove_suffix(1);
    return s;
}

struct Line {
    enum class Kind { Other, Section, Key };
    std::string text;   // as in the file, without its line end
    Kind kind = Kind::Other;
    std::string name;   // section or key name, trimmed
    std::string value;  // key value, trimmed
};

std::vector<Line> parse(const std::string& content) {
    std::vector<Line> lines;
    bool in_section = false;
    std::size_t pos = 0;
    while (pos < content.size()) {
        std::size_t end = content.find('\n', pos);
        if (end == std::string::npos) end = content.size();
        std::string_view raw(content.data() + pos, end - pos);
        if (!raw.empty() && raw.back() == '\r') raw.remove_suffix(1);
        pos = end + 1;

        Line line;
        line.text = std::string(raw);
        const std::string_view body = trim(raw);
        if (!body.empty() && body.front() == '[') {
            const std::size_t close = body.rfind(']');
            if (close != std::string_view::npos) {
                line.kind = Line::Kind::Section;
                line.name = std::string(trim(body.substr(1, close - 1)));
                in_section = true;
            }
        } else if (in_section && !body.empty() && body.front() != ';') {
            const std::size_t eq = body.find('=');
            if (eq != std::string_view::npos && !trim(body.substr(0, eq)).empty()) {
                line.kind = Line::Kind::Key;
                line.name = std::string(trim(body.substr(0, eq)));
                line.value = std::string(trim(body.substr(eq + 1)));
            }
        }
        lines.push_back(std::move(line));
    }
    return lines;
}

// A bare name lives in the configuration folder, as a bare profile name lived
// in the Windows directory; any name is matched regardless of case.
fs::path resolve(const fs::path& file) {
    if (!file.has_parent_path()) return config_file(file.string());
    return paths::find_ignoring_case(file.parent_path(), file.filename().string());
}

// Far beyond any settings file; a larger one, or one that is not a regular
// file, reads as unreadable (and so is never replaced by a write).
constexpr std::size_t kLargestProfile = std::size_t{16} << 20;

std::optional<std::string> read_all(const fs::path& file) {
    ReadResult r = read_regular_file(file, kLargestProfile);
    if (!r.ok()) return std::nullopt;
    return std::move(r.bytes);
}

struct Found {
    std::size_t section = SIZE_MAX;   // index of the first matching section line
    std::size_t end = SIZE_MAX;       // one past its last line
    std::size_t key = SIZE_MAX;       // index of the first matching key line in it
};

Found locate(const std::vector<Line>& lines, std::string_view section, std::string_view key) {
    Found f;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        if (lines[i].kind == Line::Kind::Section && same_name(lines[i].name, trim(section))) {
            f.section = i;
            break;
        }
    }
    if (f.section == SIZE_MAX) return f;
    f.end = lines.size();
    for (std::size_t i = f.section + 1; i < lines.size(); ++i) {
        if (lines[i].kind == Line::Kind::Section) {
            f.end = i;
            break;
        }
        if (f.key == SIZE_MAX && lines[i].kind == Line::Kind::Key && same_name(lines[i].name, trim(key)))
            f.key = i;
    }
    return f;
}

// One pair of quotes around a value is not part of it: settings files
// written by installers and by hand quote paths that hold blanks.
std::string unquoted(std::string v) {
    if (v.size() >= 2 && (v.front() == '"' || v.front() == '\'') && v.back() == v.front())
        return v.substr(1, v.size() - 2);
    return v;
}

// A line end or NUL inside a name or value would add lines of its own to the
// file (a key or section the caller never wrote), so such writes are refused.
bool writable_text(std::string_view s) {
    return s.find_first_of(std::string_view("\r\n\0", 3)) == std::string_view::npos;
}

class DirLock {
public:
    explicit DirLock(const fs::path& dir) : fd_(::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)) {
        if (fd_ >= 0) ::flock(fd_, LOCK_EX);
    }
    ~DirLock() {
        if (fd_ >= 0) ::close(fd_);  // closing drops the lock
    }
    DirLock(const DirLock&) = delete;
    DirLock& operator=(const DirLock&) = delete;

private:
    int fd_;
};

// The old file or the new one, never half of one; the file keeps its mode,
// and a new one is the user's alone: settings files hold passwords and keys
// (Korvane32.ini's SenhaChave, qxsoft32.ini's access code). Written once the
// new file stands, even if its folder's flush then failed: the new value is
// what every later read gets.
bool replace_atomically(const fs::path& target, const std::string& data) {
    return replace_file(target, data, NewFileMode::KeepExistingElsePrivate).replaced();
}

}  // namespace

namespace {

std::optional<std::string> value_in(const std::optional<std::string>& content, std::string_view section,
                                    std::string_view key) {
    if (!content) return std::nullopt;
    const std::vector<Line> lines = parse(*content);
    const Found f = locate(lines, section, key);
    if (f.key == SIZE_MAX) return std::nullopt;
    return unquoted(lines[f.key].value);
}

int int_of(const std::optional<std::string>& value, int fallback) {
    if (!value) return fallback;
    std::string_view s = *value;
    bool negative = false;
    if (!s.empty() && (s.front() == '-' || s.front() == '+')) {
        negative = s.front() == '-';
        s.remove_prefix(1);
    }
    if (s.empty() || s.front() < '0' || s.front() > '9') return fallback;
    long long n = 0;
    for (char c : s) {
        if (c < '0' || c > '9') break;
        n = n * 10 + (c - '0');
        if (n > static_cast<long long>(INT_MAX) + 1) break;
    }
    if (negative) n = -n;
    if (n > INT_MAX) return INT_MAX;
    if (n < INT_MIN) return INT_MIN;
    return static_cast<int>(n);
}

}  // namespace

std::optional<std::string> get(const fs::path& file, std::string_view section, std::string_view key) {
    return value_in(read_all(resolve(file)), section, key);
}

Snapshot::Snapshot(const fs::path& file) : content_(read_all(resolve(file))) {}

std::optional<std::string> Snapshot::get(std::string_view section, std::string_view key) const {
    return value_in(content_, section, key);
}

int Snapshot::get_int(std::string_view section, std::string_view key, int fallback) const {
    return int_of(get(section, key), fallback);
}

std::size_t get_string(const fs::path& file, std::string_view section, std::string_view key,
                       std::string_view fallback, char* out, std::size_t size) {
    if (out == nullptr || size == 0) return 0;
    const std::optional<std::string> value = get(file, section, key);
    std::string_view text = value ? std::string_view(*value) : fallback;
    if (!value) {
        while (!text.empty() && is_blank(text.back())) text.remove_suffix(1);
    }
    const std::size_t n = std::min(text.size(), size - 1);
    std::memcpy(out, text.data(), n);
    out[n] = '\0';
    return n;
}

int get_int(const fs::path& file, std::string_view section, std::string_view key, int fallback) {
    return int_of(get(file, section, key), fallback);
}

bool write_string(const fs::path& file, std::string_view section, std::string_view key,
                  std::string_view value) {
    const std::string_view sec = trim(section);
    const std::string_view k = trim(key);
    if (sec.empty() || k.empty() || !writable_text(sec) || !writable_text(k) || !writable_text(value))
        return false;
    if (sec.find(']') != std::string_view::npos || k.find('=') != std::string_view::npos ||
        k.front() == '[' || k.front() == ';')
        return false;

    fs::path target = resolve(file);
    std::error_code ec;
    if (fs::is_symlink(target, ec)) {
        fs::path real = fs::canonical(target, ec);
        if (!ec) target = real;
    }
    const fs::path dir = target.parent_path().empty() ? fs::path(".") : target.parent_path();
    const DirLock lock(dir);  // writers in one folder take turns: no lost update

    std::string content;
    if (std::optional<std::string> existing = read_all(target)) {
        content = std::move(*existing);
    } else if (fs::exists(target, ec)) {
        return false;  // there but unreadable: never replace what we could not read
    }

    std::vector<Line> lines = parse(content);
    const Found f = locate(lines, sec, k);
    const std::string new_line = std::string(k) + "=" + std::string(value);
    if (f.key != SIZE_MAX) {
        const Line& old = lines[f.key];
        const std::string written = old.name + "=" + std::string(value);
        if (trim(old.text) == written) return true;  // nothing to change
        lines[f.key].text = written;  // keeps the key's own spelling
    } else if (f.section != SIZE_MAX) {
        std::size_t at = f.section + 1;
        for (std::size_t i = f.section + 1; i < f.end; ++i)
            if (!trim(lines[i].text).empty()) at = i + 1;
        Line added;
        added.text = new_line;
        lines.insert(lines.begin() + static_cast<std::ptrdiff_t>(at), std::move(added));
    } else {
        if (!lines.empty() && !trim(lines.back().text).empty()) lines.push_back(Line{});
        Line header;
        header.text = "[" + std::string(sec) + "]";
        lines.push_back(std::move(header));
        Line added;
        added.text = new_line;
        lines.push_back(std::move(added));
    }

    std::string out;
    out.reserve(content.size() + new_line.size() + 64);
    for (const Line& line : lines) {
        out += line.text;
        out += "\r\n";
    }
    return replace_atomically(target, out);
}

std::vector<std::string> sections(const fs::path& file) {
    std::vector<std::string> names;
    const std::optional<std::string> content = read_all(resolve(file));
    if (!content) return names;
    for (const Line& line : parse(*content)) {
        if (line.kind != Line::Kind::Section) continue;
        bool seen = false;
        for (const std::string& n : names) seen = seen || same_name(n, line.name);
        if (!seen) names.push_back(line.name);
    }
    return names;
}

fs::path config_file(std::string_view name) {
    return paths::find_ignoring_case(paths::config_dir(), name);
}

}  // namespace qnd::profile
