#include "platform/testing/scripted_responder.hpp"

#include <gtest/gtest.h>

#include <mutex>

namespace qnd::testing {
namespace {

// Prompts may come from a worker thread while the test thread scripts more.
std::mutex& script_mutex() {
    static std::mutex m;
    return m;
}

bool matches(const std::string& text, const std::string& wanted, bool whole) {
    return whole ? text == wanted : text.find(wanted) != std::string::npos;
}

std::string describe(const Prompt& prompt) {
    return "caption \"" + prompt.caption + "\", text \"" + prompt.text + "\"";
}

}  // namespace

ScriptedResponder::ScriptedResponder() : previous_(set_prompt_responder(this)) {}

ScriptedResponder::~ScriptedResponder() {
    set_prompt_responder(previous_);
    const std::lock_guard lock(script_mutex());
    for (const Expectation& left : script_) {
        ADD_FAILURE() << "expected prompt never came: " << (left.whole ? "\"" : "containing \"") << left.text
                      << "\"";
    }
}

ScriptedResponder& ScriptedResponder::expect(std::string text, int answer) {
    return expect(std::move(text), answer, nullptr);
}

ScriptedResponder& ScriptedResponder::expect_containing(std::string fragment, int answer) {
    return expect_containing(std::move(fragment), answer, nullptr);
}

ScriptedResponder& ScriptedResponder::expect(std::string text, int answer, std::function<void()> action) {
    const std::lock_guard lock(script_mutex());
    script_.push_back({std::move(text), true, answer, std::move(action)});
    return *this;
}

ScriptedResponder& ScriptedResponder::expect_containing(std::string fragment, int answer,
                                                        std::function<void()> action) {
    const std::lock_guard lock(script_mutex());
    script_.push_back({std::move(fragment), false, answer, std::move(action)});
    return *this;
}

int ScriptedResponder::answer(const Prompt& prompt) {
    std::unique_lock lock(script_mutex());
    seen_.push_back(prompt);
    if (!script_.empty() && matches(prompt.text, script_.front().text, script_.front().whole)) {
        const int answer = script_.front().answer;
        const std::function<void()> action = std::move(script_.front().action);
        script_.pop_front();
        lock.unlock();
        if (action) action();
        return answer;
    }
    if (script_.empty()) {
        ADD_FAILURE() << "unexpected prompt: " << describe(prompt);
    } else {
        ADD_FAILURE() << "unexpected prompt: " << describe(prompt) << "; expected "
                      << (script_.front().whole ? "\"" : "one containing \"") << script_.front().text << "\"";
    }
    return cancelling_answer(prompt.buttons);
}

}  // namespace qnd::testing
