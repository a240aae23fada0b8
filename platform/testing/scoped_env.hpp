#pragma once
// For tests: an environment variable set (or removed, with std::nullopt) for
// as long as the object lives, and put back as it was afterwards.
#include <array>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace qnd::testing {

class ScopedEnv {
public:
    ScopedEnv(const char* name, const std::optional<std::string>& value) : name_(name) {
        if (const char* old = std::getenv(name)) old_ = old;
        if (value) setenv(name, value->c_str(), 1);
        else unsetenv(name);
    }
    ~ScopedEnv() {
        if (old_) setenv(name_, old_->c_str(), 1);
        else unsetenv(name_);
    }
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;

private:
    const char* name_;
    std::optional<std::string> old_;
};

// The proxy variables removed for as long as the object lives, so that
// requests to a server of the test on loopback go straight to it.
class ScopedNoProxy {
public:
    ScopedNoProxy() {
        for (const char* name : kNames) cleared_.push_back(std::make_unique<ScopedEnv>(name, std::nullopt));
    }

private:
    static constexpr std::array kNames = {"http_proxy", "HTTP_PROXY", "https_proxy", "HTTPS_PROXY",
                                          "all_proxy",  "ALL_PROXY",  "no_proxy",    "NO_PROXY"};
    std::vector<std::unique_ptr<ScopedEnv>> cleared_;
};

}  // namespace qnd::testing
