/*
 * Converts a HostValue, which holds null, text, an integer, a double or a boolean, to the type a
 * caller asks for. Each Try form returns nullopt when the value cannot be taken so. Each As form
 * calls its Try form and throws HostConversionError naming the kind and, for text, its start. Null
 * reads as empty text, 0 or false, and true reads as -1 in numbers. Text is trimmed of blanks and
 * may start with '+' and use ',' as the decimal separator.
 */
#include "host/HostValue.h"

#include <charconv>
#include <cmath>
#include <limits>

#include "host/HostError.h"
#include "platform/Encoding.h"

namespace solvenda {

namespace {

// Only space, tab, CR and LF count as blanks; a form feed or a non-breaking space stays.
std::string_view TrimBlanks(std::string_view text)
{
    const auto isBlank = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
    while (!text.empty() && isBlank(text.front())) {
        text.remove_prefix(1);
    }
    while (!text.empty() && isBlank(text.back())) {
        text.remove_suffix(1);
    }
    return text;
}

// The whole trimmed text must be a base-10 integer within int64: " -12 " gives -12, while "12a",
// "" and "+" give nullopt. A leading '+' is dropped because from_chars accepts only '-'.
std::optional<std::int64_t> ParseInteger(std::string_view text)
{
    text = TrimBlanks(text);
    if (!text.empty() && text.front() == '+') {
        text.remove_prefix(1);
    }
    std::int64_t value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size() || text.empty()) {
        return std::nullopt;
    }
    return value;
}

// A number written with "." or "," as the decimal separator (the host's locale writes ",").
std::optional<double> ParseFloat(std::string_view text)
{
    text = TrimBlanks(text);
    if (!text.empty() && text.front() == '+') {
        text.remove_prefix(1);
    }
    if (text.empty() || text.size() > 64) {
        return std::nullopt;
    }
    std::string normalised(text);
    // "1,5" becomes "1.5". Text using both separators, such as "1.000,5", stops parsing at the
    // second '.' and fails the end check.
    for (char& c : normalised) {
        if (c == ',') {
            c = '.';
        }
    }
    double value = 0;
    const char* first = normalised.data();
    const char* last = normalised.data() + normalised.size();
    const auto [end, error] = std::from_chars(first, last, value);
    // from_chars reports overflow as an error, and it accepts "inf" and "nan", which isfinite then
    // refuses.
    if (error != std::errc() || end != last || !std::isfinite(value)) {
        return std::nullopt;
    }
    return value;
}

// The host rounds a fraction taken as an integer half to even.
std::optional<std::int64_t> RoundToInteger(double value)
{
    if (!std::isfinite(value)) {
        return std::nullopt;
    }
    // In the default rounding mode nearbyint gives 2.5 → 2, 3.5 → 4 and -2.5 → -2. The ±9.2e18
    // bound lies inside int64's ±9.22e18, so the cast below cannot overflow.
    const double rounded = std::nearbyint(value);
    if (rounded < -9.2e18 || rounded > 9.2e18) {
        return std::nullopt;
    }
    return static_cast<std::int64_t>(rounded);
}

std::string FormatFloat(double value)
{
    char buffer[64];
    // Without a format, to_chars writes the shortest text that reads back to the same double: 0.1
    // gives "0.1", 2.0 gives "2" and 1e20 gives "1e+20".
    const auto [end, error] = std::to_chars(buffer, buffer + sizeof buffer, value);
    if (error != std::errc()) {
        return {};
    }
    return std::string(buffer, end);
}

const char* KindName(HostValue::Kind kind)
{
    switch (kind) {
    case HostValue::Kind::Null:
        return "null";
    case HostValue::Kind::Text:
        return "text";
    case HostValue::Kind::Integer:
        return "integer";
    case HostValue::Kind::Float:
        return "floating-point number";
    case HostValue::Kind::Boolean:
        return "boolean";
    }
    return "value";
}

[[noreturn]] void ThrowConversion(const HostValue& value, const char* target)
{
    // Text is quoted in the message, cut to its first 40 bytes followed by "...".
    std::string message = std::string("cannot convert ") + KindName(value.GetKind());
    if (value.GetKind() == HostValue::Kind::Text) {
        std::string text = value.AsString();
        if (text.size() > 40) {
            text = text.substr(0, 40) + "...";
        }
        message += " \"" + text + "\"";
    }
    throw HostConversionError(message + " to " + target);
}

} // namespace

