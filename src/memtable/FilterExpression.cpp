/*
 * Turns filter text into a FilterExpression using a hand-written tokenizer and a recursive-descent
 * parser. Advance reads one token into m_token. ParseOr, ParseAnd and ParseUnary follow the
 * grammar's precedence, with OR loosest and NOT tightest. ParseComparison resolves the field
 * through the lookup and converts the literal to the field's type. Each node is appended after its
 * children, and children are referred to by index. Only the first failure is recorded, and every
 * later step returns -1, so the result holds either a whole expression or the earliest error.
 */
#include "memtable/FilterExpression.h"

#include <charconv>
#include <cmath>
#include <limits>

#include "platform/Locale.h"

namespace solvenda {

namespace {

// Bounds the recursion of NOT and parentheses, the only constructs that call ParseUnary with a
// greater depth. Long AND and OR chains are loops and do not count toward it.
constexpr int kMaxDepth = 200;

enum class TokenKind
{
    End,
    Name,   // identifier or [bracketed name]
    Number, // text of a number, sign included
    Text,   // quoted text, quotes removed
    Op,
    Open,
    Close,
    Bad, // a character that starts no token, or an unterminated quote or bracket
};

// A single lookahead token. offset is the byte index where the token starts, after any skipped
// whitespace, and feeds the character number in messages. bracketed keeps "[AND]" a field name
// rather than a keyword.
struct Token
{
    TokenKind kind = TokenKind::End;
    std::string text;
    std::size_t offset = 0;
    bool bracketed = false;
};

bool IsNameStart(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_';
}

bool IsDigit(char c)
{
    return c >= '0' && c <= '9';
}

bool IsNameChar(char c)
{
    return IsNameStart(c) || IsDigit(c);
}

// Compares a word with an uppercase ASCII keyword, folding only a to z in the word, so "or", "Or"
// and "OR" all match "OR". Every other byte must match exactly.
bool EqualsKeyword(std::string_view word, std::string_view keyword)
{
    if (word.size() != keyword.size()) {
        return false;
    }
    for (std::size_t i = 0; i < word.size(); ++i) {
        char c = word[i];
        if (c >= 'a' && c <= 'z') {
            c = static_cast<char>(c - 'a' + 'A');
        }
        if (c != keyword[i]) {
            return false;
        }
    }
    return true;
}

} // namespace

// Each Parse function starts with m_token at the first token of its construct and returns with
// m_token at the first token after it. It gives back the node index, or -1 once a failure has been
// recorded.
class FilterParser
{
public:
    FilterParser(std::string_view text, const FieldLookup& lookup)
        : m_text(text)
        , m_lookup(lookup)
    {}

    // A blank text reaches End at the first Advance and yields an expression with no nodes, which
    // passes every row.
    FilterParseResult Parse()
    {
        FilterParseResult result;
        Advance();
        if (m_token.kind == TokenKind::End) {
            result.expression = FilterExpression{};
            return result;
        }
        const int root = ParseOr(0);
        // ParseOr stops at the first token it cannot continue with, such as a stray ")" or a
        // second field name as in "a = 1 b = 2". Any such leftover is an error.
        if (!m_failed && m_token.kind != TokenKind::End) {
            Fail(Unexpected("expected AND, OR or the end"), m_token.offset);
        }
        if (m_failed) {
            result.error = m_error;
            return result;
        }
        // The evaluator takes the last node as the root; make sure it is.
        if (root != static_cast<int>(m_expression.m_nodes.size()) - 1) {
            FilterNode copy = m_expression.m_nodes[static_cast<std::size_t>(root)];
            m_expression.m_nodes.push_back(std::move(copy));
        }
        result.expression = std::move(m_expression);
        return result;
    }

private:
    // Keeps only the first error, so the message names the earliest problem. Later calls return at
    // once while parsing unwinds through further checks.
    void Fail(const std::string& what, std::size_t offset)
    {
        if (m_failed) {
            return;
        }
        m_failed = true;
        m_error.offset = offset;
        m_error.message = "Filter: " + what + " at character " + std::to_string(CharacterNumber(offset));
    }

