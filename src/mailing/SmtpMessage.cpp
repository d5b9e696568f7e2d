/*
 * Builds a complete MIME message and delivers it through libcurl's SMTP client. ComposeMessage
 * writes the headers and a multipart/mixed body: a quoted-printable UTF-8 text part followed by
 * one base64 part per attachment, with non-ASCII header texts turned into UTF-8 encoded words and
 * control characters turned into blanks. SendSmtp uploads that text to the recipients, records the
 * command and reply lines with login data masked, and sorts the result into sent, refused by the
 * server, or failed with an error text. The composed message is passed in as SmtpRequest::data, so
 * composing comes before sending.
 */
#include "mailing/SmtpMessage.h"

#include <cstdio>
#include <memory>

#include <curl/curl.h>

namespace solvenda {

namespace {

constexpr std::string_view kCrLf = "\r\n";

// open + text + close, appended piece by piece (GCC 12 warns falsely on "<" + std::string in
// release builds).
std::string Enclosed(std::string_view open, std::string_view text, std::string_view close)
{
    std::string out;
    out.reserve(open.size() + text.size() + close.size());
    out.append(open).append(text).append(close);
    return out;
}

// True when no byte has the high bit set; a single UTF-8 letter such as "č" is enough to make it
// false.
bool IsAscii(std::string_view text)
{
    for (const char c : text) {
        if (static_cast<unsigned char>(c) >= 0x80) {
            return false;
        }
    }
    return true;
}

// Control characters (CR and LF above all) become blanks: a header value stays on its line.
std::string OneHeaderLine(std::string_view text)
{
    std::string line(text);
    for (char& c : line) {
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) {
            c = ' ';
        }
    }
    return line;
}

// Standard base64 with padding; "Ma" is taken as 0x4D6100 and gives "TWE=", a single "M" gives
// "TQ==".
std::string Base64(std::string_view bytes)
{
    static constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    out.reserve((bytes.size() + 2) / 3 * 4);
    std::size_t i = 0;
    // Each full group of three bytes becomes four characters; a remainder of one or two bytes is
    // handled after the loop.
    for (; i + 2 < bytes.size(); i += 3) {
        const unsigned v = static_cast<unsigned char>(bytes[i]) << 16 |
                           static_cast<unsigned char>(bytes[i + 1]) << 8 |
                           static_cast<unsigned char>(bytes[i + 2]);
        out += kAlphabet[v >> 18 & 63];
        out += kAlphabet[v >> 12 & 63];
        out += kAlphabet[v >> 6 & 63];
        out += kAlphabet[v & 63];
    }
    if (i < bytes.size()) {
        unsigned v = static_cast<unsigned char>(bytes[i]) << 16;
        if (i + 1 < bytes.size()) {
            v |= static_cast<unsigned char>(bytes[i + 1]) << 8;
        }
        out += kAlphabet[v >> 18 & 63];
        out += kAlphabet[v >> 12 & 63];
        // With one leftover byte the third character is padding too; with two it still carries
        // bits of the second byte.
        out += i + 1 < bytes.size() ? kAlphabet[v >> 6 & 63] : '=';
        out += '=';
    }
    return out;
}

// The length of the UTF-8 sequence that begins with this byte (1 for a stray byte).
std::size_t SequenceLength(unsigned char lead)
{
    if (lead >= 0xF0) {
        return 4;
    }
    if (lead >= 0xE0) {
        return 3;
    }
    if (lead >= 0xC0) {
        return 2;
    }
    return 1;
}

// Keeps only letters, digits, ".", "-" and "_" and writes every other byte as %XX, so "č" (UTF-8
// C4 8D) becomes "%C4%8D" in an RFC 2231 file name.
std::string PercentEncode(std::string_view utf8)
{
    static constexpr char kDigits[] = "0123456789ABCDEF";
    std::string out;
    for (const char c : utf8) {
        const auto u = static_cast<unsigned char>(c);
        if ((u >= 'A' && u <= 'Z') || (u >= 'a' && u <= 'z') || (u >= '0' && u <= '9') || c == '.' ||
            c == '-' || c == '_') {
            out += c;
        } else {
            out += '%';
            out += kDigits[u >> 4];
            out += kDigits[u & 15];
        }
    }
    return out;
}

// Wraps in double quotes and puts a backslash before each quote or backslash inside: a"b becomes
// "a\"b".
std::string QuotedString(std::string_view text)
{
    std::string out = "\"";
    for (const char c : text) {
        if (c == '"' || c == '\\') {
            out += '\\';
        }
        out += c;
    }
    return out + "\"";
}

// Every address after the first starts on a folded continuation line, keeping long recipient lists
// within header line limits.
std::string AddressList(const std::vector<std::string>& addresses)
{
    std::string list;
    for (const std::string& address : addresses) {
        if (!list.empty()) {
            list += ",\r\n ";
        }
        list += Enclosed("<", CleanAddress(address), ">");
    }
    return list;
}

// An empty name, including one made of control characters that OneHeaderLine turned into blanks,
// yields just "<address>"; ASCII names are quoted, others encoded.
std::string Mailbox(std::string_view name, std::string_view address)
{
    const std::string clean = OneHeaderLine(name);
    std::string text;
    if (!clean.empty()) {
        text = IsAscii(clean) ? QuotedString(clean) : EncodeHeaderWord(clean);
        text += ' ';
    }
    return text + Enclosed("<", CleanAddress(address), ">");
}

// ASCII names go out quoted in both name and filename. Other names get an encoded word in the name
// parameter and the RFC 2231 form filename*=UTF-8''%XX... for the disposition. The part ends with
// the base64 lines; the next boundary supplies its own leading "--".
void AttachmentPart(std::string& out, const MailAttachment& attachment, std::string_view boundary)
{
    const std::string name = OneHeaderLine(attachment.fileName);
    out += "--" + std::string(boundary) + "\r\n";
    out += "Content-Type: " + OneHeaderLine(attachment.contentType) + ";\r\n name=";
    out += IsAscii(name) ? QuotedString(name) : Enclosed("\"", EncodeHeaderWord(name), "\"");
    out += "\r\nContent-Transfer-Encoding: base64\r\nContent-Disposition: attachment;\r\n ";
    out += IsAscii(name) ? "filename=" + QuotedString(name) : "filename*=UTF-8''" + PercentEncode(name);
    out += "\r\n\r\n";
    out += Base64Lines(attachment.bytes);
}

} // namespace

