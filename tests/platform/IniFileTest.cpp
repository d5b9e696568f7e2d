/*
 * Tests IniFile, which reads and edits settings files. Section and key names match without regard
 * to case, only the first occurrence of a section and of a key counts, and file text is converted
 * from Windows-1250 to the program's UTF-8 unless the file starts with a UTF-8 byte order mark.
 * Each test writes a file into a TestFolder, opens it through IniFile, and compares either the
 * values read or the file's raw bytes afterwards. Writes must change only the bytes of the edited
 * line, keep the file's own line endings, and throw PlatformError without touching the file when a
 * name is invalid or the file cannot be written. One test drives ParseIni with random bytes, and
 * another forks two writers onto the same file.
 */
#include "platform/IniFile.h"

#include <random>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "TestFolder.h"
#include "platform/IniDocument.h"
#include "platform/Locale.h"
#include "platform/PlatformError.h"

namespace solvenda {
namespace {

// A host-style file: Windows-1250, CRLF, a comment, blanks around "=", a line without "=",
// duplicates of a key and of a section, and keys before the first section.
const std::string kHostIni =
    "top=before\r\n"
    "; comment=not a key\r\n"
    "[Global]\r\n"
    "  \xDA\xE8\x65tn\xED rok = 2024 \r\n"     // "Účetní rok"
    "Hospod\xE1\xF8sk\xFD rok od=45291\r\n"    // "Hospodářský rok od"
    "Symbol m\xECny=K\xE8\r\n"                 // "Symbol měny=Kč"
    "Podvojn\xE9 \xFA\xE8\x65tnictv\xED=Y\r\n" // "Podvojné účetnictví"
    "no equals sign here\r\n"
    "Empty=\r\n"
    "dup=first\r\n"
    "DUP=second\r\n"
    "\r\n"
    "[\xDA\x64\x61je o firm\xEC]\r\n"                // "[Údaje o firmě]"
    "N\xE1zev-obchodn\xED=Firma \x9Akoda s.r.o.\r\n" // "Název-obchodní=Firma škoda s.r.o."
    "Email = info@example.cz\r\n"
    "[global]\r\n"
    "Symbol m\xECny=EUR\r\n"
    "Only=in second\r\n";

class IniFileTest : public ::testing::Test
{
protected:
    // Each test starts from the default locale formats, because WriteFloat and ReadFloat use their
    // decimal separator, which the float test shows is a comma.
    void SetUp() override { SetProgramLocale(LocaleFormats{}); }

