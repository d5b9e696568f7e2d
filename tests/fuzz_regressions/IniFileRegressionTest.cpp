// INI files behind a UTF-8 byte order mark that hold Windows-1250 bytes (a file an editor marked
// as UTF-8 and an older tool then wrote into). The reader gave those bytes through as they were,
// so names and values reached the program as malformed UTF-8, and the names it listed could not be
// found again. Malformed bytes now read as Windows-1250 characters.
#include <filesystem>
#include <fstream>
#include <string>

#include <gtest/gtest.h>

#include "platform/Encoding.h"
#include "platform/Files.h"
#include "platform/IniFile.h"
#include "platform/TestFolder.h"

namespace solvenda {
namespace {

TEST(IniFileRegression, MalformedBytesBehindAByteOrderMarkReadAsWindows1250)
{
    TestFolder folder;
    const auto path = folder / "agenda.ini";
    // "Údaje o firmě", "Název", "Česká firma" in Windows-1250 bytes; a valid UTF-8 key beside them.
    const std::string bytes = "\xEF\xBB\xBF[\xDA"
                              "daje o firm\xEC]\r\nN\xE1zev=\xC8"
                              "esk\xE1 firma\r\nM\xC4\x9Bsto=Plze\xC5\x88\r\n";
    {
        std::ofstream(path, std::ios::binary) << bytes;
    }
    IniFile ini(path);
    EXPECT_EQ(ini.ReadSections(), std::vector<std::string>{"Údaje o firmě"});
    EXPECT_EQ(ini.ReadSection("Údaje o firmě"), (std::vector<std::string>{"Název", "Město"}));
    EXPECT_EQ(ini.ReadString("ÚDAJE O FIRMĚ", "název", ""), "Česká firma");
    EXPECT_EQ(ini.ReadString("Údaje o firmě", "Město", ""), "Plzeň");

    // A write changes its key and keeps every other byte, the Windows-1250 ones included.
    ini.WriteString("Údaje o firmě", "Město", "Brno");
    EXPECT_EQ(*ReadWholeFile(path),
              "\xEF\xBB\xBF[\xDA"
              "daje o firm\xEC]\r\nN\xE1zev=\xC8"
              "esk\xE1 firma\r\nM\xC4\x9Bsto=Brno\r\n");
    EXPECT_EQ(ini.ReadString("Údaje o firmě", "Název", ""), "Česká firma");
}

TEST(IniFileRegression, RepairUtf8KeepsValidTextAndMapsEachMalformedByte)
{
    struct Case
    {
        std::string text;
        std::string expected;
    };
    const Case cases[] = {
        {"", ""},
        {"Plzeň", "Plzeň"},
        {"\xE8", "č"},                             // a lead byte at the end
        {"\xE8\x41", "čA"},                        // a lead byte without its continuation
        {"\xC0\xAF", "ŔŻ"},                        // an overlong "/" (each byte as Windows-1250)
        {"\xED\xA0\x80", "í\xC2\xA0\xE2\x82\xAC"}, // a surrogate
        {"a\x80"
         "b",
         "a€b"}, // a stray continuation byte
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(RepairUtf8(c.text), c.expected);
    }
}

} // namespace
} // namespace solvenda
