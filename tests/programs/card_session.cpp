// kelvo_card_session PROGRAM [ARGS...]: runs PROGRAM beside a card reader of its own, for screenshots and
// trials of the card's exercise list without a reader: a private mount and network namespace (needs root),
// a private pcscd with the vsmartcard reader driver, and the project's virtual card holding a Chase and a
// Weight exercise for "Anna Berg". The reader starts empty, as a person comes to the platform:
//   SIGUSR1  puts the card in        SIGUSR2  takes it out
// Ends with PROGRAM's exit status (128 + signal when a signal ended it); 77 when the private reader cannot
// be set up (no root, pcscd or vpcd missing), before PROGRAM is started.
#include "tests/support/CardImageBuilder.h"
#include "tests/support/PrivatePcscd.h"
#include "tests/support/VirtualCard.h"

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <iostream>

using testsupport::CardImageBuilder;
using testsupport::PrivatePcscd;
using testsupport::VirtualCard;

namespace {

constexpr int kCannotRun = 77;

std::vector<std::uint8_t> sessionCard()
{
    // Chase: 120 s, Fast, Circle, Large (p[0] extra, p[1] seconds, p[2] unused, p[3] speed, p[4] course,
    // p[5] size); then the weight measurement.
    return CardImageBuilder()
        .name("Anna Berg")
        .code("00042")
        .height(171)
        .entry({.kind = 2, .parameters = {0, 120, 0, 0, 0, 2}})
        .entry({.kind = 5})
        .build();
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 2) {
        std::cerr << "usage: kelvo_card_session PROGRAM [ARGS...]\n";
        return 2;
    }
    if (const std::string reason = PrivatePcscd::enterPrivateNamespace(); !reason.empty()) {
        std::cerr << "kelvo_card_session: " << reason << '\n';
        return kCannotRun;
    }
    PrivatePcscd daemon;
    if (const std::string reason = daemon.start(true); !reason.empty()) {
        std::cerr << "kelvo_card_session: " << reason << '\n';
        return kCannotRun;
    }
    VirtualCard card(sessionCard());

    // The signals are taken one at a time by sigwait; the program gets the usual disposition back.
    sigset_t signals;
    sigemptyset(&signals);
    sigaddset(&signals, SIGUSR1);
    sigaddset(&signals, SIGUSR2);
    sigaddset(&signals, SIGCHLD);
    sigaddset(&signals, SIGTERM);
    sigaddset(&signals, SIGINT);
    sigprocmask(SIG_BLOCK, &signals, nullptr);

    const pid_t program = ::fork();
    if (program < 0) {
        std::perror("kelvo_card_session: fork");
        return kCannotRun;
    }
    if (program == 0) {
        sigprocmask(SIG_UNBLOCK, &signals, nullptr);
        ::execvp(argv[1], argv + 1);
        std::perror("kelvo_card_session: exec");
        ::_exit(127);
    }

    int status = 0;
    for (;;) {
        int signal = 0;
        if (sigwait(&signals, &signal) != 0)
            continue;
        if (signal == SIGUSR1) {
            std::cerr << "kelvo_card_session: card in: " << (card.insert() ? "yes" : "the reader did not take it")
                      << std::endl;
        } else if (signal == SIGUSR2) {
            card.remove();
            std::cerr << "kelvo_card_session: card out" << std::endl;
        } else if (signal == SIGTERM || signal == SIGINT) {
            ::kill(program, SIGTERM);
        } else if (::waitpid(program, &status, WNOHANG) == program) {
            break;
        }
    }
    card.remove();
    daemon.stop();
    if (WIFEXITED(status))
        return WEXITSTATUS(status);
    return 128 + (WIFSIGNALED(status) ? WTERMSIG(status) : 0);
}
