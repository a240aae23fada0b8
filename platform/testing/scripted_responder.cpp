/*
 * Answers prompts from a queue of expectations for as long as the object is installed as the
 * prompt responder. Each expect call appends to the back of `script_`, and answer and
 * answer_secret only ever compare a prompt with the front entry. A match pops that entry and
 * returns its scripted answer; a mismatch adds a test failure, leaves the script untouched and
 * gives a cancelling answer. All instances share one mutex guarding the script, so a worker thread
 * may prompt while the test thread adds entries, and the destructor reports every entry still
 * queued.
 */
#include "platform/testing/scripted_responder.hpp"

#include <gtest/gtest.h>

#include <mutex>

namespace qnd::testing {
namespace {

// Prompts may come from a worker thread while the test thread scripts more.
std::mutex& script_mutex() {
    // A function-local static, so it is built on first use and is shared by every
    // ScriptedResponder, not one per object.
    static std::mutex m;
    return m;
}

// With `whole` the texts must be equal; otherwise `wanted` need only occur somewhere. "Insert
// diskette 2" against "diskette" matches when `whole` is false and fails when it is true.
bool matches(const std::string& text, const std::string& wanted, bool whole) {
    return whole ? text == wanted : text.find(wanted) != std::string::npos;
}

std::string describe(const Prompt& prompt) {
    return "caption \"" + prompt.caption + "\", text \"" + prompt.text + "\"";
}

}  // namespace

// The responder installed before this one is kept in `previous_` and handed back to
// set_prompt_responder by the destructor.
ScriptedResponder::ScriptedResponder() : previous_(set_prompt_responder(this)) {}

ScriptedResponder::~ScriptedResponder() {
    // The earlier responder is restored before the leftovers are reported, and each unmet
    // expectation gives its own failure.
    set_prompt_responder(previous_);
    const std::lock_guard lock(script_mutex());
    for (const Expectation& left : script_) {
        ADD_FAILURE() << "expected " << (left.secret ? "secret " : "") << "prompt never came: "
                      << (left.whole ? "\"" : "containing \"") << left.text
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
    // Fields in declaration order: the text, exact match, the answer, not secret, nothing to type,
    // then the action.
    script_.push_back({std::move(text), true, answer, false, {}, std::move(action)});
    return *this;
}

ScriptedResponder& ScriptedResponder::expect_containing(std::string fragment, int answer,
                                                        std::function<void()> action) {
    const std::lock_guard lock(script_mutex());
    script_.push_back({std::move(fragment), false, answer, false, {}, std::move(action)});
    return *this;
}

ScriptedResponder& ScriptedResponder::expect_secret(std::string text, std::string secret) {
    const std::lock_guard lock(script_mutex());
    script_.push_back({std::move(text), true, IDOK, true, std::move(secret), nullptr});
    return *this;
}

ScriptedResponder& ScriptedResponder::expect_secret_cancelled(std::string text) {
    const std::lock_guard lock(script_mutex());
    // Scripted as IDCANCEL, so answer_secret returns false and leaves `secret` empty.
    script_.push_back({std::move(text), true, IDCANCEL, true, {}, nullptr});
    return *this;
}

bool ScriptedResponder::answer_secret(const SecretPrompt& prompt, SecretText& secret) {
    const std::lock_guard lock(script_mutex());
    // Every secret prompt is recorded, whether or not it matches.
    secrets_asked_.push_back(prompt.text);
    // Cleared first, so a cancelled or unexpected prompt never hands back text from an earlier
    // call.
    secret.clear();
    // Secret prompts always need the exact text, whatever `whole` holds, and a prompt scripted
    // further back in the queue does not count.
    if (!script_.empty() && script_.front().secret && prompt.text == script_.front().text) {
        const bool typed = script_.front().answer == IDOK;
        if (typed) secret.assign(script_.front().typed);
        script_.pop_front();
        return typed;
    }
    if (script_.empty()) {
        ADD_FAILURE() << "unexpected secret prompt: \"" << prompt.text << "\"";
    } else {
        ADD_FAILURE() << "unexpected secret prompt: \"" << prompt.text << "\"; expected "
                      << (script_.front().secret ? "the secret prompt \"" : "the prompt \"") << script_.front().text
                      << "\"";
    }
    // A mismatch consumes nothing, so the front expectation stays queued and is reported again by
    // the destructor if it never comes.
    return false;
}

int ScriptedResponder::answer(const Prompt& prompt) {
    std::unique_lock lock(script_mutex());
    seen_.push_back(prompt);
    if (!script_.empty() && !script_.front().secret &&
        matches(prompt.text, script_.front().text, script_.front().whole)) {
        const int answer = script_.front().answer;
        // Moved out before pop_front destroys the entry.
        const std::function<void()> action = std::move(script_.front().action);
        script_.pop_front();
        // Unlocked before the action runs, because the action may call expect and std::mutex
        // cannot be locked twice by one thread.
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
