#include "settings/AnalyzaNastaveni.h"

#include <gtest/gtest.h>

namespace solvenda {
namespace {

TEST(AnalyzaNastaveniTest, UpperBoundCountsOnlyTogetherWithLowerBound)
{
    TAnalyzaNastaveni settings;
    settings.SetNacitatDokladyDo(true);
    EXPECT_FALSE(settings.NacitatDokladyDo());
    settings.SetNacitatDokladyOd(true);
    EXPECT_TRUE(settings.NacitatDokladyDo()) << "the stored flag stays as set";
    settings.SetNacitatDokladyDo(false);
    EXPECT_FALSE(settings.NacitatDokladyDo());
}

TEST(AnalyzaNastaveniTest, IsInCodeList)
{
    struct Case
    {
        const char* code;
        const char* list;
        bool expected;
    };
    const Case cases[] = {
        {"", "", true},
        {"", "A;", false},
        {"a", "X;A;", true},
        {"A", "AB;", false},
        {"AB", "A;B;", false},
        {"B", "A;B;", true},
        {"č1", "Č1;", true}, // Czech letters compare in upper case too
        {"A", "", false},
        {" A", "A;", false}, // the code is not trimmed
        {"A", "A", false},   // a code without its ";" is no member
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.code) + " in " + c.list);
        EXPECT_EQ(IsInCodeList(c.code, c.list), c.expected);
    }
}

TEST(AnalyzaNastaveniTest, CodeFilter)
{
    struct Case
    {
        bool on;
        bool negation;
        const char* list;
        const char* code;
        bool passes;
    };
    const Case cases[] = {
        {false, false, "A;", "B", true}, // a filter that is off keeps everything
        {false, true, "A;", "A", true},
        {true, false, "A;", "A", true},
        {true, false, "A;", "B", false},
        {true, true, "A;", "A", false},
        {true, true, "A;", "B", true},
        {true, false, "", "X", false}, // an empty list drops every document with a code...
        {true, false, "", "", true},
        {true, true, "", "", false}, // ...and with negation every document without one
        {true, true, "", "X", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.on ? "on " : "off ") + (c.negation ? "neg " : "") + c.list + " / " +
                     c.code);
        EXPECT_EQ(PassesCodeFilter(c.on, c.negation, c.list, c.code), c.passes);
    }
}

} // namespace
} // namespace solvenda
