#include "platform/Shell.h"

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <string_view>
#include <sys/wait.h>
#include <unistd.h>

namespace solvenda {

namespace {

std::string FindOnPath(std::string_view program)
{
    const char* path = std::getenv("PATH");
    std::string_view folders = path != nullptr ? path : "/usr/local/bin:/usr/bin:/bin";
    while (true) {
        const std::size_t colon = folders.find(':');
        const std::string_view folder = folders.substr(0, colon);
        std::string candidate = folder.empty() ? std::string(".") : std::string(folder);
        candidate += '/';
        candidate += program;
        if (::access(candidate.c_str(), X_OK) == 0) {
            return candidate;
        }
        if (colon == std::string_view::npos) {
            return {};
        }
        folders.remove_prefix(colon + 1);
    }
}

} // namespace

int OpenWithShell(const std::string& pathOrUrl)
{
    const std::string opener = FindOnPath("xdg-open");
    if (opener.empty()) {
        return kShellNoAssociation;
    }
    // Everything the child needs is prepared before fork: after it only async-signal-safe calls.
    const char* argv[] = {opener.c_str(), pathOrUrl.c_str(), nullptr};
    const pid_t child = ::fork();
    if (child < 0) {
        return kShellOutOfResources;
    }
    if (child == 0) {
        // The intermediate child exits at once and the opener is left to init, so the program
        // never waits for it and leaves no zombie behind.
        ::setsid();
        const pid_t grandchild = ::fork();
        if (grandchild != 0) {
            ::_exit(grandchild < 0 ? 1 : 0);
        }
        const int devNull = ::open("/dev/null", O_RDWR);
        if (devNull >= 0) {
            ::dup2(devNull, STDIN_FILENO);
            ::dup2(devNull, STDOUT_FILENO);
        }
        // The opened program may run for hours: it must not keep the program's files open, least
        // of all the lock files, whose record locks would then outlive the program's own handles.
        if (::close_range(3, ~0U, 0) != 0) {
            for (int fd = 3; fd < 4096; ++fd) {
                ::close(fd);
            }
        }
        sigset_t none;
        ::sigemptyset(&none);
        ::sigprocmask(SIG_SETMASK, &none, nullptr);
        ::execv(argv[0], const_cast<char* const*>(argv));
        ::_exit(127);
    }
    int status = 0;
    while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? kShellOpened : kShellOutOfResources;
}

} // namespace solvenda