    // Counts the bytes before offset that are not UTF-8 continuation bytes (10xxxxxx), then adds
    // one. For "é=1" the "=" is at byte 2, and only the first of é's two bytes counts, so it is
    // character 2.
    std::size_t CharacterNumber(std::size_t offset) const
    {
        std::size_t chars = 0;
        for (std::size_t i = 0; i < offset && i < m_text.size(); ++i) {
            if ((static_cast<unsigned char>(m_text[i]) & 0xC0u) != 0x80u) {
                ++chars;
            }
        }
        return chars + 1;
    }

    // Skips spaces, tabs and line breaks, then chooses the token by its first character. At the
    // end of the text the token stays End, with offset equal to the text's size.
    void Advance()
    {
        std::size_t& i = m_pos;
        while (i < m_text.size() &&
               (m_text[i] == ' ' || m_text[i] == '\t' || m_text[i] == '\r' || m_text[i] == '\n')) {
            ++i;
        }
        m_token = Token{};
        m_token.offset = i;
        if (i >= m_text.size()) {
            return;
        }
        const char c = m_text[i];
        if (IsNameStart(c)) {
            const std::size_t start = i;
            while (i < m_text.size() && IsNameChar(m_text[i])) {
                ++i;
            }
            m_token.kind = TokenKind::Name;
            m_token.text = std::string(m_text.substr(start, i - start));
            return;
        }
        // The first "]" ends the name and there is no escape, so a bracketed name cannot contain
        // "]". Without a closing bracket the rest of the text is consumed, and the next Advance
        // gives End.
        if (c == '[') {
            const std::size_t close = m_text.find(']', i + 1);
            if (close == std::string_view::npos) {
                m_token.kind = TokenKind::Bad;
                m_token.text = std::string(1, '[');
                i = m_text.size();
                return;
            }
            m_token.kind = TokenKind::Name;
            m_token.bracketed = true;
            m_token.text = std::string(m_text.substr(i + 1, close - i - 1));
            i = close + 1;
            return;
        }
        // A sign or dot starts a number only when a digit or dot follows it, so "-1" and ".5" are
        // numbers while a lone "-" becomes Bad. Digits and dots are taken greedily with no
        // exponent, so "1.2.3" is one token that ConvertNumber rejects.
        if (IsDigit(c) || ((c == '-' || c == '+' || c == '.') && i + 1 < m_text.size() &&
                           (IsDigit(m_text[i + 1]) || m_text[i + 1] == '.'))) {
            const std::size_t start = i;
            ++i;
            while (i < m_text.size() && (IsDigit(m_text[i]) || m_text[i] == '.')) {
                ++i;
            }
            m_token.kind = TokenKind::Number;
            m_token.text = std::string(m_text.substr(start, i - start));
            return;
        }
        // A doubled quote inside stands for one quote, so 'it''s' gives it's. An unterminated
        // quote leaves m_pos at the end and yields a Bad token holding only the quote character.
        if (c == '\'' || c == '"') {
            std::string value;
            ++i;
            while (true) {
                if (i >= m_text.size()) {
                    m_token.kind = TokenKind::Bad;
                    m_token.text = std::string(1, c);
                    return;
                }
                if (m_text[i] == c) {
                    if (i + 1 < m_text.size() && m_text[i + 1] == c) {
                        value.push_back(c);
                        i += 2;
                        continue;
                    }
                    ++i;
                    break;
                }
                value.push_back(m_text[i]);
                ++i;
            }
            m_token.kind = TokenKind::Text;
            m_token.text = std::move(value);
            return;
        }
        if (c == '(' || c == ')') {
            m_token.kind = c == '(' ? TokenKind::Open : TokenKind::Close;
            m_token.text = std::string(1, c);
            ++i;
            return;
        }
        // Only the listed pairs join into one operator, so "==" reads as two "=" tokens, and the
        // second one fails as a value. A lone "!" is Bad.
        if (c == '=' || c == '<' || c == '>' || c == '!') {
            std::size_t length = 1;
            if (i + 1 < m_text.size()) {
                const std::string_view two = m_text.substr(i, 2);
                if (two == "<>" || two == "<=" || two == ">=" || two == "!=") {
                    length = 2;
                }
            }
            m_token.text = std::string(m_text.substr(i, length));
            m_token.kind = m_token.text == "!" ? TokenKind::Bad : TokenKind::Op;
            i += length;
            return;
        }
        // One whole UTF-8 character, so the message shows something readable.
        std::size_t length = 1;
        while (i + length < m_text.size() &&
               (static_cast<unsigned char>(m_text[i + length]) & 0xC0u) == 0x80u) {
            ++length;
        }
        m_token.kind = TokenKind::Bad;
        m_token.text = std::string(m_text.substr(i, length));
        i += length;
    }

