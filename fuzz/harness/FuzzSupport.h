// What every fuzz harness shares: a reader that takes typed pieces off the input, a check that
// aborts with a message (a finding, for libFuzzer as for the regression replay), and a scratch
// folder of the process for harnesses that must hand their input to a reader as a file.
//
// A harness is a plain function of the input bytes that returns 0. It is linked into its libFuzzer
// target (fuzz/FuzzEntry.cpp) and into the regression suite (tests/fuzz_regressions), which replays
// the seed corpus and every saved finding through it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

namespace solvenda {
class MemTable;
}

namespace solvenda::fuzz {

// Ends the process with the message when the condition fails: a broken promise of the code under
// test is a finding like a crash.
void Check(bool condition, std::string_view what);

// Takes pieces off the front of the input; every piece is shorter when the input runs out.
class FuzzInput
{
public:
    FuzzInput(const std::uint8_t* data, std::size_t size)
        : m_rest(reinterpret_cast<const char*>(data), size)
    {}

    bool Empty() const { return m_rest.empty(); }
    std::uint8_t Byte();
    // Text up to the next separator byte (which is dropped), or the rest.
    std::string_view Until(char separator);
    std::string_view Take(std::size_t count);
    std::string_view Rest();

private:
    std::string_view m_rest;
};

// Strict UTF-8: no overlong forms, surrogates or code points above U+10FFFF.
bool IsUtf8(std::string_view text);

// The fields the table harnesses and their seeds share, one of every type: Doklad (string 20),
// IntFiltr (integer), ID (auto-increment), DiscardDoklad (boolean), Kurz (float), ZbyvaUhr (money),
// Splatno (date-time), Poznamka (memo).
void AddEveryTypeFields(MemTable& table);

// A saved MemTable of that format version around this body: magic, version, length and the body's
// checksum, so that mutations reach the decoding of fields and rows instead of stopping at the
// checksum.
std::string SavedTableWithBody(std::string_view body, std::uint32_t version);

// A folder of this process under /dev/shm (or the temporary folder), created on first use and
// removed when the process ends normally.
const std::filesystem::path& ScratchFolder();

// Writes the bytes as they are (no flush): inputs are handed to file readers through the disk.
void WriteScratchFile(const std::filesystem::path& path, std::string_view bytes);

} // namespace solvenda::fuzz
