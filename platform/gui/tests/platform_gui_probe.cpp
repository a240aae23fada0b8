// Another process for the platform GUI tests.
//   platform_gui_probe open <title>    exit 0 when the title is open, 1 when not
//   platform_gui_probe raise <title>   exit 0 when the holder acknowledged
//   platform_gui_probe hold <title>    registers the title, writes "ready", waits to be killed
//   platform_gui_probe ask <text>      no application yet: makes one if it can, asks a Yes/No
//                                      question (pressing Yes on the box when one shows) and
//                                      writes "<gui 0|1> <answer>"
//   platform_gui_probe ask-core <text> the same with a console-only application already there
//   platform_gui_probe cancel -        no application yet: makes one if it can and writes the
//                                      text of a button box's Cancel button
//   platform_gui_probe library-ask <text>     as a library called by a program without Qt: asks a
//                                      Yes/No question and writes "<application 0|1> <answer>"
//   platform_gui_probe library-secret <text>  the same with a password prompt: "<application 0|1>
//                                      <1 given, 0 cancelled>"
#include "platform/gui/application.hpp"
#include "platform/gui/prompt.hpp"
#include "platform/gui/window_titles.hpp"

#include <QApplication>
#include <QDialogButtonBox>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>

#include <cstdio>
#include <cstring>

#include <unistd.h>

namespace {

int ask_and_report(const char* text) {
    const bool gui = qnd::gui::ensure_application();
    QTimer presser;
    if (gui) {
        QObject::connect(&presser, &QTimer::timeout, [&] {
            if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
                presser.stop();
                box->button(QMessageBox::Yes)->click();
            }
        });
        presser.start(10);
    }
    qnd::Prompt prompt;
    prompt.caption = "Probe";
    prompt.text = text;
    prompt.buttons = qnd::Buttons::YesNo;
    const int answer = qnd::ask(prompt);
    std::printf("%d %d\n", gui ? 1 : 0, answer);
    return 0;
}

int ask_as_a_library(const char* text, bool secret) {
    int answer = 0;
    if (secret) {
        qnd::SecretPrompt prompt;
        prompt.caption = "Probe";
        prompt.text = text;
        qnd::SecretText given;
        answer = qnd::ask_secret(prompt, given) ? 1 : 0;
    } else {
        qnd::Prompt prompt;
        prompt.caption = "Probe";
        prompt.text = text;
        prompt.buttons = qnd::Buttons::YesNo;
        answer = qnd::ask(prompt);
    }
    std::printf("%d %d\n", QCoreApplication::instance() != nullptr ? 1 : 0, answer);
    return 0;
}

int cancel_text() {
    if (!qnd::gui::ensure_application()) return 1;
    QDialogButtonBox box(QDialogButtonBox::Cancel);
    std::printf("%s\n", box.button(QDialogButtonBox::Cancel)->text().toUtf8().constData());
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) return 2;
    const char* mode = argv[1];
    const char* arg = argv[2];
    if (std::strcmp(mode, "open") == 0) return qnd::window_title_open(arg) ? 0 : 1;
    if (std::strcmp(mode, "raise") == 0) return qnd::raise_window(arg) ? 0 : 1;
    if (std::strcmp(mode, "hold") == 0) {
        const qnd::WindowTitleRegistration registration(arg);
        std::puts("ready");
        std::fflush(stdout);
        for (;;) ::pause();
    }
    if (std::strcmp(mode, "ask") == 0) return ask_and_report(arg);
    if (std::strcmp(mode, "cancel") == 0) return cancel_text();
    if (std::strcmp(mode, "library-ask") == 0) return ask_as_a_library(arg, false);
    if (std::strcmp(mode, "library-secret") == 0) return ask_as_a_library(arg, true);
    if (std::strcmp(mode, "ask-core") == 0) {
        QCoreApplication app(argc, argv);
        return ask_and_report(arg);
    }
    return 2;
}