    // The message for a token that cannot stand where it is.
    std::string Unexpected(const std::string& expected) const
    {
        // Unterminated quotes and brackets get their own wording, because their token text is only
        // the opening character.
        if (m_token.kind == TokenKind::Bad && (m_token.text == "'" || m_token.text == "\"")) {
            return "text in quotes not closed";
        }
        if (m_token.kind == TokenKind::Bad && m_token.text == "[") {
            return "field name in brackets not closed";
        }
        if (m_token.kind == TokenKind::End) {
            return expected + " at the end";
        }
        return expected + " instead of \"" + m_token.text + "\"";
    }

    bool IsKeyword(std::string_view keyword) const
    {
        return m_token.kind == TokenKind::Name && !m_token.bracketed && EqualsKeyword(m_token.text, keyword);
    }

    // Returns the new node's index. Children are added before their parents, so every child index
    // is smaller than its parent's.
    int Add(FilterNode node)
    {
        m_expression.m_nodes.push_back(std::move(node));
        return static_cast<int>(m_expression.m_nodes.size()) - 1;
    }

    int Binary(FilterNode::Kind kind, int left, int right)
    {
        FilterNode node;
        node.kind = kind;
        node.left = left;
        node.right = right;
        return Add(std::move(node));
    }

    // Left-associative: "a = 1 OR b = 2 OR c = 3" builds Or(Or(a, b), c). Each operand is a whole
    // AND chain, which makes AND bind tighter than OR.
    int ParseOr(int depth)
    {
        int left = ParseAnd(depth);
        while (!m_failed && IsKeyword("OR")) {
            Advance();
            const int right = ParseAnd(depth);
            left = Binary(FilterNode::Kind::Or, left, right);
        }
        return left;
    }

    int ParseAnd(int depth)
    {
        int left = ParseUnary(depth);
        while (!m_failed && IsKeyword("AND")) {
            Advance();
            const int right = ParseUnary(depth);
            left = Binary(FilterNode::Kind::And, left, right);
        }
        return left;
    }

    // depth grows only through NOT and parentheses. At 200 levels, parsing stops with an error
    // instead of recursing further.
    int ParseUnary(int depth)
    {
        if (m_failed) {
            return -1;
        }
        if (depth >= kMaxDepth) {
            Fail("expression nested too deeply", m_token.offset);
            return -1;
        }
        // NOT applies to a single unary, so "NOT a = 1 AND b = 2" parses as And(Not(a = 1), b =
        // 2).
        if (IsKeyword("NOT")) {
            Advance();
            const int operand = ParseUnary(depth + 1);
            FilterNode node;
            node.kind = FilterNode::Kind::Not;
            node.left = operand;
            return Add(std::move(node));
        }
        if (m_token.kind == TokenKind::Open) {
            const std::size_t openOffset = m_token.offset;
            Advance();
            const int inner = ParseOr(depth + 1);
            if (m_failed) {
                return -1;
            }
            if (m_token.kind != TokenKind::Close) {
                Fail(Unexpected("expected \")\" for the \"(\" at character " +
                                std::to_string(CharacterNumber(openOffset))),
                     m_token.offset);
                return -1;
            }
            Advance();
            return inner;
        }
        return ParseComparison();
    }

