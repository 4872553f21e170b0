/*
 * Measures the peak resident memory of a function, run in a forked child, above that of an idle
 * child, with the peaks read through wait4.
 */
#include "support/peak_memory.h"

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

double child_peak(int (*f)(void), int *code) {
    pid_t pid = fork();
    if (pid == 0) _exit(f ? f() : 0);
    int status = 0;
    struct rusage ru = {};
    wait4(pid, &status, 0, &ru);
    // A killed child reports 128 plus its signal; ru_maxrss in KiB becomes MiB.
    if (code) *code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    return ru.ru_maxrss / 1024.0;
}

} // namespace

double peak_above_idle(int (*fn)(void), int *result) {
    double idle = child_peak(nullptr, nullptr);
    return child_peak(fn, result) - idle;
}
