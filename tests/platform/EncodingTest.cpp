#include "platform/Encoding.h"

#include <gtest/gtest.h>

namespace solvenda {
namespace {

TEST(EncodingTest, CzechLettersRoundTrip)
{
    const std::string letters = "áčďéěíňóřšťúůýžÁČĎÉĚÍŇÓŘŠŤÚŮÝŽ";
    const std::string cp = Utf8ToCp1250(letters);
    EXPECT_EQ(cp,
              "\xE1\xE8\xEF\xE9\xEC\xED\xF2\xF3\xF8\x9A\x9D\xFA\xF9\xFD\x9E"
              "\xC1\xC8\xCF\xC9\xCC\xCD\xD2\xD3\xD8\x8A\x8D\xDA\xD9\xDD\x8E");
    EXPECT_EQ(Cp1250ToUtf8(cp), letters);
}

TEST(EncodingTest, EveryByteRoundTripsThroughValidUtf8)
{
    std::string all;
    for (int b = 0; b < 256; ++b) {
        all += static_cast<char>(b);
    }
    const std::string utf8 = Cp1250ToUtf8(all);
    EXPECT_EQ(Utf8ToCp1250(utf8), all);
    // Spot checks of the table: the euro sign, the unassigned 0x81 as its C1 control, the last byte.
    EXPECT_EQ(Cp1250ToUtf8("\x80"), "€");
    EXPECT_EQ(Cp1250ToUtf8("\x81"), "\xC2\x81");
    EXPECT_EQ(Cp1250ToUtf8("\xFF"), "˙");
    EXPECT_EQ(Cp1250ToUtf8("\x84\x93\x94"), "„“”");
}

TEST(EncodingTest, UnrepresentableAndMalformedBecomeQuestionMarks)
{
    const std::pair<const char*, const char*> cases[] = {
        {"Жук", "???"},
        {"a😀b", "a?b"},
        {"ä ö ü ß", "\xE4 \xF6 \xFC \xDF"},
        {"\xC3", "?"},             // truncated sequence
        {"\xC3(", "?("},           // continuation missing
        {"\xC0\xAF", "?"},         // overlong "/"
        {"\xED\xA0\x80", "?"},     // surrogate
        {"\xFF\xFEx", "??x"},      // bytes that never start a sequence
        {"\xF4\x90\x80\x80", "?"}, // beyond U+10FFFF
    };
    for (const auto& [utf8, expected] : cases) {
        SCOPED_TRACE(utf8);
        EXPECT_EQ(Utf8ToCp1250(utf8), expected);
    }
}

TEST(EncodingTest, CaseByWindows1250Rules)
{
    const std::string lower = "abcxyzáčďéěíňóřšťúůýžäöüôĺľŕąęłńśźżőűăşţ";
    const std::string upper = "ABCXYZÁČĎÉĚÍŇÓŘŠŤÚŮÝŽÄÖÜÔĹĽŔĄĘŁŃŚŹŻŐŰĂŞŢ";
    EXPECT_EQ(UpperCaseCz(lower), upper);
    EXPECT_EQ(LowerCaseCz(upper), lower);
    // No case pair in the code page, or outside it: unchanged.
    const char* unchanged[] = {"ß", "µ", "÷×", "€ 123 ,.;", "жя", "˙", "\xC3"};
    for (const char* text : unchanged) {
        SCOPED_TRACE(text);
        EXPECT_EQ(UpperCaseCz(text), text);
        EXPECT_EQ(LowerCaseCz(text), text);
    }
}

TEST(EncodingTest, SameTextIgnoresCzechCase)
{
    EXPECT_TRUE(SameTextCz("Údaje o firmě", "ÚDAJE O FIRMĚ"));
    EXPECT_TRUE(SameTextCz("Hospodářský rok od", "hospodářský ROK OD"));
    EXPECT_FALSE(SameTextCz("Účet", "Ucet"));
    EXPECT_FALSE(SameTextCz("ab", "abc"));
    EXPECT_TRUE(SameTextCp1250("\xDA\xE8\x65t", "\xFA\xC8\x45T")); // Účet / úČET
    EXPECT_FALSE(SameTextCp1250("\xDF", "SS"));
}

TEST(EncodingTest, TrimTextAndAppendCodePoint)
{
    EXPECT_EQ(TrimText(" \t\r\n a b \x01\x1F"), "a b");
    EXPECT_EQ(TrimText("   "), "");
    EXPECT_EQ(TrimText("\xA0x\xA0"), "\xA0x\xA0"); // a no-break space (0xA0) is no blank here
    std::string out;
    for (const char32_t cp : {U'A', U'č', U'€', U'😀'}) {
        AppendUtf8CodePoint(out, cp);
    }
    EXPECT_EQ(out, "Ač€😀");
}

} // namespace
} // namespace solvenda