    // A fresh folder for each test; Write creates a file with exact bytes, and Read returns a
    // file's bytes unchanged.
    TestFolder m_folder;
};

TEST_F(IniFileTest, ReadsByWindowsProfileRules)
{
    // The file holds Windows-1250 bytes while the lookups below are UTF-8, so matching needs both
    // the conversion and a case fold that covers accented letters.
    const IniFile ini(m_folder.Write("agenda.ini", kHostIni));
    struct Case
    {
        const char* section;
        const char* key;
        const char* expected;
    };
    // Blanks around keys and values are trimmed, "dup" returns the first of two keys that differ
    // only in case, and an empty section name reaches the keys above the first header.
    const Case cases[] = {
        {"Global", "Účetní rok", "2024"},
        {"GLOBAL", "ÚČETNÍ ROK", "2024"},
        {"global", "Symbol měny", "Kč"},
        {"Údaje o firmě", "Název-obchodní", "Firma škoda s.r.o."},
        {"ÚDAJE O FIRMĚ", "email", "info@example.cz"},
        {"Global", "dup", "first"},
        {"Global", "Empty", ""},
        {"", "top", "before"},
        // Not keys, or hidden behind the first occurrence of their section:
        {"Global", "no equals sign here", "<default>"},
        {"", "; comment", "<default>"},
        {"Global", "Only", "<default>"},
        {"Global", "Missing", "<default>"},
        {"Missing", "Email", "<default>"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.section) + " / " + c.key);
        EXPECT_EQ(ini.ReadString(c.section, c.key, "<default>"), c.expected);
    }
    // A key with spaces and accented letters still yields its value as an integer.
    EXPECT_EQ(ini.ReadInteger("Global", "Hospodářský rok od", 0), 45291);
    // Each section is listed once, in file order and spelled as at its first occurrence. The later
    // [global] adds nothing, which is also why Only is not found.
    EXPECT_EQ(ini.ReadSections(), (std::vector<std::string>{"Global", "Údaje o firmě"}));
    // Key names keep file order and spelling. The line without "=" and the duplicate DUP are left
    // out.
    EXPECT_EQ(ini.ReadSection("global"),
              (std::vector<std::string>{
                  "Účetní rok", "Hospodářský rok od", "Symbol měny", "Podvojné účetnictví", "Empty", "dup"}));
    EXPECT_TRUE(ini.SectionExists("údaje o FIRMĚ"));
    EXPECT_FALSE(ini.SectionExists("Other"));
    EXPECT_TRUE(ini.ValueExists("Global", "Empty"));
    // A line without "=" is not a key, so ValueExists is false even though the text is in the
    // section.
    EXPECT_FALSE(ini.ValueExists("Global", "no equals sign here"));
}

TEST_F(IniFileTest, TypedReadsFallBackToTheDefault)
{
    const IniFile ini(m_folder.Write("s.ini",
                                     "[S]\nint=42\nneg=-7\nhex=0x1F\ndollar=$10\nbad=12a\nhuge=99999999999\n"
                                     "one=1\nzero=0\nyes=Y\ncomma=17,25\npoint=10.09\nword=abc\n"));
    // A 0x or $ prefix reads as hexadecimal, so $10 gives 16. Trailing letters, a value beyond int
    // range, non-numbers and missing keys all give the default.
    const std::pair<const char*, int> integers[] = {{"int", 42},
                                                    {"neg", -7},
                                                    {"hex", 31},
                                                    {"dollar", 16},
                                                    {"bad", -1},
                                                    {"huge", -1},
                                                    {"word", -1},
                                                    {"none", -1}};
    for (const auto& [key, expected] : integers) {
        SCOPED_TRACE(key);
        EXPECT_EQ(ini.ReadInteger("S", key, -1), expected);
    }
    // ReadBool goes through the integer parse: 0 is false and 1 is true.
    EXPECT_TRUE(ini.ReadBool("S", "one", false));
    EXPECT_FALSE(ini.ReadBool("S", "zero", true));
    EXPECT_TRUE(ini.ReadBool("S", "yes", true)); // not an integer: the default
    EXPECT_FALSE(ini.ReadBool("S", "yes", false));
    // Under the default comma locale a point is accepted as the decimal separator too.
    EXPECT_DOUBLE_EQ(ini.ReadFloat("S", "comma", 0), 17.25);
    EXPECT_DOUBLE_EQ(ini.ReadFloat("S", "point", 0), 10.09);
    EXPECT_DOUBLE_EQ(ini.ReadFloat("S", "word", 1.5), 1.5);
}

TEST_F(IniFileTest, MissingFileReadsEmptyAndTheFirstWriteCreatesItWithCrLf)
{
    // m_folder / name only builds a path; no file exists yet.
    IniFile ini(m_folder / "new.ini");
    EXPECT_EQ(ini.ReadString("MAIN", "TypSestavy", "2"), "2");
    EXPECT_TRUE(ini.ReadSections().empty());
    ini.DeleteKey("MAIN", "TypSestavy");
    ini.EraseSection("MAIN");
    EXPECT_EQ(m_folder.Names(), std::vector<std::string>{}); // reads and no-op edits create nothing
    ini.WriteInteger("MAIN", "TypSestavy", 1);
    ini.WriteBool("MAIN", "ZavritOkno", true);
    ini.WriteString("Údaje", "Název", "Žluťoučký kůň");
    // A newly created file gets CRLF endings and Windows-1250 text, so the expected bytes are the
    // encoded form of the UTF-8 value.
    EXPECT_EQ(m_folder.Read("new.ini"),
              "[MAIN]\r\nTypSestavy=1\r\nZavritOkno=1\r\n[\xDA\x64\x61je]\r\nN\xE1zev=\x8Elu\x9Dou\xE8k\xFD "
              "k\xF9\xF2\r\n");
    // Reading back with a different case returns the accented text exactly as it was written.
    EXPECT_EQ(ini.ReadString("údaje", "NÁZEV", ""), "Žluťoučký kůň");
}

TEST_F(IniFileTest, WritesChangeOnlyTheirBytes)
{
    struct Case
    {
        const char* name;
        std::string before;
        const char* section;
        const char* key;
        const char* value;
        std::string after;
    };
    // Each case checks the full byte image after one WriteString. A replaced value keeps the
    // blanks around it. A new key goes after the last non-blank line of the first matching
    // section, so it lands after a comment but before a trailing blank line. A missing section is
    // appended at the end of the file. The line-break style is taken from the first line break in
    // the file. Each CR or LF inside a value becomes a blank.
    const Case cases[] = {
        {"replace keeps blanks and other lines",
         "; c\r\n[A]\r\n x = 1 \r\ny=2\r\n",
         "a",
         "X",
         "new value",
         "; c\r\n[A]\r\n x = new value \r\ny=2\r\n"},
        {"LF file stays LF", "[A]\nx=1\n\n[B]\ny=2\n", "B", "z", "3", "[A]\nx=1\n\n[B]\ny=2\nz=3\n"},
        {"new key before the blank line that ends its section",
         "[A]\r\nx=1\r\n\r\n[B]\r\ny=2\r\n",
         "A",
         "n",
         "v",
         "[A]\r\nx=1\r\nn=v\r\n\r\n[B]\r\ny=2\r\n"},
        {"new key after a comment of the section",
         "[A]\nx=1\n; end of A\n[B]\n",
         "A",
         "n",
         "v",
         "[A]\nx=1\n; end of A\nn=v\n[B]\n"},
        {"new key in an empty section", "[A]\n[B]\n", "a", "n", "v", "[A]\nn=v\n[B]\n"},
        {"new key after a last line without line break", "[A]\r\nx=1", "A", "n", "v", "[A]\r\nx=1\r\nn=v"},
        {"new section at the end", "[A]\nx=1\n", "Nová", "n", "v", "[A]\nx=1\n[Nov\xE1]\nn=v\n"},
        {"new section after a last line without line break",
         "[A]\r\nx=1",
         "B",
         "n",
         "v",
         "[A]\r\nx=1\r\n[B]\r\nn=v\r\n"},
        {"empty value, then a value", "[A]\r\nx=\r\n", "A", "x", "v", "[A]\r\nx=v\r\n"},
        {"value becomes empty", "[A]\r\nx = 1\r\n", "A", "x", "", "[A]\r\nx = \r\n"},
        {"only the first duplicate changes",
         "[A]\nx=1\nx=2\n[a]\nx=3\n",
         "A",
         "x",
         "9",
         "[A]\nx=9\nx=2\n[a]\nx=3\n"},
        {"a line break in a value stays on one line",
         "[A]\nx=1\n",
         "A",
         "x",
         "a\r\n[B]\nb=1",
         "[A]\nx=a  [B] b=1\n"},
        {"keys before the first section", "top=1\n[A]\n", "", "top", "2", "top=2\n[A]\n"},
        {"new key before the first section", "; head\n\n[A]\n", "", "n", "v", "; head\nn=v\n\n[A]\n"},
        {"mixed endings: the first line break decides",
         "[A]\nx=1\r\n",
         "B",
         "n",
         "v",
         "[A]\nx=1\r\n[B]\nn=v\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Write replaces t.ini, so every case starts from its own before bytes.
        IniFile ini(m_folder.Write("t.ini", c.before));
        ini.WriteString(c.section, c.key, c.value);
        EXPECT_EQ(m_folder.Read("t.ini"), c.after);
    }
}

TEST_F(IniFileTest, DeleteKeyAndEraseSection)
{
    // The file holds both [A] and a later [a], and its last line has no line break.
    IniFile ini(m_folder.Write("t.ini", "[A]\r\nx=1\r\ny=2\r\n[B]\r\nz=3\r\n[a]\r\nw=4\r\n[C]\r\nv=5"));
    // The section and key match ignoring case; every other byte of the file stays put.
    ini.DeleteKey("a", "Y");
    EXPECT_EQ(m_folder.Read("t.ini"), "[A]\r\nx=1\r\n[B]\r\nz=3\r\n[a]\r\nw=4\r\n[C]\r\nv=5");
    // Deleting the only key of a section removes its line but keeps the header.
    ini.DeleteKey("C", "v");
    EXPECT_EQ(m_folder.Read("t.ini"), "[A]\r\nx=1\r\n[B]\r\nz=3\r\n[a]\r\nw=4\r\n[C]\r\n");
    ini.EraseSection("A"); // every occurrence, so the duplicate does not come to light
    EXPECT_EQ(m_folder.Read("t.ini"), "[B]\r\nz=3\r\n[C]\r\n");
    // With both occurrences erased, no section named A remains to be found.
    EXPECT_FALSE(ini.SectionExists("A"));
}

TEST_F(IniFileTest, FileNameIsFoundIgnoringCase)
{
    // On disk the folder and file names are upper case, while the path opened below differs in
    // case.
    m_folder.Write("ROK.2024/ROK.INI", "[Global]\r\nSymbol m\xECny=K\xE8\r\n");
    IniFile ini(m_folder / "Rok.2024" / "rok.ini");
    EXPECT_EQ(ini.ReadString("Global", "Symbol měny", ""), "Kč");
    ini.WriteString("Global", "Symbol měny", "EUR");
    // The write goes to the file that already exists instead of creating a second file under the
    // requested spelling.
    EXPECT_EQ(m_folder.Names("ROK.2024"), std::vector<std::string>{"ROK.INI"});
    EXPECT_EQ(m_folder.Read("ROK.2024/ROK.INI"), "[Global]\r\nSymbol m\xECny=EUR\r\n");
}

TEST_F(IniFileTest, InvalidNamesAndUnwritableFilesThrowAndKeepTheFile)
{
    IniFile ini(m_folder.Write("t.ini", "[A]\nx=1\n"));
    // Keys that are empty, contain "=" or a line break, or start with ";" or "[" cannot form one
    // key line, so each one throws.
    for (const char* key : {"", "a=b", ";x", "[x", "a\nb"}) {
        SCOPED_TRACE(key);
        EXPECT_THROW(ini.WriteString("A", key, "v"), PlatformError);
    }
    // A "]" in a section name throws as well, and none of these attempts changed the file.
    EXPECT_THROW(ini.WriteString("A]", "x", "v"), PlatformError);
    EXPECT_EQ(m_folder.Read("t.ini"), "[A]\nx=1\n");

    // The file cannot be created in a folder that does not exist, so the write throws.
    IniFile missingFolder(m_folder / "no such folder" / "t.ini");
    EXPECT_THROW(missingFolder.WriteString("A", "x", "v"), PlatformError);
}

TEST_F(IniFileTest, WriteFloatUsesTheDecimalSeparator)
{
    IniFile ini(m_folder / "f.ini");
    // Floats are written with the locale's comma and with few enough digits that 0.1 + 0.2 comes
    // out as 0,3.
    ini.WriteFloat("S", "a", 1234.5);
    ini.WriteFloat("S", "b", 0.1 + 0.2);
    EXPECT_EQ(m_folder.Read("f.ini"), "[S]\r\na=1234,5\r\nb=0,3\r\n");
    EXPECT_DOUBLE_EQ(ini.ReadFloat("S", "a", 0), 1234.5);
}

TEST_F(IniFileTest, SeveralValuesInOneWrite)
{
    IniFile ini(m_folder.Write("s.ini", "[MAIN]\r\nTypSestavy=2\r\n"));
    // The entries apply in order in one write. The last entry, which differs only in case,
    // overwrites the first, and FORMS is appended as a new section.
    ini.WriteStrings({{"MAIN", "TypSestavy", "0"},
                      {"MAIN", "ZavritOkno", "1"},
                      {"FORMS", "LastIndexAdresar", "ObchNazev"},
                      {"main", "TYPSESTAVY", "1"}});
    EXPECT_EQ(m_folder.Read("s.ini"),
              "[MAIN]\r\nTypSestavy=1\r\nZavritOkno=1\r\n[FORMS]\r\nLastIndexAdresar=ObchNazev\r\n");
    // One bad name and nothing is written.
    EXPECT_THROW(ini.WriteStrings({{"MAIN", "ok", "1"}, {"MAIN", "", "1"}}), PlatformError);
    // The second entry has an empty key, so the whole batch throws before the valid first entry
    // reaches the file.
    EXPECT_FALSE(ini.ValueExists("MAIN", "ok"));
}

TEST_F(IniFileTest, FileThatExistsButCannotBeReadIsNotOverwritten)
{
    // A directory stands where the file should be: the path exists but cannot be read as a file.
    std::filesystem::create_directory(m_folder / "settings.ini");
    IniFile ini(m_folder / "settings.ini");
    // Reads treat it as empty and return the default, but writes and deletes throw rather than
    // replacing it.
    EXPECT_EQ(ini.ReadString("MAIN", "x", "default"), "default");
    EXPECT_THROW(ini.WriteString("MAIN", "x", "1"), PlatformError);
    EXPECT_THROW(ini.DeleteKey("MAIN", "x"), PlatformError);
    EXPECT_TRUE(std::filesystem::is_directory(m_folder / "settings.ini"));
}

TEST_F(IniFileTest, FileWithUtf8ByteOrderMarkStaysUtf8)
{
    const std::string bom = "\xEF\xBB\xBF";
    // The byte order mark makes the text read as UTF-8 without conversion, and later writes keep
    // it UTF-8.
    IniFile ini(m_folder.Write("u.ini", bom + "[Údaje o firmě]\nNázev=Žluťoučký kůň\n"));
    EXPECT_EQ(ini.ReadString("ÚDAJE O FIRMĚ", "název", ""), "Žluťoučký kůň");
    EXPECT_EQ(ini.ReadSections(), std::vector<std::string>{"Údaje o firmě"});
    ini.WriteString("údaje o firmě", "Město", "Plzeň");
    EXPECT_EQ(m_folder.Read("u.ini"), bom + "[Údaje o firmě]\nNázev=Žluťoučký kůň\nMěsto=Plzeň\n");
    ini.EraseSection("Údaje o firmě");
    // Erasing the only section leaves just the mark, and with no line break left, the next write
    // falls back to CRLF.
    EXPECT_EQ(m_folder.Read("u.ini"), bom);
    ini.WriteString("", "top", "1"); // no line break left to follow: the default CRLF
    EXPECT_EQ(m_folder.Read("u.ini"), bom + "top=1\r\n");
    ini.DeleteKey("", "top");
    EXPECT_EQ(m_folder.Read("u.ini"), bom);
}

// Each round joins 0 to 11 random pieces and checks that ParseIni's lines tile the input without
// gaps: each line begins where the previous one's next ends, end never passes next, and a key's
// value offsets lie inside the line and slice out exactly its stored value.
TEST(IniDocumentTest, ArbitraryBytesParseWithinBounds)
{
    // Lines of INI syntax in random order and with random cuts; the sanitizers watch the reads.
    const std::string pieces[] = {
        "[", "]", "=", ";", "\r", "\n", " ", "\t", "a", "\xC8", "[S]", "k=v", "\r\n"};
    // A fixed seed makes every round repeatable.
    std::mt19937 random(12345);
    for (int round = 0; round < 2000; ++round) {
        std::string bytes;
        const int count = static_cast<int>(random() % 12);
        for (int i = 0; i < count; ++i) {
            bytes += pieces[random() % std::size(pieces)];
        }
        const IniDocument doc = ParseIni(bytes);
        std::size_t expectedBegin = 0;
        for (const IniLine& line : doc.lines) {
            ASSERT_EQ(line.begin, expectedBegin) << bytes;
            ASSERT_LE(line.end, line.next);
            ASSERT_LE(line.next, bytes.size());
            if (line.kind == IniLineKind::Key) {
                ASSERT_LE(line.begin, line.valueBegin);
                ASSERT_LE(line.valueEnd, line.end);
                ASSERT_EQ(bytes.substr(line.valueBegin, line.valueEnd - line.valueBegin), line.value);
            }
            expectedBegin = line.next;
        }
        // The last line's next must reach the end of the input; an empty input gives no lines, and
        // both sides are then zero.
        ASSERT_EQ(expectedBegin, bytes.size());
    }
}

// The desktop program and a scheduled run write the same settings file at the same time: every
// key either of them wrote is there afterwards.
TEST_F(IniFileTest, TwoProcessesWritingAtOnceLoseNoKey)
{
    constexpr int kKeys = 200;
    const auto path = m_folder / "Default001.ini";
    // The file is created before forking, so both children open an existing file.
    IniFile(path).WriteString("Obecne", "Verze", "1");
    std::vector<pid_t> children;
    for (const char* writer : {"A", "B"}) {
        // Each child writes 200 keys into its own section, one WriteString per key, then leaves
        // through _exit so that no exit handlers run in the child.
        const pid_t child = ::fork();
        if (child == 0) {
            IniFile file(path);
            for (int key = 0; key < kKeys; ++key) {
                file.WriteString(writer, "Klic" + std::to_string(key), std::to_string(key));
            }
            ::_exit(0);
        }
        children.push_back(child);
    }
    for (const pid_t child : children) {
        int status = -1;
        ::waitpid(child, &status, 0);
        // A child that ended through an uncaught exception would abort instead of exiting with
        // status 0.
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }
    const IniFile file(path);
    for (const char* writer : {"A", "B"}) {
        // Each section must hold all 200 keys; a lost write would show as a smaller count.
        EXPECT_EQ(file.ReadSection(writer).size(), static_cast<size_t>(kKeys)) << writer;
    }
}

} // namespace
} // namespace solvenda
