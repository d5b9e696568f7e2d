/*
 * Keeps the e-mail reminder settings in the kEmailingSection of an INI file and makes them
 * reachable by key name. ReadSettings fills the public fields from the file and falls back to
 * defaults; WriteSettings stores them again, with the body as numbered lines and the password
 * through TCustomEncoding. ValueOf and SetValue work on the same fields by key name in any letter
 * case. SetValue checks flags and numbers and returns an error text instead of storing a value it
 * rejects. Body is held with CRLF line ends, and SplitBodyLines breaks it into lines for storing
 * and showing.
 */
#include "mailing/EmailingSetting.h"

#include <charconv>

#include "platform/Encoding.h"
#include "platform/Helpers.h"
#include "platform/IniFile.h"

namespace solvenda {

namespace {

// Used by ReadSettings when the file has no Subject key.
constexpr std::string_view kDefaultSubject = "Upominka: seznam neuhrazenych dokladu";

// DefaultEmailBody ends every entry with CRLF, so each empty string becomes a blank line of the
// body.
constexpr std::string_view kDefaultBodyLines[] = {
    "Odesilatel: %DODAVATEL%",
    "Prijemce: %ODBERATEL%",
    "Vec: seznam neuhrazenych dokladu ke dni %DATUM%",
    "",
    "Vazeni,",
    "",
    "pri kontrole nasich pohledavek byly zjisteny neuhrazene doklady vystavene na vasi firmu (seznam "
    "techto dokladu naleznete v priloze). Verime, ze k teto situaci doslo pouze nedopatrenim a prosime vas "
    "o co nejrychlejsi uhrazeni techto vasich zavazku.",
    "",
    "Pokud mezitim doslo k uhrade, prosime o zaslani kopie platebniho prikazu.",
    "",
    "S pozdravem",
};

// Returns -1 for any character that is not a hex digit, which lets Decode reject the whole stored
// value.
int HexDigit(char c)
{
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    if (c >= 'A' && c <= 'F') {
        return c - 'A' + 10;
    }
    if (c >= 'a' && c <= 'f') {
        return c - 'a' + 10;
    }
    return -1;
}

// A value on one line of the file: a CR or LF inside it would end the line (or be lost), so it
// is stored as a blank.
std::string OneLine(std::string_view value)
{
    std::string line(value);
    for (char& c : line) {
        if (c == '\r' || c == '\n') {
            c = ' ';
        }
    }
    return line;
}

// Gives Body1, Body2 and so on, numbered from 1 in both ReadSettings and WriteSettings.
std::string BodyLineKey(std::size_t number)
{
    return "Body" + std::to_string(number);
}

// Accepts only 1/0, true/false and ano/ne (the words compared by SameTextCz), after trimming;
// anything else gives nullopt so SetValue can refuse it.
std::optional<bool> ParseBool(std::string_view value)
{
    const std::string_view text = TrimText(value);
    if (text == "1" || SameTextCz(text, "true") || SameTextCz(text, "ano")) {
        return true;
    }
    if (text == "0" || SameTextCz(text, "false") || SameTextCz(text, "ne")) {
        return false;
    }
    return std::nullopt;
}

std::optional<int> ParseInt(std::string_view value)
{
    const std::string_view text = TrimText(value);
    int result = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), result);
    // The value is refused if parsing stops before the end, so "5s" is refused; from_chars also
    // refuses a leading "+".
    if (error != std::errc() || end != text.data() + text.size() || text.empty()) {
        return std::nullopt;
    }
    return result;
}

} // namespace

// Converts to CP1250, adds each byte's 1-based position modulo 256, and writes the result as two
// upper-case hex digits per byte, so the output is twice the byte count.
std::string TCustomEncoding::Encode(std::string_view plainUtf8)
{
    static constexpr char kDigits[] = "0123456789ABCDEF";
    const std::string bytes = Utf8ToCp1250(plainUtf8);
    std::string stored;
    stored.reserve(bytes.size() * 2);
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        // Example: byte 0x41 at index 0 gives (0x41 + 1) & 0xFF = 0x42, stored as "42"; byte 0xFF
        // at index 0 wraps to 0x00.
        const unsigned value = (static_cast<unsigned char>(bytes[i]) + i + 1) & 0xFFu;
        stored += kDigits[value >> 4];
        stored += kDigits[value & 0xFu];
    }
    return stored;
}