// Removes white space, control bytes, DEL and angle brackets, so the address can be set between
// "<" and ">" without breaking out of them.
std::string CleanAddress(std::string_view address)
{
    std::string out;
    for (const char c : address) {
        if (static_cast<unsigned char>(c) > 0x20 && c != 0x7F && c != '<' && c != '>') {
            out += c;
        }
    }
    return out;
}

// ASCII text comes back unchanged except for control characters; otherwise each piece becomes
// "=?UTF-8?B?...?=" on its own folded line.
std::string EncodeHeaderWord(std::string_view utf8)
{
    const std::string text = OneHeaderLine(utf8);
    if (IsAscii(text)) {
        return text;
    }
    // Encoded words of at most 75 characters, never splitting a character, folded onto lines.
    std::string out;
    std::size_t pos = 0;
    while (pos < text.size()) {
        std::size_t end = pos;
        while (end < text.size()) {
            const std::size_t length = SequenceLength(static_cast<unsigned char>(text[end]));
            // At most 45 input bytes per word: their 60 base64 characters plus the 12 wrapper
            // characters make 72, within the 75 allowed.
            if (end + length - pos > 45) {
                break;
            }
            end += length;
        }
        // Guarantees at least one character per word, so pos always moves forward.
        if (end == pos) {
            end = std::min(text.size(), pos + SequenceLength(static_cast<unsigned char>(text[pos])));
        }
        if (!out.empty()) {
            out += "\r\n ";
        }
        out += "=?UTF-8?B?" + Base64(text.substr(pos, end - pos)) + "?=";
        pos = end;
    }
    return out;
}

