/*
 * Shared harness helpers. FuzzInput consumes the input strictly front to back, so the order of its
 * calls in a harness fixes which bytes become which choice, and an exhausted input gives zero
 * bytes or short pieces rather than failing. SavedTableWithBody frames mutated bytes as a valid
 * saved table. ScratchFolder and WriteScratchFile let readers that need a file take their input
 * from a path inside one folder per process.
 */
#include "harness/FuzzSupport.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <unistd.h>

#include "memtable/MemTable.h"

namespace solvenda::fuzz {

void Check(bool condition, std::string_view what)
{
    if (!condition) {
        // %.*s prints exactly the view's bytes, since a string_view need not end in a NUL.
        std::fprintf(stderr, "fuzz check failed: %.*s\n", static_cast<int>(what.size()), what.data());
        // abort ends the process without running atexit handlers, so a finding leaves its scratch
        // folder behind.
        std::abort();
    }
}

std::uint8_t FuzzInput::Byte()
{
    // An exhausted input reads as zero, so a harness's mode byte picks its first case when the
    // input is empty.
    if (m_rest.empty()) {
        return 0;
    }
    const auto value = static_cast<std::uint8_t>(m_rest.front());
    m_rest.remove_prefix(1);
    return value;
}

std::string_view FuzzInput::Until(char separator)
{
    const std::size_t end = m_rest.find(separator);
    const std::string_view piece = m_rest.substr(0, end);
    // Without a separator the whole rest is taken; otherwise the separator is skipped too, so
    // "a\0b" gives "a" then "b", and a trailing NUL adds no empty piece.
    m_rest.remove_prefix(end == std::string_view::npos ? m_rest.size() : end + 1);
    return piece;
}

std::string_view FuzzInput::Take(std::size_t count)
{
    // substr clamps the count, so Take(10) with 3 bytes left returns those 3.
    const std::string_view piece = m_rest.substr(0, count);
    m_rest.remove_prefix(piece.size());
    return piece;
}

std::string_view FuzzInput::Rest()
{
    return Take(m_rest.size());
}

bool IsUtf8(std::string_view text)
{
    std::size_t i = 0;
    while (i < text.size()) {
        const auto lead = static_cast<unsigned char>(text[i]);
        std::size_t length = 1;
        std::uint32_t code = lead;
        if (lead >= 0x80) {
            if (lead >= 0xC2 && lead <= 0xDF) {
                length = 2;
                code = lead & 0x1Fu;
            } else if (lead >= 0xE0 && lead <= 0xEF) {
                length = 3;
                code = lead & 0x0Fu;
            } else if (lead >= 0xF0 && lead <= 0xF4) {
                length = 4;
                code = lead & 0x07u;
            } else {
                return false;
            }
            if (text.size() - i < length) {
                return false;
            }
            for (std::size_t k = 1; k < length; ++k) {
                const auto next = static_cast<unsigned char>(text[i + k]);
                if ((next & 0xC0u) != 0x80u) {
                    return false;
                }
                code = (code << 6) | (next & 0x3Fu);
            }
            // Overlong forms and surrogates are caught on the decoded value (C0 and C1 are already
            // refused as leads): E0 80 80 decodes to 0 and ED A0 80 to U+D800, and both are
            // rejected.
            if ((length == 3 && code < 0x800) || (length == 4 && code < 0x10000) || code > 0x10FFFF ||
                (code >= 0xD800 && code <= 0xDFFF)) {
                return false;
            }
        }
        i += length;
    }
    return true;
}

namespace {

std::uint32_t Crc32(std::string_view bytes)
{
    std::uint32_t crc = 0xFFFFFFFFu;
    for (const char byte : bytes) {
        crc ^= static_cast<unsigned char>(byte);
        for (int k = 0; k < 8; ++k) {
            crc = (crc & 1u) != 0 ? 0xEDB88320u ^ (crc >> 1) : crc >> 1;
        }
    }
    return crc ^ 0xFFFFFFFFu;
}

void AppendLittle(std::string& out, std::uint64_t value, int bytes)
{
    for (int i = 0; i < bytes; ++i) {
        out += static_cast<char>((value >> (8 * i)) & 0xFFu);
    }
}

} // namespace

void AddEveryTypeFields(MemTable& table)
{
    table.AddString("Doklad", 20);
    table.AddField("IntFiltr", FieldType::Integer);
    table.AddField("ID", FieldType::AutoInc);
    table.AddField("DiscardDoklad", FieldType::Boolean);
    table.AddField("Kurz", FieldType::Float);
    table.AddField("ZbyvaUhr", FieldType::Money);
    table.AddField("Splatno", FieldType::DateTime);
    table.AddField("Poznamka", FieldType::Memo);
}

std::string SavedTableWithBody(std::string_view body, std::uint32_t version)
{
    // Layout: 4-byte magic, 4-byte little-endian version, 8-byte length, the body, then a 4-byte
    // checksum of the body alone, so an empty body gives 20 bytes.
    std::string file = "SVMT";
    AppendLittle(file, version, 4);
    AppendLittle(file, body.size(), 8);
    file += body;
    AppendLittle(file, Crc32(body), 4);
    return file;
}

namespace {

std::filesystem::path g_scratch;

void RemoveScratch()
{
    std::error_code ec;
    std::filesystem::remove_all(g_scratch, ec);
}

} // namespace

const std::filesystem::path& ScratchFolder()
{
    if (g_scratch.empty()) {
        std::error_code ec;
        const std::filesystem::path base =
            std::filesystem::is_directory("/dev/shm", ec) && ::access("/dev/shm", W_OK) == 0
                ? std::filesystem::path("/dev/shm")
                : std::filesystem::temp_directory_path();
        // mkdtemp rewrites the XXXXXX in place, hence a mutable string; the atexit hook is
        // registered only once because g_scratch is set afterwards.
        std::string pattern = (base / "solvenda-fuzz-XXXXXX").string();
        Check(::mkdtemp(pattern.data()) != nullptr, "cannot create the scratch folder");
        g_scratch = pattern;
        std::atexit(RemoveScratch);
    }
    return g_scratch;
}

void WriteScratchFile(const std::filesystem::path& path, std::string_view bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    out.close();
    // Checked after close so that a failure while flushing buffered bytes also counts.
    Check(!out.fail(), "cannot write a scratch file");
}

} // namespace solvenda::fuzz