std::string HostValue::AsString() &&
{
    // When called on an rvalue, text is moved out rather than copied; other kinds use the const&
    // form.
    if (auto* text = std::get_if<std::string>(&m_value)) {
        return std::move(*text);
    }
    return static_cast<const HostValue&>(*this).AsString();
}

std::string HostValue::AsString() const&
{
    switch (GetKind()) {
    case Kind::Null:
        return {};
    case Kind::Text:
        return std::get<std::string>(m_value);
    case Kind::Integer:
        return std::to_string(std::get<std::int64_t>(m_value));
    case Kind::Float:
        return FormatFloat(std::get<double>(m_value));
    case Kind::Boolean:
        return std::get<bool>(m_value) ? "True" : "False";
    }
    return {};
}

std::optional<std::int64_t> HostValue::TryAsInteger() const
{
    switch (GetKind()) {
    case Kind::Null:
        return 0;
    case Kind::Text: {
        const auto& text = std::get<std::string>(m_value);
        // Exact integer parsing comes first, so integers beyond 2^53 keep every digit. Only then
        // is the text read as a number and rounded: "2,5" gives 2 and "1e3" gives 1000.
        if (auto integer = ParseInteger(text)) {
            return integer;
        }
        if (auto number = ParseFloat(text)) {
            return RoundToInteger(*number);
        }
        return std::nullopt;
    }
    case Kind::Integer:
        return std::get<std::int64_t>(m_value);
    case Kind::Float:
        return RoundToInteger(std::get<double>(m_value));
    case Kind::Boolean:
        // True converts to -1, not 1, here and in TryAsDouble.
        return std::get<bool>(m_value) ? -1 : 0;
    }
    return std::nullopt;
}

std::optional<int> HostValue::TryAsInt32() const
{
    const auto value = TryAsInteger();
    // An out-of-range value is refused, not truncated: 3000000000 gives nullopt.
    if (!value || *value < std::numeric_limits<int>::min() || *value > std::numeric_limits<int>::max()) {
        return std::nullopt;
    }
    return static_cast<int>(*value);
}

std::optional<double> HostValue::TryAsDouble() const
{
    switch (GetKind()) {
    case Kind::Null:
        return 0.0;
    case Kind::Text:
        return ParseFloat(std::get<std::string>(m_value));
    case Kind::Integer:
        return static_cast<double>(std::get<std::int64_t>(m_value));
    case Kind::Float:
        return std::get<double>(m_value);
    case Kind::Boolean:
        return std::get<bool>(m_value) ? -1.0 : 0.0;
    }
    return std::nullopt;
}

std::optional<bool> HostValue::TryAsBool() const
{
    switch (GetKind()) {
    case Kind::Null:
        return false;
    case Kind::Text: {
        const auto text = TrimBlanks(std::get<std::string>(m_value));
        // After true and false, any text that reads as a number gives true when it is nonzero:
        // "0,0" gives false and "-1" gives true. Any other text fails.
        if (SameTextCz(text, "true")) {
            return true;
        }
        if (SameTextCz(text, "false")) {
            return false;
        }
        if (auto number = ParseFloat(text)) {
            return *number != 0.0;
        }
        return std::nullopt;
    }
    case Kind::Integer:
        return std::get<std::int64_t>(m_value) != 0;
    case Kind::Float:
        return std::get<double>(m_value) != 0.0;
    case Kind::Boolean:
        return std::get<bool>(m_value);
    }
    return std::nullopt;
}

std::int64_t HostValue::AsInteger() const
{
    if (auto value = TryAsInteger()) {
        return *value;
    }
    ThrowConversion(*this, "an integer");
}

int HostValue::AsInt32() const
{
    if (auto value = TryAsInt32()) {
        return *value;
    }
    ThrowConversion(*this, "a 32-bit integer");
}

double HostValue::AsDouble() const
{
    if (auto value = TryAsDouble()) {
        return *value;
    }
    ThrowConversion(*this, "a floating-point number");
}

bool HostValue::AsBool() const
{
    if (auto value = TryAsBool()) {
        return *value;
    }
    ThrowConversion(*this, "a boolean");
}

} // namespace solvenda