// Every line ending in the input (CR LF, LF or a lone CR) comes out as CR LF, and encoded lines
// are kept at 76 characters including the soft-break "=".
std::string QuotedPrintable(std::string_view bytes)
{
    static constexpr char kDigits[] = "0123456789ABCDEF";
    std::string out;
    std::size_t lineLength = 0;
    // Starts a soft line break before a piece that would pass 75 characters, so an "=XX" triple is
    // never split across lines.
    const auto put = [&](std::string_view piece) {
        if (lineLength + piece.size() > 75) {
            out += "=\r\n";
            lineLength = 0;
        }
        out += piece;
        lineLength += piece.size();
    };
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        const char c = bytes[i];
        if (c == '\r' || c == '\n') {
            if (c == '\r' && i + 1 < bytes.size() && bytes[i + 1] == '\n') {
                ++i;
            }
            out += kCrLf;
            lineLength = 0;
            continue;
        }
        const auto u = static_cast<unsigned char>(c);
        // White space just before a line end or the end of the text is encoded, so "a \r\n" comes
        // out as "a=20\r\n"; an "=" always becomes "=3D".
        const bool atLineEnd = i + 1 == bytes.size() || bytes[i + 1] == '\r' || bytes[i + 1] == '\n';
        const bool literal = (u >= 33 && u <= 126 && c != '=') || ((c == ' ' || c == '\t') && !atLineEnd);
        // A dot opening a line is encoded, so no relay's dot handling can touch it.
        if (literal && !(c == '.' && lineLength == 0)) {
            put(std::string_view(&bytes[i], 1));
        } else {
            const char encoded[3] = {'=', kDigits[u >> 4], kDigits[u & 15]};
            put(std::string_view(encoded, 3));
        }
    }
    return out;
}

// Splits the base64 text into 76-character lines, each ended by CR LF, the last one included.
std::string Base64Lines(std::string_view bytes)
{
    const std::string encoded = Base64(bytes);
    std::string out;
    for (std::size_t pos = 0; pos < encoded.size(); pos += 76) {
        out += encoded.substr(pos, 76);
        out += kCrLf;
    }
    return out;
}

