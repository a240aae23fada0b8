#include "platform/paths.hpp"

#include "platform/profile.hpp"
#include "platform/shared_state.hpp"
#include "platform/user_database.hpp"

#include <dlfcn.h>
#include <link.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <system_error>
#include <vector>

namespace qnd::paths {
namespace fs = std::filesystem;

namespace {

std::string env(const char* name) {
    const char* v = std::getenv(name);
    return v != nullptr ? std::string(v) : std::string();
}

fs::path home_dir() {
    std::string home = env("HOME");
    if (!home.empty()) return home;
    // CI and services may run without a login session.
    return user_home_from_database().value_or("/");
}

fs::path ensured(fs::path dir) {
    std::error_code ec;
    fs::create_directories(dir, ec);
    return dir;
}

// A folder is ours only when it is a real folder (not a link), owned by us and
// closed to everyone else; anything else could be steered by another user.
bool is_private_folder(const fs::path& dir) {
    struct stat st {};
    if (lstat(dir.c_str(), &st) != 0) return false;
    return S_ISDIR(st.st_mode) && st.st_uid == getuid() && (st.st_mode & 077) == 0;
}

// A folder that is missing is made, 0700, and then judged like any other
// (with its parents when asked: never the temporary folder itself).
bool made_private(const fs::path& dir, bool with_parents) {
    std::error_code ec;
    if (with_parents && dir.has_parent_path()) fs::create_directories(dir.parent_path(), ec);
    ::mkdir(dir.c_str(), 0700);
    return is_private_folder(dir);
}

void anchor_of_this_code() {}

// The folders of the installed layout, relative to the prefix, set by the
// build from the same values its install rules use.
#if !defined(QND_INSTALL_BINDIR) || !defined(QND_INSTALL_LIBDIR) || !defined(QND_INSTALL_DATADIR)
#error "the build must give the installed layout (cmake/QndTargets.cmake)"
#endif

}  // namespace

namespace detail {
// Kept apart from runtime_dir() so the refusal rules can be tried on folders
// of a test's own.
fs::path private_runtime_folder(const std::string& xdg, const fs::path& temporary, const fs::path& cache) {
    if (!xdg.empty() && made_private(xdg, true)) return xdg;
    const std::string user = std::to_string(getuid());
    const fs::path usual = temporary / ("quendaloft-" + user);
    if (made_private(usual, false)) return usual;
    // Someone else holds the usual name, or left it open: the user's own
    // cache, where no one else can make a folder, gives every process of the
    // user the same one.
    const fs::path own = cache / "quendaloft" / ("run-" + user + "-" + machine_name());
    (void)made_private(own, true);
    return own;  // callers refuse a lock file or section that is not private
}

namespace {
std::optional<fs::path> installation_prefix(const fs::path& code_dir) {
    // Only folders that end in the layout's own components count: "bin"
    // alone would take any folder of that name for an installation.
    for (const char* own : {QND_INSTALL_BINDIR, QND_INSTALL_LIBDIR}) {
        fs::path prefix = code_dir.lexically_normal();
        if (!prefix.has_filename()) prefix = prefix.parent_path();
        bool matches = true;
        const fs::path layout_part(own);
        std::vector<fs::path> parts(layout_part.begin(), layout_part.end());
        for (auto it = parts.rbegin(); it != parts.rend() && matches; ++it) {
            matches = prefix.filename() == *it;
            prefix = prefix.parent_path();
        }
        std::error_code ec;
        if (matches && fs::is_directory(prefix / QND_INSTALL_LIBDIR, ec)) return prefix;
    }
    return std::nullopt;
}
}  // namespace

InstalledFolders installed_folders() { return {QND_INSTALL_BINDIR, QND_INSTALL_LIBDIR, QND_INSTALL_DATADIR}; }

Layout layout_for(const fs::path& code_dir) {
    if (const auto prefix = installation_prefix(code_dir))
        return {*prefix / QND_INSTALL_LIBDIR, *prefix / QND_INSTALL_DATADIR, true};
    return {code_dir, code_dir, false};
}
}  // namespace detail

fs::path config_dir_location() {
    if (std::string w = env("QND_WINDIR"); !w.empty()) return w;
    std::string xdg = env("XDG_CONFIG_HOME");
    fs::path base = xdg.empty() ? home_dir() / ".config" : fs::path(xdg);
    return base / "quendaloft";
}

fs::path config_dir() { return ensured(config_dir_location()); }

namespace {

fs::path data_dir_location() {
    std::string xdg = env("XDG_DATA_HOME");
    fs::path base = xdg.empty() ? home_dir() / ".local" / "share" : fs::path(xdg);
    return base / "quendaloft";
}

}  // namespace

fs::path data_dir() { return ensured(data_dir_location()); }

fs::path certificate_store_location() { return data_dir_location() / "certificados"; }

fs::path certificate_store_dir() {
    (void)data_dir();
    const fs::path dir = certificate_store_location();
    ::mkdir(dir.c_str(), 0700);  // an existing folder keeps its mode
    return dir;
}

fs::path runtime_dir() {
    const std::string tmpdir = env("TMPDIR");
    const fs::path temporary = fs::path(tmpdir).is_absolute() ? fs::path(tmpdir) : fs::path("/tmp");
    const std::string cache = env("XDG_CACHE_HOME");
    return detail::private_runtime_folder(env("XDG_RUNTIME_DIR"), temporary,
                                          fs::path(cache).is_absolute() ? fs::path(cache) : home_dir() / ".cache");
}

fs::path shared_state_dir() { return find_shared_state_folder().folder; }

fs::path program_file() {
    std::error_code ec;
    fs::path exe = fs::read_symlink("/proc/self/exe", ec);
    if (ec) return {};
    return exe;
}

fs::path program_dir() {
    fs::path exe = program_file();
    if (exe.empty()) {
        std::error_code ec;
        return fs::current_path(ec);
    }
    return exe.parent_path();
}

namespace {
// The folder of the shared object (or program) that holds this code.
fs::path code_dir() {
    Dl_info info{};
    link_map* object = nullptr;
    if (dladdr1(reinterpret_cast<void*>(&anchor_of_this_code), &info, reinterpret_cast<void**>(&object),
                RTLD_DL_LINKMAP) != 0 &&
        object != nullptr && object->l_name != nullptr && object->l_name[0] == '\0') {
        // The main program is reported by its argv[0], which may be relative
        // to a folder the program has left since, or anything its starter chose.
        return program_dir();
    }
    if (info.dli_fname != nullptr && info.dli_fname[0] != '\0') {
        fs::path file(info.dli_fname);
        if (file.has_parent_path()) {
            std::error_code ec;
            fs::path canon = fs::weakly_canonical(file, ec);
            return (ec ? file : canon).parent_path();
        }
    }
    // The main program may be reported by its bare name.
    return program_dir();
}
}  // namespace

fs::path library_dir() {
    if (std::string dir = env("QND_LIBDIR"); !dir.empty()) return dir;
    return detail::layout_for(code_dir()).libraries;
}

fs::path shared_data_dir() { return detail::layout_for(code_dir()).data; }

bool installed() { return detail::layout_for(code_dir()).installed; }

std::string configured_installation_data_dir() {
    const std::string value = profile::get(profile::config_file("Qnd-lft.ini"), "Qnd-lft", "Path").value_or("");
    // The profile trims blanks around a value, not those inside its quotes.
    const auto first = value.find_first_not_of(' ');
    if (first == std::string::npos) return {};
    return value.substr(first, value.find_last_not_of(' ') - first + 1);
}

fs::path default_installation_data_dir() { return config_dir() / "QNDLFT"; }

fs::path installation_data_dir() {
    const std::string configured = configured_installation_data_dir();
    return configured.empty() ? default_installation_data_dir() : fs::path(configured);
}

namespace {
constexpr char ascii_lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }
constexpr char ascii_upper(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }
}  // namespace

bool iequals(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (ascii_lower(a[i]) != ascii_lower(b[i])) return false;
    return true;
}

bool has_extension(const fs::path& p, std::string_view ext) {
    return iequals(p.extension().string(), ext);
}

std::string upper_copy(std::string_view s) {
    std::string out(s);
    std::transform(out.begin(), out.end(), out.begin(), ascii_upper);
    return out;
}

std::string lower_copy(std::string_view s) {
    std::string out(s);
    std::transform(out.begin(), out.end(), out.begin(), ascii_lower);
    return out;
}

fs::path find_ignoring_case(const fs::path& folder, std::string_view name) {
    const fs::path exact = folder / fs::path(std::string(name));
    std::error_code ec;
    if (fs::exists(fs::symlink_status(exact, ec))) return exact;
    // Several spellings may coexist; take them in name order so the answer
    // does not depend on the directory's internal order.
    std::vector<std::string> matches;
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        std::string entry = it->path().filename().string();
        if (iequals(entry, name)) matches.push_back(std::move(entry));
    }
    if (matches.empty()) return exact;
    std::sort(matches.begin(), matches.end());
    return folder / matches.front();
}

}  // namespace qnd::paths
