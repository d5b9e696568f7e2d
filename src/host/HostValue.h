// The value of one host field as the table engine hands it over: null, text (UTF-8), a 64-bit
// integer, a floating-point number (amounts, and dates and times as date serials) or a boolean.
// Conversions follow the host's variants: a text holding a number reads as that number, a number
// reads as its text, true reads as -1 when taken as an integer. Null reads as the empty field:
// "", 0, 0.0 and false, so that an outside tool's NULL date is "no date" like 0.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

namespace solvenda {

class HostValue
{
public:
    enum class Kind
    {
        Null,
        Text,
        Integer,
        Float,
        Boolean
    };

    HostValue() = default;
    HostValue(std::nullptr_t) {}
    HostValue(std::string text)
        : m_value(std::move(text))
    {}
    HostValue(std::string_view text)
        : m_value(std::string(text))
    {}
    HostValue(const char* text)
        : m_value(std::string(text))
    {}
    HostValue(int value)
        : m_value(std::int64_t{value})
    {}
    HostValue(std::int64_t value)
        : m_value(value)
    {}
    HostValue(double value)
        : m_value(value)
    {}
    HostValue(bool value)
        : m_value(value)
    {}

    Kind GetKind() const { return static_cast<Kind>(m_value.index()); }
    bool IsNull() const { return GetKind() == Kind::Null; }

    // Each As... throws HostConversionError when the value cannot be read as the type (a text that
    // is no number read as a number, an integer beyond the range of a 32-bit AsInt32); each
    // TryAs... returns nullopt instead.
    std::string AsString() const&;
    std::string AsString() &&; // moves the text out of a temporary
    std::int64_t AsInteger() const;
    int AsInt32() const;
    double AsDouble() const;
    bool AsBool() const;

    std::optional<std::int64_t> TryAsInteger() const;
    std::optional<int> TryAsInt32() const;
    std::optional<double> TryAsDouble() const;
    std::optional<bool> TryAsBool() const;

    // Same kind and same value; a text never equals a number here.
    bool operator==(const HostValue& other) const = default;

private:
    std::variant<std::monostate, std::string, std::int64_t, double, bool> m_value;
};

} // namespace solvenda