// Uses localtime_r and tm_gmtoff, so this builds on POSIX systems with that field. Day and month
// names are fixed English, whatever the locale.
std::string RfcDate(std::time_t when)
{
    static constexpr const char* kDays[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
    static constexpr const char* kMonths[] = {
        "Jan", "Feb", "Mar", "Apr", "May", "Jun", "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    std::tm local{};
    localtime_r(&when, &local);
    // tm_gmtoff is in seconds; 5400 gives 90 minutes, written "+0130", and -18000 gives "-0500".
    const long offset = local.tm_gmtoff / 60;
    const long absolute = offset < 0 ? -offset : offset;
    char text[64];
    std::snprintf(text,
                  sizeof text,
                  "%s, %02d %s %04d %02d:%02d:%02d %c%02ld%02ld",
                  kDays[local.tm_wday % 7],
                  local.tm_mday,
                  kMonths[local.tm_mon % 12],
                  local.tm_year + 1900,
                  local.tm_hour,
                  local.tm_min,
                  local.tm_sec,
                  offset < 0 ? '-' : '+',
                  absolute / 60,
                  absolute % 60);
    return text;
}

// The header order is fixed; the Cc line appears only when cc has entries. The caller picks the
// boundary, which must not occur in the encoded parts.
std::string ComposeMessage(const MailMessage& message, std::string_view boundary)
{
    std::string out;
    out += "Date: " + RfcDate(message.date) + "\r\n";
    out += "From: " + Mailbox(message.senderName, message.senderAddress) + "\r\n";
    out += "Return-Path: <" + CleanAddress(message.senderAddress) + ">\r\n";
    out += "To: " + AddressList(message.to) + "\r\n";
    if (!message.cc.empty()) {
        out += "Cc: " + AddressList(message.cc) + "\r\n";
    }
    out += "Message-ID: <" + CleanAddress(message.messageId) + ">\r\n";
    out += "Subject: " + EncodeHeaderWord(message.subject) + "\r\n";
    out += "X-Mailer: " + OneHeaderLine(message.mailer) + "\r\n";
    out += "MIME-Version: 1.0\r\n";
    out += "Content-Type: multipart/mixed;\r\n boundary=\"" + std::string(boundary) + "\"\r\n\r\n";
    out += "This is a multi-part message in MIME format.\r\n\r\n";
    out += "--" + std::string(boundary) + "\r\n";
    out += "Content-Type: text/plain; charset=UTF-8\r\nContent-Transfer-Encoding: quoted-printable\r\n\r\n";
    out += QuotedPrintable(message.body);
    // The body part must end with CR LF before the next boundary line; quoted-printable text with
    // no final line ending would otherwise run into it.
    if (out.size() < 2 || out.compare(out.size() - 2, 2, kCrLf) != 0) {
        out += kCrLf;
    }
    for (const MailAttachment& attachment : message.attachments) {
        AttachmentPart(out, attachment, boundary);
    }
    out += "--" + std::string(boundary) + "--\r\n";
    return out;
}

// ---- The SMTP conversation ----------------------------------------------------------------------

namespace {

// Position of the read callback in the message text; data must outlive curl_easy_perform.
struct Upload
{
    std::string_view data;
    std::size_t offset = 0;
};

// Copies as much of the rest as fits in curl's buffer; returning 0 once offset reaches the end
// tells curl the upload is complete.
std::size_t ReadUpload(char* buffer, std::size_t size, std::size_t count, void* user)
{
    auto* upload = static_cast<Upload*>(user);
    const std::size_t length = std::min(size * count, upload->data.size() - upload->offset);
    std::copy_n(upload->data.data() + upload->offset, length, buffer);
    upload->offset += length;
    return length;
}

// Keeps the commands and replies, masking what a login sends: the argument of AUTH and every
// line the client sends while the server asks for more (334).
struct Transcript
{
    std::string text;
    // Set by AUTH and held while replies are 334, so every client line of the login exchange is
    // masked.
    bool inLogin = false;
    // Once QUIT is sent, replies are still logged but no longer change lastCode.
    bool quitting = false;
    // The code of the last reply before QUIT, which curl sends while closing, inside the transfer.
    int lastCode = 0;

    // curl may hand over several lines at once; each is split at LF, its CR removed, and empty
    // lines skipped.
    void Lines(std::string_view data, bool outgoing)
    {
        std::size_t pos = 0;
        while (pos < data.size()) {
            std::size_t end = data.find('\n', pos);
            if (end == std::string_view::npos) {
                end = data.size();
            }
            std::string_view line = data.substr(pos, end - pos);
            if (!line.empty() && line.back() == '\r') {
                line.remove_suffix(1);
            }
            if (!line.empty()) {
                outgoing ? Command(line) : Reply(line);
            }
            pos = end + 1;
        }
    }

    // "AUTH LOGIN" is logged as sent; "AUTH PLAIN xyz" is logged as "> AUTH PLAIN *****", since
    // the text after the mechanism may carry credentials.
    void Command(std::string_view line)
    {
        if (line.size() >= 5 && (line.substr(0, 5) == "AUTH " || line.substr(0, 5) == "auth ")) {
            const std::size_t mechanismEnd = line.find(' ', 5);
            text += "> " + std::string(line.substr(0, mechanismEnd));
            text += mechanismEnd == std::string_view::npos ? "\r\n" : " *****\r\n";
            inLogin = true;
            return;
        }
        quitting = line.size() >= 4 && (line.substr(0, 4) == "QUIT" || line.substr(0, 4) == "quit");
        text += inLogin ? std::string("> *****\r\n") : "> " + std::string(line) + "\r\n";
    }

    // Reads the three-digit code of a line beginning with 1 to 5; any code but 334 ends the login
    // masking.
    void Reply(std::string_view line)
    {
        text += "< " + std::string(line) + "\r\n";
        if (!quitting && line.size() >= 3 && line[0] >= '1' && line[0] <= '5') {
            lastCode = (line[0] - '0') * 100 + (line[1] - '0') * 10 + (line[2] - '0');
            if (lastCode != 334) {
                inLogin = false;
            }
        }
    }
};

// Only protocol lines are recorded: CURLINFO_HEADER_OUT are commands and CURLINFO_HEADER_IN
// replies; the uploaded message itself is not logged.
int OnDebug(CURL*, curl_infotype type, char* data, std::size_t size, void* user)
{
    auto* transcript = static_cast<Transcript*>(user);
    if (type == CURLINFO_HEADER_IN || type == CURLINFO_HEADER_OUT) {
        transcript->Lines(std::string_view(data, size), type == CURLINFO_HEADER_OUT);
    }
    return 0;
}

struct CurlDeleter
{
    void operator()(CURL* curl) const { curl_easy_cleanup(curl); }
};
struct ListDeleter
{
    void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};

// A host containing a colon is treated as an IPv6 literal and bracketed, so the port separator
// stays unambiguous; an empty port means 25. implicitTls selects smtps.
std::string ServerUrl(const SmtpRequest& request)
{
    std::string host = request.host;
    if (host.find(':') != std::string::npos && host.front() != '[') {
        host = "[" + host + "]";
    }
    const std::string port = request.port.empty() ? "25" : request.port;
    return (request.implicitTls ? "smtps://" : "smtp://") + host + ":" + port;
}

void InitialiseCurlOnce()
{
    // The static local's initialiser runs once per process, even with concurrent first callers, so
    // curl_global_init is never repeated.
    static const bool initialised = [] {
        curl_global_init(CURL_GLOBAL_DEFAULT);
        return true;
    }();
    (void)initialised;
}

} // namespace

// Each call uses a fresh easy handle and a single connection. The transcript is filled in every
// outcome except the two early returns.
SmtpResult SendSmtp(const SmtpRequest& request)
{
    InitialiseCurlOnce();
    SmtpResult result;
    std::unique_ptr<CURL, CurlDeleter> curl(curl_easy_init());
    if (!curl) {
        result.error = "knihovnu pro odesílání pošty nelze inicializovat";
        return result;
    }
    Transcript transcript;
    Upload upload{request.data, 0};
    char errorBuffer[CURL_ERROR_SIZE] = {};
    std::unique_ptr<curl_slist, ListDeleter> recipients;
    for (const std::string& recipient : request.recipients) {
        // curl_slist_append returns the head of the list, the same pointer after the first append.
        // Releasing before reset keeps the unique_ptr from freeing the list it is about to own
        // again.
        curl_slist* list =
            curl_slist_append(recipients.get(), Enclosed("<", CleanAddress(recipient), ">").c_str());
        if (list == nullptr) {
            result.error = "nedostatek paměti";
            return result;
        }
        (void)recipients.release();
        recipients.reset(list);
    }
    const std::string url = ServerUrl(request);
    const std::string sender = Enclosed("<", CleanAddress(request.sender), ">");
    CURL* c = curl.get();
    curl_easy_setopt(c, CURLOPT_URL, url.c_str());
    // Stops curl from using signals for its timeouts, which matters when sending runs outside the
    // main thread.
    curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(c, CURLOPT_ERRORBUFFER, errorBuffer);
    curl_easy_setopt(c, CURLOPT_MAIL_FROM, sender.c_str());
    curl_easy_setopt(c, CURLOPT_MAIL_RCPT, recipients.get());
    curl_easy_setopt(c, CURLOPT_UPLOAD, 1L);
    curl_easy_setopt(c, CURLOPT_READFUNCTION, ReadUpload);
    curl_easy_setopt(c, CURLOPT_READDATA, &upload);
    curl_easy_setopt(c, CURLOPT_INFILESIZE_LARGE, static_cast<curl_off_t>(request.data.size()));
    curl_easy_setopt(c, CURLOPT_CONNECTTIMEOUT, request.replyTimeoutSeconds);
    curl_easy_setopt(c, CURLOPT_SERVER_RESPONSE_TIMEOUT, request.replyTimeoutSeconds);
    // The connection is not kept for another transfer; each message opens its own.
    curl_easy_setopt(c, CURLOPT_FORBID_REUSE, 1L);
    curl_easy_setopt(c, CURLOPT_VERBOSE, 1L);
    curl_easy_setopt(c, CURLOPT_DEBUGFUNCTION, OnDebug);
    curl_easy_setopt(c, CURLOPT_DEBUGDATA, &transcript);
    // The peer certificate must verify and match the host name.
    curl_easy_setopt(c, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(c, CURLOPT_SSL_VERIFYHOST, 2L);
    if (!request.caFile.empty()) {
        // The extra file and the system's certificate folder are both trusted.
        curl_easy_setopt(c, CURLOPT_CAINFO, request.caFile.c_str());
        curl_easy_setopt(c, CURLOPT_CAPATH, "/etc/ssl/certs");
    }
    if (request.startTls && !request.implicitTls) {
        // CURLUSESSL_TRY asks for STARTTLS and continues unencrypted when the server does not
        // offer it.
        curl_easy_setopt(c, CURLOPT_USE_SSL, static_cast<long>(CURLUSESSL_TRY));
    }
    // Authentication is used as soon as either the user name or the password is set.
    if (!request.userName.empty() || !request.password.empty()) {
        curl_easy_setopt(c, CURLOPT_USERNAME, request.userName.c_str());
        curl_easy_setopt(c, CURLOPT_PASSWORD, request.password.c_str());
        // Without this curl would take AUTH PLAIN first.
        curl_easy_setopt(c, CURLOPT_LOGIN_OPTIONS, "AUTH=CRAM-MD5;AUTH=LOGIN");
    }

    const CURLcode code = curl_easy_perform(c);
    // Taken before cleanup; the QUIT reply that arrives during cleanup only extends the text.
    const int lastCode = transcript.lastCode;
    // Closing the connection sends QUIT; its reply joins the transcript.
    curl.reset();
    result.transcript = transcript.text;
    if (code == CURLE_OK) {
        result.outcome = SmtpOutcome::Sent;
    } else if (code == CURLE_LOGIN_DENIED) {
        result.outcome = SmtpOutcome::Refused;
        result.transcript += "Error: SMTP.Login Failed\r\n";
    } else if (lastCode >= 400 && code != CURLE_OPERATION_TIMEDOUT &&
               code != CURLE_PEER_FAILED_VERIFICATION && code != CURLE_SSL_CONNECT_ERROR) {
        // A 4xx or 5xx reply means the server turned the mail down, unless curl's failure was a
        // timeout or a TLS problem, which is reported as an error.
        result.outcome = SmtpOutcome::Refused;
    } else {
        result.outcome = SmtpOutcome::Error;
        // The detailed error buffer is preferred over curl's generic message; trailing line ends
        // are trimmed so the text fits on one line.
        result.error = errorBuffer[0] != '\0' ? std::string(errorBuffer) : curl_easy_strerror(code);
        while (!result.error.empty() && (result.error.back() == '\n' || result.error.back() == '\r')) {
            result.error.pop_back();
        }
    }
    return result;
}

} // namespace solvenda
