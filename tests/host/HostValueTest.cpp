/*
 * Checks how HostValue converts between text, integer, double and boolean forms. A table of values
 * built from text, numbers, booleans and nothing is read through each Try conversion and back as a
 * string, and AsInteger must throw wherever TryAsInteger gives nothing. A second test checks the
 * 32-bit and 64-bit integer bounds.
 */
#include "host/HostValue.h"

#include <optional>

#include <gtest/gtest.h>

#include "host/HostError.h"

namespace solvenda {
namespace {

TEST(HostValueTest, NumbersReadFromTextAndBack)
{
    struct Case
    {
        HostValue value;
        std::optional<std::int64_t> integer;
        std::optional<double> number;
        std::optional<bool> boolean;
        std::string text;
    };
    // Worked cases: "2,5" reads as 2.5 with a decimal comma and rounds to 2, while "3.5" rounds up
    // to 4; true reads as -1; "True" is a boolean but no number; an empty HostValue reads as 0,
    // false and "", whereas empty text converts to nothing.
    const Case cases[] = {
        {HostValue("42"), 42, 42.0, true, "42"},
        {HostValue(" -7 "), -7, -7.0, true, " -7 "},
        {HostValue("2,5"), 2, 2.5, true, "2,5"}, // half to even, as the host rounds
        {HostValue("3.5"), 4, 3.5, true, "3.5"},
        {HostValue("0"), 0, 0.0, false, "0"},
        {HostValue("True"), std::nullopt, std::nullopt, true, "True"},
        {HostValue("abc"), std::nullopt, std::nullopt, std::nullopt, "abc"},
        {HostValue(""), std::nullopt, std::nullopt, std::nullopt, ""},
        {HostValue("12abc"), std::nullopt, std::nullopt, std::nullopt, "12abc"},
        {HostValue(std::int64_t{5}), 5, 5.0, true, "5"},
        {HostValue(45000.25), 45000, 45000.25, true, "45000.25"},
        {HostValue(true), -1, -1.0, true, "True"},
        {HostValue(false), 0, 0.0, false, "False"},
        {HostValue(), 0, 0.0, false, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value.AsString());
        EXPECT_EQ(c.value.TryAsInteger(), c.integer);
        EXPECT_EQ(c.value.TryAsDouble(), c.number);
        EXPECT_EQ(c.value.TryAsBool(), c.boolean);
        EXPECT_EQ(c.value.AsString(), c.text);
        if (!c.integer) {
            EXPECT_THROW(c.value.AsInteger(), HostConversionError);
        }
    }
}

TEST(HostValueTest, Int32RangeIsChecked)
{
    EXPECT_EQ(HostValue("2147483647").AsInt32(), 2147483647);
    // One past the largest int32 gives nothing rather than wrapping.
    EXPECT_FALSE(HostValue("2147483648").TryAsInt32());
    // 1e300 lies far outside the int64 range, so the conversion throws.
    EXPECT_THROW(HostValue(1e300).AsInteger(), HostConversionError);
}

} // namespace
} // namespace solvenda
