// A fresh temporary folder per test, removed with everything in it afterwards.
#pragma once

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>
#include <unistd.h>
#include <vector>

#include <gtest/gtest.h>

#include "platform/Files.h"

namespace solvenda {

class TestFolder
{
public:
    TestFolder()
    {
        // Memory-backed when the machine has it: every atomic write flushes to disk, and the suite
        // should not wait for the disk.
        std::error_code ec;
        const auto base = std::filesystem::is_directory("/dev/shm", ec) && ::access("/dev/shm", W_OK) == 0
                              ? std::filesystem::path("/dev/shm")
                              : std::filesystem::temp_directory_path();
        std::string pattern = (base / "solvenda-test-XXXXXX").string();
        if (::mkdtemp(pattern.data()) == nullptr) {
            ADD_FAILURE() << "mkdtemp failed";
        }
        m_path = pattern;
    }
    TestFolder(const TestFolder&) = delete;
    TestFolder& operator=(const TestFolder&) = delete;
    ~TestFolder()
    {
        std::error_code ec;
        std::filesystem::remove_all(m_path, ec);
    }

    const std::filesystem::path& Path() const { return m_path; }
    std::filesystem::path operator/(const std::filesystem::path& relative) const { return m_path / relative; }

    // Writes a file (creating its folders) with exactly these bytes.
    std::filesystem::path Write(const std::filesystem::path& relative, std::string_view bytes) const
    {
        const auto path = m_path / relative;
        std::filesystem::create_directories(path.parent_path());
        WriteFileAtomic(path, bytes);
        return path;
    }

    std::string Read(const std::filesystem::path& relative) const
    {
        return ReadWholeFile(m_path / relative).value_or("<missing>");
    }

    // The names in the folder, sorted.
    std::vector<std::string> Names(const std::filesystem::path& relative = {}) const
    {
        std::vector<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator(m_path / relative)) {
            names.push_back(entry.path().filename().string());
        }
        std::sort(names.begin(), names.end());
        return names;
    }

private:
    std::filesystem::path m_path;
};

} // namespace solvenda
