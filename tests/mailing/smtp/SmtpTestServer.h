// The SMTP peer of the mail tests: smtp_server.py (aiosmtpd) on 127.0.0.1 in a child process, on
// a free port it prints; ended when the object goes (stdin closed, then SIGKILL after 5 s). Its
// accepted messages come back as the JSON records the script writes.
#pragma once

#include <algorithm>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <poll.h>
#include <signal.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include <nlohmann/json.hpp>

namespace solvenda {

// One server process; the port it printed, its messages.
class SmtpServer
{
public:
    explicit SmtpServer(std::vector<std::string> options, std::filesystem::path out = {})
        : m_out(std::move(out))
    {
        std::vector<std::string> args = {"/usr/bin/python3", SOLVENDA_SMTP_SERVER};
        if (!m_out.empty()) {
            std::filesystem::create_directories(m_out);
            args.insert(args.end(), {"--out", m_out.string()});
        }
        args.insert(args.end(), options.begin(), options.end());
        int toChild[2];
        int fromChild[2];
        if (pipe(toChild) != 0 || pipe(fromChild) != 0) {
            return;
        }
        m_pid = fork();
        if (m_pid == 0) {
            dup2(toChild[0], 0);
            dup2(fromChild[1], 1);
            close(toChild[1]);
            close(fromChild[0]);
            std::vector<char*> argv;
            for (std::string& arg : args) {
                argv.push_back(arg.data());
            }
            argv.push_back(nullptr);
            execv(argv[0], argv.data());
            _exit(127);
        }
        close(toChild[0]);
        close(fromChild[1]);
        m_stdin = toChild[1];
        // The first line is the port; 20 s for Python to start.
        std::string line;
        pollfd fd{fromChild[0], POLLIN, 0};
        while (line.find('\n') == std::string::npos && poll(&fd, 1, 20'000) > 0) {
            char buffer[64];
            const ssize_t got = read(fromChild[0], buffer, sizeof buffer);
            if (got <= 0) {
                break;
            }
            line.append(buffer, static_cast<std::size_t>(got));
        }
        close(fromChild[0]);
        port = line.empty() ? 0 : std::atoi(line.c_str());
    }
    ~SmtpServer()
    {
        if (m_stdin >= 0) {
            close(m_stdin);
        }
        if (m_pid > 0) {
            for (int i = 0; i < 50; ++i) {
                if (waitpid(m_pid, nullptr, WNOHANG) == m_pid) {
                    return;
                }
                usleep(100'000);
            }
            kill(m_pid, SIGKILL);
            waitpid(m_pid, nullptr, 0);
        }
    }

    std::vector<nlohmann::json> Messages() const
    {
        std::vector<std::filesystem::path> files;
        for (const auto& entry : std::filesystem::directory_iterator(m_out)) {
            if (entry.path().extension() == ".json") {
                files.push_back(entry.path());
            }
        }
        std::sort(files.begin(), files.end());
        std::vector<nlohmann::json> messages;
        for (const std::filesystem::path& file : files) {
            std::ifstream in(file);
            messages.push_back(nlohmann::json::parse(in));
        }
        return messages;
    }

    int port = 0;

private:
    std::filesystem::path m_out;
    pid_t m_pid = -1;
    int m_stdin = -1;
};

} // namespace solvenda
