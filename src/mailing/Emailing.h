// The reminder run: from the debtors report, one e-mail per debtor that names its unpaid documents
// (in the text and, when set, in an HTML attachment from the template), sent over SMTP one
// connection each, with a test mode that sends a few messages to the user's own address, a live
// protocol and, after a real run, the hand-over of what was sent to the write-back.
//
// TEmailing works on the report's datasets as the report window hands them over: the firm rows in
// their order and the document rows as a detail of them (only the current firm's documents
// visible, excluded documents filtered out). It talks to people only through UserInterface and the
// protocol sink; the run window, the protocol window and the test-mode dialog are thin shells over
// the texts, colours and checks kept here.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <random>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "mailing/EmailingSetting.h"
#include "mailing/HtmlTemplate.h"
#include "mailing/SmtpMessage.h"
#include "memtable/MemTable.h"

namespace solvenda {

class SessionContext;
class TAnalyzaNastaveni;
class TDiscardEmailBuilder;
class UserInterface;

// ---- What the e-mail windows show ------------------------------------------------------------

// Styles of the status line of the run window and of the protocol window's caption.
enum class EmailingStatusStyle : std::uint8_t
{
    Neutral = 0, // idle, working
    Success = 1,
    Error = 2,
    Partial = 3, // partial success
};

struct StatusColours
{
    std::string_view panel; // "#RRGGBB"
    std::string_view text;
};
StatusColours ColoursOf(EmailingStatusStyle style);

struct EmailingStatus
{
    std::string text;
    EmailingStatusStyle style = EmailingStatusStyle::Neutral;
};

inline constexpr std::string_view kRunWindowCaption = "Hromadné odeslání upomínek";
inline constexpr std::string_view kRunWindowIntro =
    "Tato funkce odešle e-mailové upomínky na adresy dlužníků. Spouštíte-li funkci poprvé, doporučujeme "
    "klepnout na tlačítko [Testovací režim], upomínky na skutečné adresy odešlete klepnutím na [Provést].";
inline constexpr std::string_view kConfirmRealRun =
    "Opravdu chcete odeslat e-mailové upomínky na adresy dlužníků?";
inline constexpr std::string_view kSmtpIncompleteQuestion =
    "Dosud nebyly nastaveny všechny parametry odchozí pošty. Přejete si zobrazit kartu s nastavením "
    "parametrů?";

// "Pracuji, čekejte prosím..." in the neutral style, while a run works.
EmailingStatus WorkingStatus();
// The status after a run: runOk false, or failures without a sent message, the error text; some
// sent and some failed the partial-success text; no failure the success text.
EmailingStatus RunOutcomeStatus(bool runOk, int sentCount, int failedCount);

// The protocol window's content: the lines, the caption and the error mark (error style caption).
struct TProtokol
{
    std::string Caption;
    std::string Text; // lines joined with "\n"
    bool Error = false;
    EmailingStatusStyle Style() const
    {
        return Error ? EmailingStatusStyle::Error : EmailingStatusStyle::Neutral;
    }
};

// The test-mode dialog's values and its one check.
class TTestEmailing
{
public:
    static constexpr int kMinCount = 1;
    static constexpr int kMaxCount = 100;
    static constexpr std::string_view kCaption = "Testovací režim";
    static constexpr std::string_view kAddressMissing = "Zadejte vaši e-mailovou adresu.";

    std::string TestAddress;
    int TestCount = 5;

    // "OK" with the edit's text and the count: the message to show when the address is blank
    // (the dialog stays open); otherwise the values are taken (the address as typed) and nullopt.
    std::optional<std::string_view> Confirm(std::string_view addressText, int count);
    // The information panel's text.
    static std::string_view InfoText();
};

// Where the run writes its protocol lines (the run window's memo, solvenda-cli's stdout).
class ProtocolSink
{
public:
    virtual ~ProtocolSink() = default;
    virtual void AddLine(std::string_view line) = 0;
};

// The run window's settings check: reads the settings; while the outgoing-mail parameters are
// incomplete asks kSmtpIncompleteQuestion and, on Yes, opens the settings dialog on its page 1
// (showSettingsDialog returns false when cancelled). False when the user declined.
bool CheckSmtpSettings(TEmailingSetting& settings,
                       UserInterface& ui,
                       const std::function<bool(int page)>& showSettingsDialog);

// ---- Addresses -------------------------------------------------------------------------------

// Blanks removed, split at ";" (a piece in double quotes may hold ";"); empty pieces kept.
std::vector<std::string> SplitAddresses(std::string_view text);
// Holds "@" and ".".
bool IsValidAddress(std::string_view address);

// Fields of SentLog.
namespace sentlog {
inline constexpr std::string_view kMoneyModule = "MoneyModule";
inline constexpr std::string_view kCisloRoku = "CisloRoku";
inline constexpr std::string_view kCisloRadku = "CisloRadku";
inline constexpr std::string_view kDoklad = "Doklad";
inline constexpr std::string_view kRecipients = "Recipients";
inline constexpr std::string_view kDateTime = "DateTime";
} // namespace sentlog

class TEmailing
{
public:
    // documents must be a detail of firms (only the current firm's rows visible), without the
    // excluded documents. reportSettings gives the reminder date. All must outlive the object.
    TEmailing(SessionContext& session,
              UserInterface& ui,
              MemTable& documents,
              MemTable& firms,
              const TAnalyzaNastaveni& reportSettings);
    ~TEmailing();
    TEmailing(const TEmailing&) = delete;
    TEmailing& operator=(const TEmailing&) = delete;

