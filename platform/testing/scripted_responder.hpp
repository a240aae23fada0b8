#pragma once
// For tests: answers prompts from a script, by exact text, in order, and
// fails the running test on any prompt it did not expect or on an expected
// prompt that never came. Installs itself for its lifetime.
#include "platform/gui/prompt.hpp"

#include <deque>
#include <functional>
#include <string>
#include <vector>

namespace qnd::testing {

class ScriptedResponder : public PromptResponder {
public:
    ScriptedResponder();
    ~ScriptedResponder() override;  // fails the test when expectations are left

    // Expect a prompt whose text (Latin-1) is exactly `text`, answer `answer`.
    ScriptedResponder& expect(std::string text, int answer = IDOK);
    // Expect a prompt whose text contains `fragment`.
    ScriptedResponder& expect_containing(std::string fragment, int answer = IDOK);
    // The same, and run `action` when the prompt arrives, before the answer
    // goes back: what the user does meanwhile (changes a diskette, copies a
    // file). The action runs outside the script's lock, so it may script more.
    ScriptedResponder& expect(std::string text, int answer, std::function<void()> action);
    ScriptedResponder& expect_containing(std::string fragment, int answer, std::function<void()> action);
    // Expect a secret prompt whose text is exactly `text`; type `secret`.
    ScriptedResponder& expect_secret(std::string text, std::string secret);
    // Expect a secret prompt whose text is exactly `text`; cancel it.
    ScriptedResponder& expect_secret_cancelled(std::string text);

    int answer(const Prompt& prompt) override;
    bool answer_secret(const SecretPrompt& prompt, SecretText& secret) override;
    const std::vector<Prompt>& seen() const { return seen_; }
    // The texts of the secret prompts seen, in order.
    const std::vector<std::string>& secrets_asked() const { return secrets_asked_; }

private:
    struct Expectation {
        std::string text;
        bool whole;
        int answer;
        bool secret = false;      // a secret prompt: answer IDOK types `typed`, else cancels
        std::string typed;
        std::function<void()> action;   // run when the prompt arrives
    };
    std::deque<Expectation> script_;
    std::vector<Prompt> seen_;
    std::vector<std::string> secrets_asked_;
    PromptResponder* previous_ = nullptr;
};

}  // namespace qnd::testing
