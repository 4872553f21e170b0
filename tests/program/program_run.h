// Runs the program as its executable does (start-up, the main loop, shutdown) with a look at
// every frame: each_frame(n) is called after the loop's frame n (1, 2, ...). The tests that
// drive the game through its own start-up share it.
#pragma once

#include "program/program_loop.h"
#include "program/program_main.h"

#include <functional>
#include <string>
#include <vector>

inline int program_run_frames(std::vector<std::string> args,
                              const std::function<void(int frame)> &each_frame) {
    args.insert(args.begin(), "zelvo");
    std::vector<char *> argv;
    for (auto &a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    int rc = program_start((int)args.size(), argv.data());
    if (rc != PROGRAM_GO_ON) return rc;
    int frames = 0;
    while (program_loop_frame())
        if (each_frame) each_frame(++frames);
    return program_shutdown();
}
