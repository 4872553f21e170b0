// Termination requests from outside the game end the run the way the window's close button does,
// so that everything the game saves at its end is saved: SIGTERM (a shutdown or a plain kill),
// SIGHUP (the terminal or the session went away) and SIGINT (Ctrl+C).
#include <csignal>

#include "platform/platform.h"

namespace {

volatile sig_atomic_t g_termination;

void on_termination(int) {
    g_termination = 1;
}

} // namespace

void platform_catch_termination(void) {
    struct sigaction sa = {};
    sa.sa_handler = on_termination;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = SA_RESTART;
    static const int caught[] = {SIGTERM, SIGHUP, SIGINT};
    for (int sig : caught)
        sigaction(sig, &sa, nullptr);
}

int platform_take_termination(void) {
    if (!g_termination) return 0;
    g_termination = 0;
    return 1;
}