    int ParseComparison()
    {
        // AND, OR and IS cannot start a comparison unless they are bracketed. NOT never reaches
        // this point, because ParseUnary consumes it first.
        if (m_token.kind != TokenKind::Name || IsKeyword("AND") || IsKeyword("OR") || IsKeyword("IS")) {
            Fail(Unexpected("expected a field name"), m_token.offset);
            return -1;
        }
        const std::string name = m_token.text;
        const std::size_t nameOffset = m_token.offset;
        // An empty lookup function finds no field, so every name is then reported as unknown.
        const std::optional<FilterField> field = m_lookup ? m_lookup(name) : std::nullopt;
        if (!field) {
            Fail("unknown field \"" + name + "\"", nameOffset);
            return -1;
        }
        FilterNode node;
        node.kind = FilterNode::Kind::Compare;
        node.field = *field;
        Advance();
        if (IsKeyword("IS")) {
            Advance();
            bool negated = false;
            if (IsKeyword("NOT")) {
                negated = true;
                Advance();
            }
            if (!IsKeyword("NULL")) {
                Fail("expected NULL after IS", m_token.offset);
                return -1;
            }
            Advance();
            node.op = negated ? FilterOp::IsNotNull : FilterOp::IsNull;
            return Add(std::move(node));
        }
        if (m_token.kind != TokenKind::Op) {
            Fail(Unexpected("expected a comparison operator after \"" + name + "\""), m_token.offset);
            return -1;
        }
        const std::string& op = m_token.text;
        // The tokenizer makes Op tokens only from "=", "<>", "!=", "<", ">", "<=" and ">=", so the
        // last branch is exactly ">=".
        node.op = op == "="                  ? FilterOp::Equal
                  : op == "<>" || op == "!=" ? FilterOp::NotEqual
                  : op == "<"                ? FilterOp::Less
                  : op == ">"                ? FilterOp::Greater
                  : op == "<="               ? FilterOp::LessOrEqual
                                             : FilterOp::GreaterOrEqual;
        Advance();
        // ConvertLiteral reads m_token without consuming it. The Advance after it moves past the
        // literal.
        if (!ConvertLiteral(node, name)) {
            return -1;
        }
        Advance();
        return Add(std::move(node));
    }

    // Converts the current token into the literal of `node` for the node's field type.
    bool ConvertLiteral(FilterNode& node, const std::string& name)
    {
        const FieldType type = node.field.type;
        const std::size_t offset = m_token.offset;
        const bool isBoolean = IsKeyword("TRUE") || IsKeyword("FALSE");
        if (m_token.kind != TokenKind::Number && m_token.kind != TokenKind::Text && !isBoolean) {
            Fail(Unexpected("expected a value"), offset);
            return false;
        }
        const std::string kind = std::string(FieldTypeName(type));
        switch (type) {
        case FieldType::Boolean:
            if (!isBoolean) {
                Fail("field \"" + name + "\" is Boolean and takes True or False, not \"" + m_token.text +
                         "\"",
                     offset);
                return false;
            }
            node.literal = FilterNode::Literal::Integer;
            node.integer = IsKeyword("TRUE") ? 1 : 0;
            return true;
        case FieldType::String:
        case FieldType::Memo:
            if (m_token.kind != TokenKind::Text) {
                Fail("field \"" + name + "\" is " + kind + " and takes a text in quotes, not \"" +
                         m_token.text + "\"",
                     offset);
                return false;
            }
            node.literal = FilterNode::Literal::Text;
            node.text = m_token.text;
            return true;
        // A quoted date is parsed as a short date into a serial. A number falls through to
        // ConvertNumber and is taken as the serial itself.
        case FieldType::DateTime:
            if (m_token.kind == TokenKind::Text) {
                const std::optional<DateSerial> date = ParseShortDate(m_token.text);
                if (!date) {
                    Fail("\"" + m_token.text + "\" is no date for field \"" + name + "\"", offset);
                    return false;
                }
                node.literal = FilterNode::Literal::Float;
                node.number = *date;
                return true;
            }
            break;
        default:
            break;
        }
        // Every other field type, and DateTime with an unquoted literal, needs a Number token.
        // TRUE, FALSE or a quoted text fails here.
        if (m_token.kind != TokenKind::Number) {
            Fail("field \"" + name + "\" is " + kind + " and takes a number, not \"" + m_token.text + "\"",
                 offset);
            return false;
        }
        return ConvertNumber(node, name, offset);
    }

