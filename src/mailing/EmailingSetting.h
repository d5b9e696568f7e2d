// The reminder run's settings: the message template (subject, copy address, body, whether the list
// of unpaid documents goes along as an attachment), the outgoing SMTP server, the pause between
// messages and what is recorded on the documents afterwards. They live in section EMAILINGSETTING
// of the agenda's INI file qrplsv_s.tld (SessionContext::EmailSettingsFile), key by key, the SMTP
// password in the encoded form of TCustomEncoding. The desktop dialog and `solvenda-cli settings
// email` both edit them through this class.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace solvenda {

inline constexpr std::string_view kEmailingSection = "EMAILINGSETTING";
inline constexpr std::string_view kDefaultAttachRepName = "_attach.dat";

// The stored form of the SMTP password: per character (a Windows-1250 byte c at 1-based position
// k) the two upper-case hexadecimal digits of c + k; "abc" is "626466". Where c + k passes 255 only
// its low 8 bits are written, which the reader, taking the low 8 bits after subtracting k, reads
// back exactly. A stored value that is not hexadecimal pairs reads as an empty password.
class TCustomEncoding
{
public:
    static std::string Encode(std::string_view plainUtf8);
    static std::string Decode(std::string_view stored);
};

// The security of the SMTP connection.
enum class SmtpSecurity : std::uint8_t
{
    None = 0,    // plain
    AutoTls = 1, // STARTTLS when the server offers it
    FullSsl = 2, // TLS from the first byte
};

class TEmailingSetting
{
public:
    // The fields start empty, false or 0; every user reads the file before use.
    explicit TEmailingSetting(std::filesystem::path file = {});

    std::string Subject;
    std::string CarbonCopy;
    std::string Body; // lines, each ended by CR LF
    bool AddAttachment = false;
    std::string SMTPHost;
    std::string SMTPPort;
    bool SMTPAuth = false;
    std::string SMTPUserName;
    std::string SMTPUserPwd; // plain in memory
    std::string SMTPSenderName;
    std::string SMTPSenderEmail;
    std::uint8_t SMTPSecurityType = 0;
    std::int32_t TimeoutSending = 0;
    bool LogDateToInternalNote = false;
    bool LogDateToMoney = false;
    std::string AttachRepName;
    // An extra CA certificate file (PEM) trusted besides the system's store, for a company server
    // with a CA of its own; empty for none.
    std::string SMTPCAFile;

    const std::filesystem::path& File() const { return m_file; }

    // Reads every key; absent keys give the defaults. Always true.
    bool ReadSettings();
    // Writes every key; throws PlatformError when the file cannot be written. True otherwise.
    bool WriteSettings();

    // The outgoing-mail parameters a run needs: host, port, sender name and address, and the
    // account name when the server requires authentication.
    bool SmtpParametersComplete() const;

    // The keys `solvenda-cli settings email` shows and sets, in file order (Body as one value with
    // "\n" between lines, SMTPUserPwd in plain text).
    static const std::vector<std::string_view>& KeyNames();
    // The value of a key as text (booleans "1"/"0"); nullopt for an unknown key (case ignored).
    std::optional<std::string> ValueOf(std::string_view key) const;
    // Sets a key from text; an error message for an unknown key or a value the key cannot take.
    std::optional<std::string> SetValue(std::string_view key, std::string_view value);

private:
    std::filesystem::path m_file;
};

// The body used while the file has no BodyLinesCount, lines ended by CR LF.
std::string DefaultEmailBody();

// Splits a text at CR LF, LF or CR; a final line ending adds no empty line.
std::vector<std::string> SplitBodyLines(std::string_view text);

} // namespace solvenda