// Reverses Encode: each hex pair loses its 1-based position modulo 256, and the bytes are turned
// back from CP1250 into UTF-8.
std::string TCustomEncoding::Decode(std::string_view stored)
{
    const std::string_view text = TrimText(stored);
    // An odd length or any non-hex character makes the result an empty string, so a damaged stored
    // value reads as an empty password.
    if (text.size() % 2 != 0) {
        return {};
    }
    std::string bytes;
    for (std::size_t i = 0; i < text.size(); i += 2) {
        const int high = HexDigit(text[i]);
        const int low = HexDigit(text[i + 1]);
        if (high < 0 || low < 0) {
            return {};
        }
        // Pair i/2 is byte i/2, and its position i/2 + 1 matches Encode's i + 1; "42" gives 0x42 -
        // 1 = 0x41.
        const std::size_t position = i / 2 + 1;
        bytes += static_cast<char>((static_cast<unsigned>(high * 16 + low) - position) & 0xFFu);
    }
    return Cp1250ToUtf8(bytes);
}

std::string DefaultEmailBody()
{
    std::string body;
    for (const std::string_view line : kDefaultBodyLines) {
        body += line;
        body += "\r\n";
    }
    return body;
}

// A lone CR, a lone LF or a CR LF pair each end one line. Empty lines between breaks are kept.
std::vector<std::string> SplitBodyLines(std::string_view text)
{
    std::vector<std::string> lines;
    std::size_t start = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\r' || text[i] == '\n') {
            lines.emplace_back(text.substr(start, i - start));
            // Skips the LF of a CR LF pair so that the pair counts as one break and not as a break
            // followed by an empty line.
            if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') {
                ++i;
            }
            start = i + 1;
        }
    }
    // A trailing piece with no break after it becomes a line, but a final break adds no empty
    // line, so "a\r\nb\r\n" gives the two lines "a" and "b".
    if (start < text.size()) {
        lines.emplace_back(text.substr(start));
    }
    return lines;
}

TEmailingSetting::TEmailingSetting(std::filesystem::path file)
    : m_file(std::move(file))
{}

// Always returns true. Any key missing from the file takes the default shown in its read call.
bool TEmailingSetting::ReadSettings()
{
    const IniFile ini(m_file);
    const std::string_view s = kEmailingSection;
    Subject = ini.ReadString(s, "Subject", kDefaultSubject);
    CarbonCopy = ini.ReadString(s, "CarbonCopy", "");
    const int lineCount = ini.ReadInteger(s, "BodyLinesCount", -1);
    // -1 means the count key is absent, and only then is the built-in body used. A stored count of
    // 0 gives an empty body.
    if (lineCount == -1) {
        Body = DefaultEmailBody();
    } else {
        Body.clear();
        for (int n = 1; n <= lineCount; ++n) {
            Body += UnquoteText(ini.ReadString(s, BodyLineKey(static_cast<std::size_t>(n)), ""));
            // Each stored line gets CRLF back, matching SplitBodyLines on write, so the body keeps
            // its lines when written and read again.
            Body += "\r\n";
        }
    }
    AddAttachment = ini.ReadBool(s, "AddAttachment", true);
    SMTPHost = ini.ReadString(s, "SMTPHost", "");
    SMTPPort = ini.ReadString(s, "SMTPPort", "25");
    SMTPAuth = ini.ReadBool(s, "SMTPAuth", false);
    SMTPUserName = ini.ReadString(s, "SMTPUserName", "");
    SMTPUserPwd = TCustomEncoding::Decode(ini.ReadString(s, "SMTPUserPwd", ""));
    SMTPSenderName = ini.ReadString(s, "SMTPSenderName", "");
    SMTPSenderEmail = ini.ReadString(s, "SMTPSenderEmail", "");
    SMTPSecurityType = static_cast<std::uint8_t>(ini.ReadInteger(s, "SMTPSecurityType", 0));
    TimeoutSending = ini.ReadInteger(s, "TimeoutSending", 5);
    LogDateToInternalNote = ini.ReadBool(s, "LogDateToInternalNote", true);
    LogDateToMoney = ini.ReadBool(s, "LogDateToMoney", false);
    AttachRepName = ini.ReadString(s, "AttachRepName", kDefaultAttachRepName);
    SMTPCAFile = ini.ReadString(s, "SMTPCAFile", "");
    // A security type stored without authentication is reset to plain, the same rule SetValue
    // applies.
    if (!SMTPAuth) {
        SMTPSecurityType = 0;
    }
    return true;
}