    bool ConvertNumber(FilterNode& node, const std::string& name, std::size_t offset)
    {
        const std::string& text = m_token.text;
        const std::size_t dot = text.find('.');
        // Rejects a second dot, a trailing dot and a bare sign. The tokenizer can produce these as
        // Number tokens.
        const bool malformed =
            text.find('.', dot == std::string::npos ? text.size() : dot + 1) != std::string::npos ||
            text.back() == '.' || text == "-" || text == "+";
        double value = 0.0;
        // std::from_chars does not accept a leading plus, so parsing starts after it. The whole
        // text must then be consumed and the value must be finite.
        const char* begin = text.data() + (text.front() == '+' ? 1 : 0);
        const auto parsed = std::from_chars(begin, text.data() + text.size(), value);
        if (malformed || parsed.ec != std::errc{} || parsed.ptr != text.data() + text.size() ||
            !std::isfinite(value)) {
            Fail("\"" + text + "\" is no number", offset);
            return false;
        }
        switch (node.field.type) {
        case FieldType::Integer:
        case FieldType::AutoInc:
            // A number without a dot is kept exactly as int64 when it fits, so "2" gives Integer
            // 2. A fraction such as "2.5", or a number too large for int64, becomes a Float
            // literal instead.
            if (dot == std::string::npos) {
                std::int64_t integer = 0;
                const auto exact = std::from_chars(begin, text.data() + text.size(), integer);
                if (exact.ec == std::errc{} && exact.ptr == text.data() + text.size()) {
                    node.literal = FilterNode::Literal::Integer;
                    node.integer = integer;
                    return true;
                }
            }
            node.literal = FilterNode::Literal::Float;
            node.number = value;
            return true;
        case FieldType::Money: {
            // Money is compared in ten-thousandths. The 9.2e18 bound stays below the int64 maximum
            // of about 9.22e18, so the cast below stays in range.
            const double units = std::round(value * 10000.0);
            if (std::fabs(units) >= 9.2e18) {
                Fail("\"" + text + "\" is too large for field \"" + name + "\"", offset);
                return false;
            }
            node.literal = FilterNode::Literal::Integer;
            // The exact decimal conversion is preferred. The rounded double is used only when
            // ExactUnits gives nullopt, for example for "0.12345" with its five decimals.
            node.integer = ExactUnits(text).value_or(static_cast<std::int64_t>(units));
            return true;
        }
        default:
            node.literal = FilterNode::Literal::Float;
            node.number = value;
            return true;
        }
    }

    // Ten-thousandths of a decimal text with at most four decimals, computed without rounding
    // errors; nullopt when it has more decimals or does not fit.
    static std::optional<std::int64_t> ExactUnits(std::string_view text)
    {
        // Reads digits into one integer, counting decimals after the dot, then pads to four
        // decimals. For "1500.50" this gives 1500, then 15005 and 150050 with two decimals, and
        // two more multiplications by ten give 15005000. By this point the text holds only digits,
        // at most one dot and an optional leading sign.
        bool negative = false;
        if (!text.empty() && (text.front() == '-' || text.front() == '+')) {
            negative = text.front() == '-';
            text.remove_prefix(1);
        }
        std::int64_t units = 0;
        int decimals = -1;
        for (const char c : text) {
            if (c == '.') {
                decimals = 0;
                continue;
            }
            if (decimals >= 4) {
                return std::nullopt;
            }
            // Refuses the next digit whenever units * 10 + 9 could exceed the int64 maximum.
            if (units > (std::numeric_limits<std::int64_t>::max() - 9) / 10) {
                return std::nullopt;
            }
            units = units * 10 + (c - '0');
            if (decimals >= 0) {
                ++decimals;
            }
        }
        // A text without a dot needs all four factors of ten, so "-3" becomes 30000 and then
        // -30000.
        for (int d = decimals < 0 ? 0 : decimals; d < 4; ++d) {
            if (units > std::numeric_limits<std::int64_t>::max() / 10) {
                return std::nullopt;
            }
            units *= 10;
        }
        return negative ? -units : units;
    }

    std::string_view m_text;
    // Stored as a reference, so the lookup must outlive the parser. ParseFilter ensures this by
    // using the parser only within its own call.
    const FieldLookup& m_lookup;
    std::size_t m_pos = 0;
    Token m_token;
    FilterExpression m_expression;
    bool m_failed = false;
    TableError m_error;
};

FilterParseResult ParseFilter(std::string_view text, const FieldLookup& lookup)
{
    return FilterParser(text, lookup).Parse();
}

} // namespace solvenda
