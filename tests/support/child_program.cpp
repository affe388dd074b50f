// A program run in a child process with a time limit (child_program.hpp).
#include "child_program.hpp"

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

namespace test {

// Forks; in the child, standard output and standard error both go to one pipe, the environment
// changes, folder and in_child hook are applied, and args[0] is started with execv; the parent
// reads the pipe until end of file, an error or the deadline, then reaps the child.
program_run run_program(const program_launch& launch)
{
    program_run r;
    int out[2];
    // With no program or no pipe, r comes back as made: status -1, no output, not hung.
    if (launch.args.empty() || pipe(out) != 0)
        return r;
    // The copy gives execv the writable char pointers it takes, and it outlives the fork.
    std::vector<std::string> args = launch.args;
    std::vector<char*> argv;
    for (std::string& a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    const pid_t pid = fork();
    if (pid == 0) {
        dup2(out[1], STDOUT_FILENO);
        dup2(out[1], STDERR_FILENO);
        close(out[0]);
        close(out[1]);
        for (const auto& [name, value] : launch.environment) {
            if (value)
                setenv(name.c_str(), value->c_str(), 1);
            else
                unsetenv(name.c_str());
        }
        // Exit status 126 reports a folder that could not be entered, and 127 (below) an execv
        // that failed.
        if (!launch.folder.empty() && chdir(launch.folder.c_str()) != 0)
            _exit(126);
        if (launch.in_child)
            launch.in_child();
        execv(argv[0], argv.data());
        _exit(127);
    }
    // The parent drops its write end so that read reports end of file once the child and its heirs
    // have closed theirs.
    close(out[1]);
    if (pid < 0) {
        close(out[0]);
        return r;
    }
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(launch.seconds);
    char buf[4096];
    for (;;) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        // At the time limit the child is killed, and waitpid then reaps it, so status becomes 128
        // + 9 = 137.
        if (left.count() <= 0) {
            r.hung = true;
            kill(pid, SIGKILL);
            break;
        }
        pollfd p{out[0], POLLIN, 0};
        // An interrupted poll leaves revents at 0 and the loop waits again with the time that is
        // left.
        if (poll(&p, 1, static_cast<int>(left.count())) < 0 && errno != EINTR)
            break;
        if (p.revents == 0)
            continue;
        const ssize_t got = read(out[0], buf, sizeof buf);
        if (got <= 0)
            break;
        r.output.append(buf, static_cast<std::size_t>(got));
    }
    close(out[0]);
    int status = 0;
    if (waitpid(pid, &status, 0) == pid)
        r.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    return r;
}

} // namespace test