// Collects every key and writes them with a single WriteStrings call; always returns true.
bool TEmailingSetting::WriteSettings()
{
    const std::string s(kEmailingSection);
    std::vector<IniFile::Entry> entries = {{s, "Subject", OneLine(Subject)},
                                           {s, "CarbonCopy", OneLine(CarbonCopy)}};
    const std::vector<std::string> lines = SplitBodyLines(Body);
    // The count written here is what ReadSettings uses to decide how many BodyN keys to read. An
    // empty Body stores 0, not the default.
    entries.push_back({s, "BodyLinesCount", std::to_string(lines.size())});
    for (std::size_t n = 1; n <= lines.size(); ++n) {
        entries.push_back({s, BodyLineKey(n), QuoteText(lines[n - 1])});
    }
    const auto flag = [](bool value) { return std::string(value ? "1" : "0"); };
    const std::vector<IniFile::Entry> rest = {
        {s, "AddAttachment", flag(AddAttachment)},
        {s, "SMTPHost", OneLine(SMTPHost)},
        {s, "SMTPPort", OneLine(SMTPPort)},
        {s, "SMTPAuth", flag(SMTPAuth)},
        {s, "SMTPUserName", OneLine(SMTPUserName)},
        {s, "SMTPUserPwd", TCustomEncoding::Encode(SMTPUserPwd)},
        {s, "SMTPSenderName", OneLine(SMTPSenderName)},
        {s, "SMTPSenderEmail", OneLine(SMTPSenderEmail)},
        {s, "SMTPSecurityType", std::to_string(SMTPSecurityType)},
        {s, "TimeoutSending", std::to_string(TimeoutSending)},
        {s, "LogDateToInternalNote", flag(LogDateToInternalNote)},
        {s, "LogDateToMoney", flag(LogDateToMoney)},
        {s, "AttachRepName", OneLine(AttachRepName)},
    };
    entries.insert(entries.end(), rest.begin(), rest.end());
    // The CA key is written only where one is set, so files of installations without it stay as
    // they were.
    IniFile ini(m_file);
    // If the key is already in the file, it is written even when empty, so clearing the CA file in
    // the settings also clears it in the file.
    if (!SMTPCAFile.empty() || ini.ValueExists(s, "SMTPCAFile")) {
        entries.push_back({s, "SMTPCAFile", OneLine(SMTPCAFile)});
    }
    ini.WriteStrings(entries);
    return true;
}

// A value made only of blanks counts as missing. The user name is required only with
// authentication, and the password is never checked.
bool TEmailingSetting::SmtpParametersComplete() const
{
    const auto filled = [](const std::string& value) { return !TrimText(value).empty(); };
    return filled(SMTPHost) && filled(SMTPPort) && filled(SMTPSenderName) && filled(SMTPSenderEmail) &&
           (!SMTPAuth || filled(SMTPUserName));
}

// Lists the 17 keys, and each of them is handled by both ValueOf and SetValue.
const std::vector<std::string_view>& TEmailingSetting::KeyNames()
{
    static const std::vector<std::string_view> names = {"Subject",
                                                        "CarbonCopy",
                                                        "Body",
                                                        "AddAttachment",
                                                        "SMTPHost",
                                                        "SMTPPort",
                                                        "SMTPAuth",
                                                        "SMTPUserName",
                                                        "SMTPUserPwd",
                                                        "SMTPSenderName",
                                                        "SMTPSenderEmail",
                                                        "SMTPSecurityType",
                                                        "TimeoutSending",
                                                        "LogDateToInternalNote",
                                                        "LogDateToMoney",
                                                        "AttachRepName",
                                                        "SMTPCAFile"};
    return names;
}

namespace {

// The keys whose value is a plain text or a flag; the others are handled one by one.
struct TextKey
{
    // Upper case, because the key being looked up is passed through UpperCaseCz before it is
    // compared.
    std::string_view name; // upper case
    std::string TEmailingSetting::*field;
    // When true, SetValue trims blanks from the value before storing it.
    bool trimmed;
};

struct FlagKey
{
    std::string_view name;
    bool TEmailingSetting::*field;
};

// The host, port, sender address, attachment name and CA file are trimmed; the subject, copy, user
// name, password and sender name are stored as given, apart from OneLine.
constexpr TextKey kTextKeys[] = {
    {"SUBJECT", &TEmailingSetting::Subject, false},
    {"CARBONCOPY", &TEmailingSetting::CarbonCopy, false},
    {"SMTPHOST", &TEmailingSetting::SMTPHost, true},
    {"SMTPPORT", &TEmailingSetting::SMTPPort, true},
    {"SMTPUSERNAME", &TEmailingSetting::SMTPUserName, false},
    {"SMTPUSERPWD", &TEmailingSetting::SMTPUserPwd, false},
    {"SMTPSENDERNAME", &TEmailingSetting::SMTPSenderName, false},
    {"SMTPSENDEREMAIL", &TEmailingSetting::SMTPSenderEmail, true},
    {"ATTACHREPNAME", &TEmailingSetting::AttachRepName, true},
    {"SMTPCAFILE", &TEmailingSetting::SMTPCAFile, true},
};

constexpr FlagKey kFlagKeys[] = {
    {"ADDATTACHMENT", &TEmailingSetting::AddAttachment},
    {"LOGDATETOINTERNALNOTE", &TEmailingSetting::LogDateToInternalNote},
    {"LOGDATETOMONEY", &TEmailingSetting::LogDateToMoney},
};

} // namespace

