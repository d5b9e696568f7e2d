/*
 * Parses the host build text and splits and joins code-list texts without Qt.
 * IsBuildAfterCompatibilityDate reads the first eight characters as year, month and day through
 * Digits, then compares the encoded date against a fixed one.
 */
#include "ui/WizardTexts.h"

#include "platform/DateSerial.h"

namespace solvenda {

namespace {

// The decimal number of the digits at [from, from + count), -1 when any is not a digit.
int Digits(std::string_view text, std::size_t from, std::size_t count)
{
    int value = 0;
    for (std::size_t i = from; i < from + count; ++i) {
        const char c = text[i];
        if (c < '0' || c > '9') {
            return -1;
        }
        value = value * 10 + (c - '0');
    }
    return value;
}

} // namespace

bool IsBuildAfterCompatibilityDate(std::string_view progBuild)
{
    // At least eight characters are needed; "abcd0101", for example, gives -1 for the year and so
    // false.
    if (progBuild.size() <= 7) {
        return false;
    }
    const int year = Digits(progBuild, 0, 4);
    const int month = Digits(progBuild, 4, 2);
    const int day = Digits(progBuild, 6, 2);
    if (year < 0 || month < 0 || day < 0) {
        return false;
    }
    // A date that cannot be encoded gives false.
    const auto date = TryEncodeDate(year, month, day);
    return date && *date > EncodeDate(2018, 9, 30);
}

std::vector<std::string> SplitCodeList(std::string_view text)
{
    std::vector<std::string> codes;
    // Each pass cuts off one code and its ";": "A;;B" gives "A" and "", and drops "B".
    for (std::size_t end = text.find(';'); end != std::string_view::npos; end = text.find(';')) {
        codes.emplace_back(text.substr(0, end));
        text.remove_prefix(end + 1);
    }
    return codes;
}

std::string JoinCodeList(const std::vector<std::string>& codes)
{
    std::string text;
    // Joining SplitCodeList's result restores any text that ends in ";", such as "A;;B;".
    for (const std::string& code : codes) {
        text += code;
        text += ';';
    }
    return text;
}

} // namespace solvenda
