// INI files come from the host (agenda.ini, ROK.INI, data.ini), from people who edit the settings
// by hand and from editors that save them as UTF-8 with a byte order mark. Every byte sequence must
// read, as Windows-1250 and behind a byte order mark; names and values come out as UTF-8; a write
// must read back what it wrote and leave every other value as it was.
#include <map>
#include <utility>

#include "harness/FuzzHarness.h"
#include "harness/FuzzSupport.h"
#include "platform/DateSerial.h"
#include "platform/Encoding.h"
#include "platform/Files.h"
#include "platform/IniFile.h"
#include "platform/PlatformError.h"
#include "settings/ProgramSettings.h"

namespace solvenda::fuzz {

namespace {

constexpr std::string_view kBom = "\xEF\xBB\xBF";
constexpr std::size_t kMostNames = 8;
// A default no value can equal: values never hold a line break.
constexpr std::string_view kNoValue = "\n";

bool IsBlank(char c)
{
    return c == ' ' || c == '\t' || c == '\r' || c == '\v' || c == '\f';
}

std::string Trimmed(std::string text)
{
    while (!text.empty() && IsBlank(text.back())) {
        text.pop_back();
    }
    std::size_t first = 0;
    while (first < text.size() && IsBlank(text[first])) {
        ++first;
    }
    return text.substr(first);
}

// A text as the file can hold it: through its encoding and back.
std::string AsStored(std::string_view text, bool utf8)
{
    return utf8 ? std::string(text) : Cp1250ToUtf8(Utf8ToCp1250(text));
}

using Values = std::map<std::pair<std::string, std::string>, std::string>;

// Every value the file shows through the listing functions, checking the promises of each read.
Values ReadEverything(const IniFile& ini)
{
    Values values;
    std::vector<std::string> sections = ini.ReadSections();
    for (const std::string& section : sections) {
        Check(IsUtf8(section), "section names are UTF-8");
        Check(ini.SectionExists(section), "a listed section exists");
    }
    sections.insert(sections.begin(), std::string());
    if (sections.size() > kMostNames) {
        sections.resize(kMostNames);
    }
    for (const std::string& section : sections) {
        std::vector<std::string> keys = ini.ReadSection(section);
        if (keys.size() > kMostNames) {
            keys.resize(kMostNames);
        }
        for (const std::string& key : keys) {
            Check(IsUtf8(key), "key names are UTF-8");
            Check(ini.ValueExists(section, key), "a listed key exists");
            const std::string value = ini.ReadString(section, key, kNoValue);
            Check(value != kNoValue, "a listed key has a value");
            Check(IsUtf8(value), "values are UTF-8");
            Check(Trimmed(value) == value, "values come back trimmed");
            (void)ini.ReadInteger(section, key, 0);
            (void)ini.ReadFloat(section, key, 0.0);
            values.emplace(std::make_pair(section, key), value);
        }
    }
    return values;
}

void Exercise(const std::filesystem::path& file,
              std::string_view bytes,
              bool utf8,
              std::string_view section,
              std::string_view key,
              std::string_view value)
{
    WriteScratchFile(file, bytes);
    IniFile ini(file);
    const Values before = ReadEverything(ini);

    try {
        ini.WriteString(section, key, value);
    } catch (const PlatformError&) {
        return; // a name the file cannot hold
    }
    (void)ReadEverything(ini);

    // The promise holds for names as the program writes them: UTF-8, without blanks around them
    // (which the file cannot keep apart from the name).
    const bool plainNames = Trimmed(std::string(section)) == section && Trimmed(std::string(key)) == key;
    if (!plainNames) {
        return;
    }
    std::string expected = AsStored(value, utf8);
    for (char& c : expected) {
        if (c == '\r' || c == '\n') {
            c = ' ';
        }
    }
    Check(ini.ReadString(section, key, kNoValue) == Trimmed(expected), "a written value reads back");

    const std::string storedSection = AsStored(section, utf8);
    const std::string storedKey = AsStored(key, utf8);
    for (const auto& [name, old] : before) {
        if (SameTextCz(AsStored(name.first, utf8), storedSection) &&
            SameTextCz(AsStored(name.second, utf8), storedKey)) {
            continue;
        }
        Check(ini.ReadString(name.first, name.second, kNoValue) == old, "a write keeps every other value");
    }

    ini.EraseSection(section);
    Check(section.empty() || !ini.SectionExists(section), "an erased section is gone");
}

} // namespace

// Names and values reach the INI functions as UTF-8 (the program's own texts, or host texts already
// converted); other bytes are taken as Windows-1250, as the file boundary would have converted them.
std::string AsProgramText(std::string_view bytes)
{
    return IsUtf8(bytes) ? std::string(bytes) : Cp1250ToUtf8(bytes);
}

int FuzzIni(const std::uint8_t* data, std::size_t size)
{
    FuzzInput input(data, size);
    const std::string section = AsProgramText(input.Take(input.Byte() % 16));
    const std::string key = AsProgramText(input.Take(input.Byte() % 16));
    const std::string value = AsProgramText(input.Take(input.Byte() % 32));
    const std::string_view bytes = input.Rest();

    const std::filesystem::path file = ScratchFolder() / "Default001.ini";
    const bool ownBom = bytes.starts_with(kBom);
    Exercise(file, bytes, ownBom, section, key, value);
    if (!ownBom) {
        Exercise(file, std::string(kBom) + std::string(bytes), true, section, key, value);
    }
    return 0;
}

} // namespace solvenda::fuzz