// Returns nullopt for an unknown key. Flags come back as "1" or "0", and numbers as decimal text.
std::optional<std::string> TEmailingSetting::ValueOf(std::string_view key) const
{
    const std::string k = UpperCaseCz(key);
    for (const TextKey& text : kTextKeys) {
        if (k == text.name) {
            return this->*text.field;
        }
    }
    for (const FlagKey& flag : kFlagKeys) {
        if (k == flag.name) {
            return std::string(this->*flag.field ? "1" : "0");
        }
    }
    // Every line of the body ends in "\n" here, not CRLF, so a two-line body gives "a\nb\n".
    if (k == "BODY") {
        std::string text;
        for (const std::string& line : SplitBodyLines(Body)) {
            text += line + "\n";
        }
        return text;
    }
    if (k == "SMTPAUTH") {
        return std::string(SMTPAuth ? "1" : "0");
    }
    if (k == "SMTPSECURITYTYPE") {
        return std::to_string(SMTPSecurityType);
    }
    if (k == "TIMEOUTSENDING") {
        return std::to_string(TimeoutSending);
    }
    return std::nullopt;
}

// Returns nullopt when the value was stored, or an error text when the key is unknown or the value
// is refused, in which case the field is left unchanged.
std::optional<std::string> TEmailingSetting::SetValue(std::string_view key, std::string_view value)
{
    const std::string k = UpperCaseCz(key);
    for (const TextKey& text : kTextKeys) {
        if (k == text.name) {
            this->*text.field = OneLine(text.trimmed ? TrimText(value) : value);
            return std::nullopt;
        }
    }
    // The value is parsed here for every key, but a failed parse matters only for the flag keys
    // and SMTPAuth.
    const std::optional<bool> flag = ParseBool(value);
    for (const FlagKey& flagKey : kFlagKeys) {
        if (k == flagKey.name) {
            if (!flag) {
                return std::string(key) + ": expected 1 or 0";
            }
            this->*flagKey.field = *flag;
            return std::nullopt;
        }
    }
    if (k == "BODY") {
        Body.clear();
        // Any line ends in the given text are accepted, and the body is rebuilt with CRLF after
        // each line, as ReadSettings holds it.
        for (const std::string& line : SplitBodyLines(value)) {
            Body += line + "\r\n";
        }
        return std::nullopt;
    }
    if (k == "SMTPAUTH") {
        if (!flag) {
            return std::string(key) + ": expected 1 or 0";
        }
        SMTPAuth = *flag;
        // Without authentication the connection is plain, as the dialog keeps it.
        if (!SMTPAuth) {
            SMTPSecurityType = 0;
        }
        return std::nullopt;
    }
    // Parsed once for the two numeric keys below; other keys fall through to the unknown-key
    // error.
    const std::optional<int> number = ParseInt(value);
    if (k == "SMTPSECURITYTYPE") {
        if (!number || *number < 0 || *number > 2) {
            return std::string(key) + ": expected 0 (none), 1 (Auto TLS) or 2 (Full SSL)";
        }
        // Turning on security needs SMTPAuth=1 set beforehand, so a caller setting both must set
        // SMTPAuth first.
        if (*number != 0 && !SMTPAuth) {
            return std::string(key) + ": a secured connection needs SMTPAuth=1";
        }
        SMTPSecurityType = static_cast<std::uint8_t>(*number);
        return std::nullopt;
    }
    if (k == "TIMEOUTSENDING") {
        // Timeouts from 0 to 60 seconds are accepted; -1 or 61 is refused.
        if (!number || *number < 0 || *number > 60) {
            return std::string(key) + ": expected seconds from 0 to 60";
        }
        TimeoutSending = *number;
        return std::nullopt;
    }
    return "unknown key " + std::string(key);
}

} // namespace solvenda
