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

} // namespace
} // namespace solvenda
