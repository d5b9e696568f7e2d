/*
 * Sends payment reminder e-mails to firms in bulk and supplies the texts and checks of its
 * windows. RunReminders reads the settings, loads the HTML template and the TDiscardEmailBuilder
 * list, then handles each firm that has documents. For each firm it builds the recipients, sums
 * the open amounts by currency, prepares the plain-text document list and the optional HTML
 * attachment, fills the subject and body, sends the message and records the documents in the sent
 * log. These steps share member state: currency totals, document list, attachment paths and the
 * protocol pointer. They must therefore run in this order for the firm that is current. Outside
 * test mode, the sent log then goes to the write-back callback.
 */
#include "mailing/Emailing.h"

#include <chrono>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <thread>

#include "app/SessionContext.h"
#include "app/UserInterface.h"
#include "engine/ReportFirem.h"
#include "lists/DiscardEmailBuilder.h"
#include "platform/DateSerial.h"
#include "platform/Encoding.h"
#include "platform/FilePaths.h"
#include "platform/Files.h"
#include "platform/Helpers.h"
#include "platform/Locale.h"
#include "platform/PlatformError.h"
#include "settings/AnalyzaNastaveni.h"

namespace solvenda {

namespace {

// Used both as the file name in the attachment folder and as the attachment's name in the message,
// so each firm's attachment overwrites the previous one.
constexpr std::string_view kAttachmentName = "doklady.html";

// Replaces every non-overlapping occurrence from left to right, and the inserted text is never
// rescanned. With ignoreCase, "a%datum%b" with "%DATUM%" becomes "a", the replacement, then "b".
// An empty needle returns the text unchanged.
std::string Replace(std::string_view text, std::string_view what, std::string_view with, bool ignoreCase)
{
    if (what.empty()) {
        return std::string(text);
    }
    // Case-insensitive search on the upper-cased copy: the Windows-1250 case rules keep the
    // byte length of every character they change, so positions carry over.
    const std::string haystack = ignoreCase ? UpperCaseCz(text) : std::string(text);
    const std::string needle = ignoreCase ? UpperCaseCz(what) : std::string(what);
    // If upper-casing changed the length anyway, positions would not line up, so the text is
    // returned unreplaced.
    if (haystack.size() != text.size()) {
        return std::string(text);
    }
    std::string out;
    std::size_t pos = 0;
    for (std::size_t found = haystack.find(needle); found != std::string::npos;
         found = haystack.find(needle, pos)) {
        out.append(text.substr(pos, found - pos));
        out += with;
        pos = found + needle.size();
    }
    out.append(text.substr(pos));
    return out;
}

// Trims, then pads on the left to width characters: "12,50" with width 15 gets 10 spaces. A text
// already as wide or wider is returned trimmed but uncut.
std::string PadLeft(std::string_view text, std::size_t width)
{
    const std::string trimmed(TrimText(text));
    // Width in characters: UTF-8 continuation bytes do not count.
    std::size_t characters = 0;
    for (const char c : trimmed) {
        characters += (static_cast<unsigned char>(c) & 0xC0) != 0x80 ? 1 : 0;
    }
    return characters >= width ? trimmed : std::string(width - characters, ' ') + trimmed;
}

// The short date, then the hour without padding and two-digit minutes and seconds, e.g. 9:05:03.
std::string DateTimeText(DateSerial serial)
{
    const TimeOfDay time = DecodeTime(serial);
    char clock[16];
    std::snprintf(clock, sizeof clock, "%d:%02d:%02d", time.hour, time.minute, time.second);
    return FormatShortDate(serial) + " " + clock;
}

// No separator before the first piece or after the last; no pieces give the empty text.
std::string Joined(const std::vector<std::string>& pieces, std::string_view separator)
{
    std::string out;
    for (std::size_t i = 0; i < pieces.size(); ++i) {
        if (i != 0) {
            out += separator;
        }
        out += pieces[i];
    }
    return out;
}

// Template alignment codes: 1 left, 2 right, 3 center; any other value adds no attribute.
std::string_view AlignAttribute(std::int64_t align)
{
    switch (align) {
    case 1:
        return " align=\"left\"";
    case 2:
        return " align=\"right\"";
    case 3:
        return " align=\"center\"";
    default:
        return "";
    }
}

} // namespace

// ---- Window texts and checks ------------------------------------------------------------------

StatusColours ColoursOf(EmailingStatusStyle style)
{
    // Two colours per style. Neutral breaks out of the switch, so it shares the final pair with
    // any value outside the enum.
    switch (style) {
    case EmailingStatusStyle::Success:
        return {"#F0FFF0", "#008000"};
    case EmailingStatusStyle::Error:
        return {"#FEF0E0", "#FF0000"};
    case EmailingStatusStyle::Partial:
        return {"#FFFFD2", "#FF8040"};
    case EmailingStatusStyle::Neutral:
        break;
    }
    return {"#E1DDFF", "#000000"};
}

EmailingStatus WorkingStatus()
{
    return {"Pracuji, čekejte prosím...", EmailingStatusStyle::Neutral};
}

// A failed run, or one where something failed and nothing was sent, is an error. Failures
// alongside some sends are partial. Everything else, including no mail at all, is success. So 3
// sent and 1 failed gives Partial, and 0 sent and 2 failed gives Error.
EmailingStatus RunOutcomeStatus(bool runOk, int sentCount, int failedCount)
{
    if (!runOk || (failedCount > 0 && sentCount == 0)) {
        return {"Při provádění operace došlo k chybě", EmailingStatusStyle::Error};
    }
    if (failedCount > 0) {
        return {"Operace byla dokončena, některé e-maily však nebylo možné odeslat",
                EmailingStatusStyle::Partial};
    }
    return {"Operace skončila úspěšně", EmailingStatusStyle::Success};
}

// A blank address returns the message to show and stores nothing. Otherwise the address is kept as
// typed (not trimmed), the count is clamped into kMinCount..kMaxCount, and nullopt means accepted.
std::optional<std::string_view> TTestEmailing::Confirm(std::string_view addressText, int count)
{
    if (TrimText(addressText).empty()) {
        return kAddressMissing;
    }
    TestAddress = addressText;
    TestCount = std::clamp(count, kMinCount, kMaxCount);
    return std::nullopt;
}

std::string_view TTestEmailing::InfoText()
{
    return "Testovací režim vám pomůže odladit nastavení ještě před odesláním na skutečné e-mailové adresy "
           "dlužníků. Test se od \"ostrého\" způsobu provedení liší v těchto bodech:\r\n \r\n1. upomínkové "
           "e-maily program odešle na jednu testovací adresu (v \"ostrém\" režimu program rozesílá zprávy na "
           "e-mailové adresy dlužníků)\r\n \r\n2. můžete nastavit, kolik testovacích zpráv program odešle "
           "(doporučujeme minimálně 3, maximálně 10)\r\n \r\nZadejte prosím vaši e-mailovou adresu, na "
           "kterou "
           "program odešle testovací zprávy a klepněte na tlačítko [OK]. Po určité době (pozor, doba mezi "
           "odesláním a přijetím zpráv může trvat i několik minut) zkontrolujte vaši přijatou poštu.";
}

// Loops until the settings are complete, rereading them on each pass so values saved in the dialog
// are seen. The user declining, a missing dialog callback, or the dialog (opened on page 1)
// returning false ends with false.
bool CheckSmtpSettings(TEmailingSetting& settings,
                       UserInterface& ui,
                       const std::function<bool(int page)>& showSettingsDialog)
{
    for (;;) {
        settings.ReadSettings();
        if (settings.SmtpParametersComplete()) {
            return true;
        }
        if (ui.ShowMessage(kSmtpIncompleteQuestion, MessageIcon::Information, MessageButtons::YesNo) !=
            MessageAnswer::Yes) {
            return false;
        }
        if (!showSettingsDialog || !showSettingsDialog(1)) {
            return false;
        }
    }
}

std::vector<std::string> SplitAddresses(std::string_view text)
{
    std::vector<std::string> pieces;
    std::string piece;
    bool quoted = false;
    for (const char c : text) {
        if (static_cast<unsigned char>(c) <= 0x20) {
            continue;
        }
        if (c == '"') {
            quoted = !quoted;
            piece += c;
        } else if (c == ';' && !quoted) {
            pieces.push_back(piece);
            piece.clear();
        } else {
            piece += c;
        }
    }
    pieces.push_back(piece);
    return pieces;
}

// Only requires an '@' and a '.' somewhere, so an empty piece fails.
bool IsValidAddress(std::string_view address)
{
    return address.find('@') != std::string_view::npos && address.find('.') != std::string_view::npos;
}

// ---- The run ----------------------------------------------------------------------------------

TEmailing::TEmailing(SessionContext& session,
                     UserInterface& ui,
                     MemTable& documents,
                     MemTable& firms,
                     const TAnalyzaNastaveni& reportSettings)
    : m_session(session)
    , m_ui(ui)
    , m_documents(documents)
    , m_firms(firms)
    , m_reportSettings(reportSettings)
    , m_settings(session.EmailSettingsFile())
    , m_random(std::random_device{}())
{
    // LogSent adds one row per e-mailed document to this table, and the write-back callback
    // receives it.
    m_sentLog.AddField(std::string(sentlog::kMoneyModule), FieldType::Integer);
    m_sentLog.AddString(std::string(sentlog::kCisloRoku), 3);
    m_sentLog.AddField(std::string(sentlog::kCisloRadku), FieldType::Integer);
    m_sentLog.AddString(std::string(sentlog::kDoklad), 10);
    m_sentLog.AddString(std::string(sentlog::kRecipients), 255);
    m_sentLog.AddField(std::string(sentlog::kDateTime), FieldType::DateTime);
    // Mena must stay field 0 and ZbyvaUhr field 1, because BuildDocumentList and RenderAttachment
    // read the totals by index.
    m_currencyTotals.AddString("Mena", 255);
    m_currencyTotals.AddField("ZbyvaUhr", FieldType::Money);
    // RunReminders calls this only between two messages, with the settings' TimeoutSending
    // seconds.
    m_pause = [](int seconds) { std::this_thread::sleep_for(std::chrono::seconds(seconds)); };
}

TEmailing::~TEmailing() = default;

// Rebuilds the settings object from the file before reading, so no value from an earlier run
// survives. The password override is applied after reading, because reading would otherwise
// overwrite it.
void TEmailing::ReadSettings()
{
    m_settings = TEmailingSetting(m_session.EmailSettingsFile());
    m_settings.ReadSettings();
    if (m_passwordOverride) {
        m_settings.SMTPUserPwd = *m_passwordOverride;
    }
}

// Lines are dropped when no protocol is set, as outside RunReminders.
void TEmailing::Log(ProtocolSink* protocol, std::string_view line)
{
    if (protocol != nullptr) {
        protocol->AddLine(line);
    }
}

// One line per firm without an e-mail and one per non-empty piece that fails IsValidAddress; the
// exclusion list is not consulted here.
std::vector<std::string> TEmailing::AddressProblems()
{
    std::vector<std::string> lines;
    const int emailField = m_firms.FieldIndex(reportfirms::kEmail);
    const int nameField = m_firms.FieldIndex(reportfirms::kNazevFirmy);
    for (int row = 0; row < m_firms.RecordCount(); ++row) {
        const std::string email = m_firms.StringAt(row, emailField);
        const std::string name = m_firms.StringAt(row, nameField);
        if (TrimText(email).empty()) {
            lines.push_back("• firma " + name +
                            " nemá uvedený e-mail, upomínka na tuto adresu nebude odeslána");
            continue;
        }
        // Empty pieces (";;", a final ";") are never recipients and not worth a line.
        for (const std::string& piece : SplitAddresses(email)) {
            if (!piece.empty() && !IsValidAddress(piece)) {
                lines.push_back("• e-mailová adresa " + piece + " firmy " + name +
                                " není platná, upomínka na tuto adresu nebude odeslána");
            }
        }
    }
    return lines;
}

// No problems returns true without a window. Otherwise the protocol window decides, and a missing
// callback counts as refusal.
bool TEmailing::CheckAddresses(const std::function<bool(const TProtokol&)>& showProtocol)
{
    std::vector<std::string> lines = AddressProblems();
    if (lines.empty()) {
        return true;
    }
    lines.emplace_back();
    lines.emplace_back("Chcete-li přesto pokračovat, klepněte na tlačítko [OK].");
    const TProtokol protocol{
        "Při kontrole e-mailových adres byly zjištěny tyto chybové stavy:", Joined(lines, "\n"), true};
    return showProtocol && showProtocol(protocol);
}

std::string TEmailing::BuildRecipients(std::string_view email)
{
    if (TrimText(email).empty()) {
        return {};
    }
    std::vector<std::string> recipients;
    for (const std::string& piece : SplitAddresses(email)) {
        if (IsValidAddress(piece) && !(m_discardEmail && m_discardEmail->IsExcluded(piece))) {
            recipients.push_back(piece);
        }
    }
    return Joined(recipients, ";");
}

// Recomputes the totals from scratch for the documents now in the table. The first document of a
// currency appends a row holding zero; every document, that one included, then adds its remaining
// amount in the Edit that follows.
void TEmailing::SumByCurrency()
{
    m_currencyTotals.EmptyTable();
    const int currencyField = m_documents.FieldIndex(reportdocuments::kMena);
    const int remainingField = m_documents.FieldIndex(reportdocuments::kZbyvaUhr);
    for (int row = 0; row < m_documents.RecordCount(); ++row) {
        const std::string currency = m_documents.StringAt(row, currencyField);
        if (!m_currencyTotals.Locate("Mena", currency, LocateOptions{true, false})) {
            m_currencyTotals.Append();
            m_currencyTotals.FieldByName("Mena").SetString(currency);
            m_currencyTotals.FieldByName("ZbyvaUhr").SetMoney(Money());
            m_currencyTotals.Post();
        }
        m_currencyTotals.Edit();
        MemField total = m_currencyTotals.FieldByName("ZbyvaUhr");
        total.SetMoney(total.AsMoney() + m_documents.MoneyAt(row, remainingField));
        m_currencyTotals.Post();
    }
}

bool TEmailing::PrepareTemplate()
{
    // The template path is the print-forms folder followed by AttachRepName. A load failure is
    // logged with its text and stops the run before any message.
    THtmlTemplate htmlTemplate(m_session.PrintFormsFolder() + m_settings.AttachRepName);
    if (!htmlTemplate.LoadTemplate()) {
        Log(m_protocol, "CHYBA: " + htmlTemplate.ErrorText);
        return false;
    }
    m_columns.CopyFrom(htmlTemplate.Columns);
    m_header = htmlTemplate.Header;
    m_footer = htmlTemplate.Footer;
    m_summation = htmlTemplate.Summation;
    // Plain-text copy of the summation for the list in the e-mail body; the HTML form is kept for
    // the attachment.
    m_summationText = HtmlToText(m_summation);
    return true;
}

// A column's field: its text for the list in the e-mail (forText) or as the attachment shows it.
// A column naming no field of the documents shows nothing.
std::string TEmailing::FieldText(int row, int field, bool forText) const
{
    if (field < 0) {
        return {};
    }
    const FieldType type = m_documents.FieldDef(field).type;
    // The attachment shows each field's display text. The body list pads money to 15 and dates to
    // 10 characters so the columns line up, and shows a zero date as blank.
    if (!forText) {
        return m_documents.DisplayTextAt(row, field);
    }
    if (type == FieldType::Money) {
        return PadLeft(m_documents.MoneyAt(row, field).Format(kMoneyDisplayFormat), 15);
    }
    if (type == FieldType::DateTime) {
        const DateSerial date = m_documents.DateAt(row, field);
        return PadLeft(date == 0 ? "" : FormatShortDate(date), 10);
    }
    return m_documents.StringAt(row, field);
}

// Builds the plain-text list that replaces %DOKLADY%. It holds the titles joined by " * ", a dash
// line as long as the title line in characters, one line per document, a blank line, then one
// summation line per currency, each ending with CRLF. For "Doklad" and "Částka" the title line has
// 15 characters and gets 15 dashes.
std::string TEmailing::BuildDocumentList()
{
    std::vector<std::string> titles;
    std::vector<int> fields;
    for (int column = 0; column < m_columns.RecordCount(); ++column) {
        titles.push_back(m_columns.StringAt(column, m_columns.FieldIndex(templatecolumns::kTitle)));
        fields.push_back(m_documents.FieldIndex(
            m_columns.StringAt(column, m_columns.FieldIndex(templatecolumns::kFieldName))));
    }
    std::vector<std::string> lines;
    lines.push_back(Joined(titles, " * "));
    std::size_t titleCharacters = 0;
    for (const char c : lines.front()) {
        titleCharacters += (static_cast<unsigned char>(c) & 0xC0) != 0x80 ? 1 : 0;
    }
    lines.emplace_back(titleCharacters, '-');
    for (int row = 0; row < m_documents.RecordCount(); ++row) {
        std::vector<std::string> values;
        for (const int field : fields) {
            values.push_back(FieldText(row, field, true));
        }
        lines.push_back(Joined(values, " * "));
    }
    lines.emplace_back();
    for (int row = 0; row < m_currencyTotals.RecordCount(); ++row) {
        // Tags are matched ignoring case; the total is padded to the same 15 characters as the
        // money columns.
        std::string text = Replace(m_summationText, "<#Mena>", m_currencyTotals.StringAt(row, 0), true);
        text = Replace(text,
                       "<#ZbyvaUhr>",
                       PadLeft(m_currencyTotals.MoneyAt(row, 1).Format(kMoneyDisplayFormat), 15),
                       true);
        lines.push_back(text);
    }
    std::string list;
    for (const std::string& line : lines) {
        list += line + "\r\n";
    }
    return list;
}

std::string TEmailing::ReminderDate() const
{
    // The load-up-to date when that option is on, otherwise today.
    return FormatShortDate(m_reportSettings.NacitatDokladyDo() ? m_reportSettings.NacitatDokladyDoDatum()
                                                               : Clock::Today());
}

// Needs PrepareContent to have built m_documentList for the current firm. %DOKLADY% is replaced
// last, so placeholder-like text inside the inserted list stays as it is. The firm name is empty
// when the firms table is empty.
std::string TEmailing::FillPlaceholders(std::string_view text)
{
    const std::string firm =
        m_firms.IsEmpty()
            ? std::string()
            : m_firms.StringAt(m_firms.CurrentRow(), m_firms.FieldIndex(reportfirms::kNazevFirmy));
    std::string out = Replace(text, "%DODAVATEL%", m_session.AgendaFirmName(), true);
    out = Replace(out, "%ODBERATEL%", firm, true);
    out = Replace(out, "%DATUM%", ReminderDate(), true);
    return Replace(out, "%DOKLADY%", m_documentList, true);
}

// Builds the HTML page: the header section, a table of the template columns over all documents,
// then the footer section. The Summation tag gets one block per currency from the template's
// summation with Mena and ZbyvaUhr filled in. Every data value is HTML-escaped; the summation
// block is inserted as built, since its values are escaped already.
std::string TEmailing::RenderAttachment()
{
    std::string table = "<table bgcolor=\"#71B8FF\" cellpadding=\"5\">\r\n<tr>";
    std::vector<int> fields;
    std::vector<std::int64_t> aligns;
    const int fieldNameField = m_columns.FieldIndex(templatecolumns::kFieldName);
    const int alignField = m_columns.FieldIndex(templatecolumns::kAlign);
    const int titleField = m_columns.FieldIndex(templatecolumns::kTitle);
    for (int column = 0; column < m_columns.RecordCount(); ++column) {
        const std::string fieldName = m_columns.StringAt(column, fieldNameField);
        const int field = m_documents.FieldIndex(fieldName);
        fields.push_back(field);
        aligns.push_back(m_columns.IntegerAt(column, alignField));
        std::string title = m_columns.StringAt(column, titleField);
        // A blank column title falls back to the field's display label, then to its name. A column
        // naming no field keeps the blank title and gets empty cells.
        if (title.empty() && field >= 0) {
            const MemFieldDef& def = m_documents.FieldDef(field);
            title = def.displayLabel.empty() ? def.name : def.displayLabel;
        }
        table += "<th" + std::string(AlignAttribute(aligns.back())) + " bgcolor=\"#F4F4F4\">" +
                 HtmlEscape(title) + "</th>";
    }
    table += "</tr>\r\n";
    for (int row = 0; row < m_documents.RecordCount(); ++row) {
        table += "<tr>";
        for (std::size_t column = 0; column < fields.size(); ++column) {
            table += "<td" + std::string(AlignAttribute(aligns[column])) + " bgcolor=\"#F4F4F4\">" +
                     HtmlEscape(FieldText(row, fields[column], false)) + "</td>";
        }
        table += "</tr>\r\n";
    }
    table += "</table>";

    std::string summation;
    for (int row = 0; row < m_currencyTotals.RecordCount(); ++row) {
        const std::string currency = HtmlEscape(m_currencyTotals.StringAt(row, 0));
        const std::string total = HtmlEscape(m_currencyTotals.MoneyAt(row, 1).Format(kMoneyDisplayFormat));
        summation += ReplaceTags(m_summation,
                                 [&](std::string_view name, std::string& value) {
                                     if (name == "Mena") {
                                         value = currency;
                                     } else if (name == "ZbyvaUhr") {
                                         value = total;
                                     } else {
                                         return false;
                                     }
                                     return true;
                                 }) +
                     "\r\n";
    }
    const std::string date = ReminderDate();
    const auto tags = [&](std::string_view name, std::string& value) {
        if (name == "AgendaNazev") {
            value = HtmlEscape(m_session.AgendaFirmName());
        } else if (name == "AgendaEmail") {
            value = HtmlEscape(m_session.AgendaEmail());
        } else if (name == "AgendaTelefon") {
            value = HtmlEscape(m_session.AgendaPhone());
        } else if (name == "DokladyDatumDo") {
            value = HtmlEscape(date);
        } else if (name == "Summation") {
            value = summation;
        } else {
            return false;
        }
        return true;
    };
    const auto linesOf = [](const std::string& section) {
        std::string out;
        for (const std::string& line : SplitBodyLines(section)) {
            out += line + "\r\n";
        }
        return out;
    };
    // The head declares windows-1250 because WriteAttachment converts the page to that code page
    // before writing it.
    return "<head>\r\n<meta http-equiv=\"Content-Type\" content=\"text/html; "
           "charset=windows-1250\">\r\n</head>\r\n" +
           ReplaceTags(linesOf(m_header), tags) + table + ReplaceTags(linesOf(m_footer), tags);
}

// Any std::exception from the conversion or the write is logged and turned into false;
// PrepareContent then logs its own line as well.
bool TEmailing::WriteAttachment(const std::string& path)
{
    try {
        WriteFileAtomic(path, Utf8ToCp1250(RenderAttachment()));
    } catch (const std::exception& error) {
        Log(m_protocol,
            "CHYBA: při generování dočasného souboru " + path + " došlo k chybě: " + error.what());
        return false;
    }
    return true;
}

// Runs once per firm. It clears the attachment list and rebuilds the document list. When attach is
// set, it writes the attachment under the fixed name in m_attachmentFolder, or in the session's
// temp folder when that is empty.
bool TEmailing::PrepareContent(bool attach)
{
    m_attachments.clear();
    m_documentList = BuildDocumentList();
    if (!attach) {
        return true;
    }
    const std::string folder = m_attachmentFolder.empty() ? m_session.TempFolder() : m_attachmentFolder;
    const std::string path = WithTrailingSeparator(folder) + std::string(kAttachmentName);
    std::error_code ignored;
    // The previous file is removed first. symlink_status also sees a link, dangling or not, so
    // anything still at the path is reported. That makes the firm's content fail, which stops the
    // run.
    std::filesystem::remove(path, ignored);
    if (std::filesystem::exists(std::filesystem::symlink_status(path, ignored))) {
        Log(m_protocol,
            "CHYBA: při vytváření dočasného souboru \"" + path + "\" došlo k chybě (nelze přepsat soubor).");
        return false;
    }
    if (!WriteAttachment(path)) {
        Log(m_protocol,
            "CHYBA: při vytváření dočasného souboru \"" + path + "\" došlo k chybě (generátor sestav).");
        return false;
    }
    m_attachments.push_back(path);
    return true;
}

// Joins a random number, a two-digit day, month, year, hour, minute and second stamp (tm_year %
// 100 gives the year's last two digits), and the domain after '@'. The whole sender address is
// used when it has no '@'.
std::string TEmailing::MakeMessageId(std::string_view senderAddress)
{
    std::uniform_int_distribution<long> number(0, 2147483646);
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    char stamp[32];
    std::snprintf(stamp,
                  sizeof stamp,
                  "%02d%02d%02d%02d%02d%02d",
                  local.tm_mday % 100,
                  (local.tm_mon + 1) % 100,
                  local.tm_year % 100,
                  local.tm_hour % 100,
                  local.tm_min % 100,
                  local.tm_sec % 100);
    const std::size_t at = senderAddress.find('@');
    const std::string domain(at == std::string_view::npos ? senderAddress : senderAddress.substr(at + 1));
    // Drawn again in the rare case that this run already gave the same identifier.
    for (;;) {
        std::string id = std::to_string(number(m_random)) + stamp + "@" + domain;
        // m_issuedIds keeps every identifier for the object's lifetime, across runs.
        if (m_issuedIds.insert(id).second) {
            return id;
        }
    }
}

// Every message goes out through this single call.
SmtpResult TEmailing::SendRaw(const SmtpRequest& request)
{
    return SendSmtp(request);
}

// Builds the MIME message and the SMTP envelope from the settings and the prepared attachments,
// sends it, and logs any failure; the result is true only for Sent.
bool TEmailing::SendMessage(const std::string& recipients,
                            const std::string& subject,
                            const std::string& body)
{
    const TEmailingSetting& s = m_settings;
    MailMessage message;
    message.senderName = s.SMTPSenderName;
    message.senderAddress = s.SMTPSenderEmail;
    // Empty pieces are dropped, but nothing else is filtered here, so in test mode the test
    // address is used as typed.
    for (const std::string& piece : SplitAddresses(recipients)) {
        if (!piece.empty()) {
            message.to.push_back(piece);
        }
    }
    if (!TrimText(s.CarbonCopy).empty()) {
        for (const std::string& piece : SplitAddresses(s.CarbonCopy)) {
            if (!piece.empty()) {
                message.cc.push_back(piece);
            }
        }
    }
    message.subject = subject;
    message.body = body;
    message.messageId = MakeMessageId(s.SMTPSenderEmail);
    message.mailer = "Solvenda " + std::string(kModuleVersion);
    message.date = std::time(nullptr);
    // Attachments are read back from disk; one that cannot be read fails the message before any
    // connection is made.
    for (const std::string& path : m_attachments) {
        const std::optional<std::string> bytes = ReadWholeFile(path);
        if (!bytes) {
            Log(m_protocol,
                "CHYBA: při odesílání e-mailu " + recipients + " došlo k chybě: nelze načíst soubor " + path);
            return false;
        }
        message.attachments.push_back(
            {std::string(kAttachmentName), "text/html; charset=windows-1250", *bytes});
    }

    SmtpRequest request;
    request.host = std::string(TrimText(s.SMTPHost));
    request.port = std::string(TrimText(s.SMTPPort));
    // Security type 2 means TLS from the start, 1 means STARTTLS, and any other value uses
    // neither.
    request.implicitTls = s.SMTPSecurityType == 2;
    request.startTls = s.SMTPSecurityType == 1;
    if (s.SMTPAuth) {
        request.userName = s.SMTPUserName;
        request.password = s.SMTPUserPwd;
    }
    request.caFile = s.SMTPCAFile;
    request.sender = s.SMTPSenderEmail;
    request.recipients = message.to;
    // The envelope lists the To and Cc addresses, so the Cc addresses receive every reminder.
    request.recipients.insert(request.recipients.end(), message.cc.begin(), message.cc.end());
    const std::string boundary = "=_solvenda_" + std::to_string(m_random()) + "_";
    request.data = ComposeMessage(message, boundary);
    request.replyTimeoutSeconds = m_replyTimeout;

    const SmtpResult result = SendRaw(request);
    // Refused logs the server transcript and Error logs the error text; both count as a failed
    // message.
    switch (result.outcome) {
    case SmtpOutcome::Sent:
        return true;
    case SmtpOutcome::Refused:
        Log(m_protocol, "CHYBA: odeslání e-mailu " + recipients + " se nezdařilo. " + result.transcript);
        return false;
    case SmtpOutcome::Error:
        break;
    }
    Log(m_protocol, "CHYBA: při odesílání e-mailu " + recipients + " došlo k chybě: " + result.error);
    return false;
}

// Adds one sent-log row per document now in the table, all with the same time and recipient text.
// With LogDateToInternalNote set, each document is also flagged as having a remark, and MoveTo
// makes its row current before Edit.
void TEmailing::LogSent(const std::string& recipients)
{
    const DateSerial now = Clock::RealNow();
    const int moduleField = m_documents.FieldIndex(reportdocuments::kMoneyModule);
    const int yearField = m_documents.FieldIndex(reportdocuments::kCisloRoku);
    const int recordField = m_documents.FieldIndex(reportdocuments::kCisloRadku);
    const int documentField = m_documents.FieldIndex(reportdocuments::kDoklad);
    for (int row = 0; row < m_documents.RecordCount(); ++row) {
        m_sentLog.Append();
        m_sentLog.FieldByName(sentlog::kMoneyModule).SetInteger(m_documents.IntegerAt(row, moduleField));
        m_sentLog.FieldByName(sentlog::kCisloRoku).SetString(m_documents.StringAt(row, yearField));
        m_sentLog.FieldByName(sentlog::kCisloRadku).SetInteger(m_documents.IntegerAt(row, recordField));
        m_sentLog.FieldByName(sentlog::kDoklad).SetString(m_documents.StringAt(row, documentField));
        m_sentLog.FieldByName(sentlog::kRecipients).SetString(recipients);
        m_sentLog.FieldByName(sentlog::kDateTime).SetDate(now);
        m_sentLog.Post();
    }
    if (!m_settings.LogDateToInternalNote) {
        return;
    }
    const int remarkField = m_documents.FieldIndex(reportdocuments::kIsRemark);
    for (int row = 0; row < m_documents.RecordCount(); ++row) {
        m_documents.MoveTo(row);
        m_documents.Edit();
        m_documents.Fields(remarkField).SetBoolean(true);
        m_documents.Post();
    }
}

void TEmailing::HandOverToWriteBack(ProtocolSink& protocol)
{
    // The write-back runs only when something was logged, a callback is set, and at least one of
    // the two logging options is on.
    if (m_sentLog.IsEmpty() || !m_writeBack ||
        (!m_settings.LogDateToInternalNote && !m_settings.LogDateToMoney)) {
        return;
    }
    protocol.AddLine("Probíhá aktualizace dokladů...");
    m_writeBack(m_sentLog, m_settings);
}

// A non-empty testAddress turns on test mode. Every message then goes to that address, nothing is
// logged or written back, and the loop stops after testCount attempts, failed ones included.
bool TEmailing::RunReminders(const std::string& testAddress, int testCount, ProtocolSink& protocol)
{
    // Helpers log through m_protocol, which is cleared again before every return.
    m_protocol = &protocol;
    const bool testMode = !testAddress.empty();
    // A stop request left from an earlier run is cleared so it cannot end this run at once.
    m_session.SetInterruptRequested(false);
    protocol.AddLine("");
    protocol.AddLine(">>> " + DateTimeText(Clock::RealNow()) + " spuštěno hromadné odeslání upomínek <<<");
    protocol.AddLine("");
    ReadSettings();
    // Emptied here so the write-back sees only this run's messages.
    m_sentLog.EmptyTable();
    if (!PrepareTemplate()) {
        m_protocol = nullptr;
        return false;
    }
    if (testMode) {
        protocol.AddLine("--- TESTOVACÍ REŽIM ---");
        protocol.AddLine("");
    }
    SentCount = 0;
    FailedCount = 0;
    // The exclusion list is loaded anew for each run and released after the loop.
    m_discardEmail = std::make_unique<TDiscardEmailBuilder>(m_session.AgendaFolder(), &m_ui);
    m_discardEmail->LoadList();

    const int emailField = m_firms.FieldIndex(reportfirms::kEmail);
    const int nameField = m_firms.FieldIndex(reportfirms::kNazevFirmy);
    int attempted = 0;
    bool ok = true;
    for (m_firms.First(); !m_firms.Eof(); m_firms.Next()) {
        // A firm is skipped when the documents table is empty while it is current. In test mode a
        // firm without an e-mail still counts, since the test address replaces its recipients.
        if (m_documents.IsEmpty()) {
            continue;
        }
        const int firm = m_firms.CurrentRow();
        const std::string recipients =
            testMode ? testAddress : BuildRecipients(m_firms.StringAt(firm, emailField));
        if (recipients.empty()) {
            continue;
        }
        // The pause falls only between attempted messages, never before the first, and skipped
        // firms do not cause one.
        if (m_settings.TimeoutSending > 0 && attempted > 0) {
            m_pause(m_settings.TimeoutSending);
        }
        SumByCurrency();
        // A content failure ends the run with false, while a sending failure is only counted and
        // the run goes on.
        if (!PrepareContent(m_settings.AddAttachment)) {
            ok = false;
            break;
        }
        const std::string subject = FillPlaceholders(m_settings.Subject);
        const std::string body = FillPlaceholders(m_settings.Body);
        protocol.AddLine("• odesílám e-mail na " + recipients + " (" + m_firms.StringAt(firm, nameField) +
                         ")");
        if (SendMessage(recipients, subject, body)) {
            ++SentCount;
            // Test messages are counted but never entered in the sent log.
            if (!testMode) {
                LogSent(recipients);
            }
        } else {
            ++FailedCount;
        }
        ++attempted;
        if (testMode && attempted >= testCount) {
            break;
        }
        // Events are processed after each message so a stop request can arrive; it takes effect
        // before the next firm.
        m_ui.ProcessEvents();
        if (m_session.InterruptRequested()) {
            protocol.AddLine("--- PŘERUŠENO UŽIVATELEM ---");
            break;
        }
    }
    m_discardEmail.reset();
    // Messages that went out before a stop are recorded too, or the next run would remind
    // those debtors again.
    if (!testMode) {
        HandOverToWriteBack(protocol);
    }
    // The closing line appears only when content preparation never failed; sending failures do not
    // suppress it.
    if (ok) {
        protocol.AddLine("");
        protocol.AddLine("Dokončeno.");
    }
    m_protocol = nullptr;
    return ok;
}

} // namespace solvenda