    // The pre-run check of every firm's e-mail field. Without problems true; otherwise the lines
    // go to showProtocol (caption, text, error mark), whose answer (OK = true) is returned.
    bool CheckAddresses(const std::function<bool(const TProtokol&)>& showProtocol);
    // The lines of that check, without the closing question; empty when every field is fine.
    std::vector<std::string> AddressProblems();

    // The run. An empty test address is a real run; otherwise at most testCount messages, all to
    // the test address, and nothing recorded. False when it stopped on an error before its end.
    bool RunReminders(const std::string& testAddress, int testCount, ProtocolSink& protocol);

    int SentCount = 0;
    int FailedCount = 0;
    MemTable& SentLog() { return m_sentLog; }
    MemTable& CurrencyTotals() { return m_currencyTotals; }
    TEmailingSetting& Settings() { return m_settings; }

    // The steps of the run, for the run itself and its tests.
    std::string BuildRecipients(std::string_view email);
    void SumByCurrency();
    bool PrepareTemplate();
    std::string BuildDocumentList();
    std::string ReminderDate() const;
    std::string FillPlaceholders(std::string_view text);
    bool WriteAttachment(const std::string& path);
    // Fills the attachment list and the document list text; false (with its protocol line) when
    // the attachment file cannot be made.
    bool PrepareContent(bool attach);
    std::string MakeMessageId(std::string_view senderAddress);
    // One message to the recipients (";"-separated) with the settings' copy, sender and server.
    // Logs its error line and returns false when it could not be sent.
    bool SendMessage(const std::string& recipients, const std::string& subject, const std::string& body);
    SmtpResult SendRaw(const SmtpRequest& request);
    void LogSent(const std::string& recipients);
    const std::vector<std::string>& Attachments() const { return m_attachments; }
    const std::string& DocumentList() const { return m_documentList; }
    const std::string& SummationText() const { return m_summationText; }

    // ---- Connections to the rest of the program ----------------------------------------------
    // The write-back after a real run (and after one that stopped once something was sent); it
    // gets SentLog and the settings. Without one nothing is written back.
    using WriteBackHandler = std::function<void(MemTable& sentLog, const TEmailingSetting& settings)>;
    void SetWriteBack(WriteBackHandler handler) { m_writeBack = std::move(handler); }
    // The pause between messages; sleeps the given seconds unless replaced (tests).
    void SetPause(std::function<void(int seconds)> pause) { m_pause = std::move(pause); }
    // The folder of the temporary attachment; the session's temporary folder unless set.
    void SetAttachmentFolder(std::string folder) { m_attachmentFolder = std::move(folder); }
    // A password that replaces the stored one at every read of the settings (solvenda-cli's
    // SOLVENDA_SMTP_PASSWORD).
    void SetPasswordOverride(std::optional<std::string> password)
    {
        m_passwordOverride = std::move(password);
    }
    // How long a reply is awaited; 60 seconds unless set.
    void SetReplyTimeout(long seconds) { m_replyTimeout = seconds; }

private:
    void ReadSettings();
    void Log(ProtocolSink* protocol, std::string_view line);
    std::string RenderAttachment();
    std::string FieldText(int row, int field, bool forText) const;
    void HandOverToWriteBack(ProtocolSink& protocol);

    SessionContext& m_session;
    UserInterface& m_ui;
    MemTable& m_documents;
    MemTable& m_firms;
    const TAnalyzaNastaveni& m_reportSettings;
    TEmailingSetting m_settings;
    std::unique_ptr<TDiscardEmailBuilder> m_discardEmail;
    ProtocolSink* m_protocol = nullptr;
    MemTable m_sentLog;
    MemTable m_currencyTotals;
    MemTable m_columns;
    std::string m_header;
    std::string m_footer;
    std::string m_summation;
    std::string m_summationText;
    std::vector<std::string> m_attachments;
    std::string m_documentList;
    WriteBackHandler m_writeBack;
    std::function<void(int)> m_pause;
    std::string m_attachmentFolder;
    std::optional<std::string> m_passwordOverride;
    long m_replyTimeout = 60;
    std::mt19937_64 m_random;
    std::unordered_set<std::string> m_issuedIds;
};

} // namespace solvenda
