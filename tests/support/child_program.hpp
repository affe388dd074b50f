// Runs a program in a child process, as a user starts it: its own
// arguments, environment changes and folder, its output captured, and a
// time limit after which it counts as hung and is killed.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace test {

struct program_run {
    std::string output;  // standard output and standard error together
    int status = -1;     // the exit status, or 128 + the signal that ended it
    bool hung = false;   // killed at the time limit
};

struct program_launch {
    std::vector<std::string> args;  // args[0] is the program
    // Variables to set (a value) or remove (none).
    std::vector<std::pair<std::string, std::optional<std::string>>> environment;
    std::string folder;  // the current folder; empty: the caller's
    int seconds = 120;
    // Run in the child just before the program starts (a resource limit).
    std::function<void()> in_child;
};

program_run run_program(const program_launch& launch);

} // namespace test
