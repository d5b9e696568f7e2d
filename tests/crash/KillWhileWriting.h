// Runs a writer in a child process (fork) and kills it with SIGKILL at a random moment while it
// writes, many times over; after each kill the caller checks what the writer left on disk.
#pragma once

#include <chrono>
#include <cstdlib>
#include <functional>
#include <random>
#include <signal.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

#include <gtest/gtest.h>

namespace solvenda {

struct KillOptions
{
    int rounds = 30;
    // The kill falls uniformly into this many microseconds after the child's first write.
    int windowMicroseconds = 20'000;
    unsigned seed = 20250101;
};

// `write(i)` is called in the child for i = 0, 1, 2, ... until the kill; it must not fail (a child
// that dies of anything but the kill fails the test). `verify()` runs in this process after each
// kill.
inline void KillWhileWriting(const std::function<void(unsigned)>& write,
                             const std::function<void()>& verify,
                             KillOptions options = {})
{
    std::mt19937 random(options.seed);
    for (int round = 0; round < options.rounds; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        int ready[2];
        ASSERT_EQ(::pipe(ready), 0);
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            ::close(ready[0]);
            for (unsigned i = 0;; ++i) {
                write(i);
                if (i == 0) {
                    const char done = 1;
                    (void)!::write(ready[1], &done, 1);
                    ::close(ready[1]);
                }
            }
        }
        ::close(ready[1]);
        char done = 0;
        const bool started = ::read(ready[0], &done, 1) == 1;
        ::close(ready[0]);
        if (started) {
            std::this_thread::sleep_for(std::chrono::microseconds(random() % options.windowMicroseconds));
        }
        ::kill(child, SIGKILL);
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        ASSERT_TRUE(started && WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL)
            << "the writer failed on its own before the kill (status " << status << ")";
        verify();
        if (::testing::Test::HasFatalFailure()) {
            return;
        }
    }
}

} // namespace solvenda
