// The reminder message on the wire: a MIME message composed here (headers with encoded words,
// a quoted-printable text part, base64 attachments) and one SMTP conversation over libcurl that
// delivers it: plain, STARTTLS when the server offers it, or TLS from the first byte; AUTH
// CRAM-MD5 where offered, else LOGIN; certificates and host names checked against the system's CA
// store (and an optional extra CA file). The conversation is kept as a transcript for the run's
// protocol, with the authentication exchange masked.
//
// Header values never carry a line break: CR, LF and other control characters in a name, subject
// or address become blanks (or are dropped from addresses), so no value can start a header line.
#pragma once

#include <ctime>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace solvenda {

struct MailAttachment
{
    std::string fileName;    // shown to the recipient (UTF-8)
    std::string contentType; // e.g. "text/html; charset=windows-1250"
    std::string bytes;
};

struct MailMessage
{
    std::string senderName;
    std::string senderAddress;
    std::vector<std::string> to;
    std::vector<std::string> cc;
    std::string subject;   // UTF-8
    std::string body;      // UTF-8, lines ended by CR LF or LF
    std::string messageId; // without angle brackets
    std::string mailer;
    std::time_t date = 0; // when the message was composed
    std::vector<MailAttachment> attachments;
};

// The message as it goes after DATA: CR LF line ends, 7-bit only. `boundary` separates the parts.
std::string ComposeMessage(const MailMessage& message, std::string_view boundary);

// Pieces of a header value.
std::string EncodeHeaderWord(std::string_view utf8); // RFC 2047 encoded words where needed
std::string QuotedPrintable(std::string_view bytes); // RFC 2045, CR LF line ends kept as hard breaks
std::string Base64Lines(std::string_view bytes);     // lines of 76 characters, each ended by CR LF
std::string RfcDate(std::time_t when);               // local time: "Tue, 05 Mar 2024 10:15:00 +0100"
// An address with every blank and control character removed.
std::string CleanAddress(std::string_view address);

struct SmtpRequest
{
    std::string host;
    std::string port; // empty: 25
    bool implicitTls = false;
    bool startTls = false;
    std::string userName; // empty with an empty password: no authentication
    std::string password;
    std::string caFile; // extra trusted CA file, empty for none
    std::string sender;
    std::vector<std::string> recipients;
    std::string data; // ComposeMessage's result
    long replyTimeoutSeconds = 60;
};

enum class SmtpOutcome
{
    Sent,    // every recipient and the data were accepted
    Refused, // the server refused a step or the login failed (see the transcript)
    Error,   // the conversation broke: connection, TLS, time-out (see the error text)
};

struct SmtpResult
{
    SmtpOutcome outcome = SmtpOutcome::Error;
    std::string transcript; // one line per command and reply, ended by CR LF; secrets masked
    std::string error;      // for Error: what went wrong, with the library's reason
};

// One SMTP conversation, one connection. Never throws.
SmtpResult SendSmtp(const SmtpRequest& request);

} // namespace solvenda
