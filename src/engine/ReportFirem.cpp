/*
 * Builds the firm report's two in-memory datasets, one row per firm and one row per document, from
 * the document tables of the chosen years. Build recreates the datasets and runs a Builder, which
 * walks each year's four tables through DocumentWalk. EvaluateDocument and the report's own
 * selection decide which documents are taken. Each taken document gets a row under a firm row that
 * is found or created by IČO or by firm number. Firm sums are gathered in memory during the walk
 * and written into the firm rows once at the end. The Builder also serves the rules as their hooks
 * for address keys and payment dates.
 */
#include "engine/ReportFirem.h"

#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "app/OperationBoundary.h"
#include "app/ProgressSink.h"
#include "app/SessionContext.h"
#include "app/UserInterface.h"
#include "engine/AdresarFinder.h"
#include "engine/AnalyzaDokladu.h"
#include "engine/DocumentSource.h"
#include "engine/DocumentWalk.h"
#include "engine/PaymentDate.h"
#include "host/TBFTable.h"
#include "lists/DiscardDokladBuilder.h"
#include "lists/DiscardEmailBuilder.h"
#include "lists/RemarkBuilder.h"
#include "platform/Encoding.h"
#include "platform/Helpers.h"
#include "settings/AnalyzaNastaveni.h"

namespace solvenda {

namespace {

// A code list longer than this many bytes already fills its 255-character field; what would be
// appended could never be seen.
constexpr size_t kCodeListBytesShown = size_t{255} * 4;

// Names of the single row gathering documents without a firm: the first when firms are matched by
// number, the second when by IČO.
constexpr std::string_view kWithoutAddressLink = "[doklady bez vazby na adresář]";
constexpr std::string_view kWithoutIco = "[doklady bez IČO]";

// True when code stands in list as a whole piece between ";" separators (or the list's ends).
bool HasCode(std::string_view list, std::string_view code)
{
    // Every occurrence is tried, since an earlier one may sit inside a longer code: in "AB;B" the
    // code "B" first matches inside "AB" (preceded by "A"), then as the last piece, so the result
    // is true.
    for (size_t at = list.find(code); at != std::string_view::npos; at = list.find(code, at + 1)) {
        const size_t end = at + code.size();
        if ((at == 0 || list[at - 1] == ';') && (end == list.size() || list[end] == ';')) {
            return true;
        }
    }
    return false;
}

void AppendDistinctCodeTo(std::string& list, std::string_view code)
{
    // An empty code adds nothing; otherwise a list "A" with code "B" becomes "A;B", and a second
    // "B" leaves it as it is. Codes compare exactly, letter case included.
    if (code.empty() || HasCode(list, code)) {
        return;
    }
    if (!list.empty()) {
        list += ';';
    }
    list += code;
}

// Row positions of the fields of both datasets, looked up once per build.
struct FirmFields
{
    int id, cisloFirmy, ico, nazevFirmy, nejDnuPoSpl, pocetDokladu, prumerDnuPoSpl, pocetDnuSuma,
        zbyvaUhrPoSpl, discardEmail, email, telefon, mobil, internet, stat, strediska, zakazky, cinnosti;

    // Positions are looked up by name once per build, so the datasets must already have their
    // fields when a Builder is made.
    explicit FirmFields(const MemTable& t)
    {
        using namespace reportfirms;
        id = t.FieldIndex(kID);
        cisloFirmy = t.FieldIndex(kCisloFirmy);
        ico = t.FieldIndex(kICO);
        nazevFirmy = t.FieldIndex(kNazevFirmy);
        nejDnuPoSpl = t.FieldIndex(kNejDnuPoSpl);
        pocetDokladu = t.FieldIndex(kPocetDokladu);
        prumerDnuPoSpl = t.FieldIndex(kPrumerDnuPoSpl);
        pocetDnuSuma = t.FieldIndex(kPocetDnuSuma);
        zbyvaUhrPoSpl = t.FieldIndex(kZbyvaUhrPoSpl);
        discardEmail = t.FieldIndex(kDiscardEmail);
        email = t.FieldIndex(kEmail);
        telefon = t.FieldIndex(kTelefon);
        mobil = t.FieldIndex(kMobil);
        internet = t.FieldIndex(kInternet);
        stat = t.FieldIndex(kStat);
        strediska = t.FieldIndex(kStrediska);
        zakazky = t.FieldIndex(kZakazky);
        cinnosti = t.FieldIndex(kCinnosti);
    }
};

struct DocumentFields
{
    int parentID, doklad, varSymbol, vystaveno, splatno, uhrazeno, cenaCelkem, zbyvaUhr, mena, nazevFirmy,
        uliceFirmy, pscFirmy, mistoFirmy, dnuPoSpl, cisloRoku, discardDoklad, isRemark, moneyModule,
        cisloRadku, stredisko, zakazka, cinnost, popis;

    explicit DocumentFields(const MemTable& t)
    {
        using namespace reportdocuments;
        parentID = t.FieldIndex(kParentID);
        doklad = t.FieldIndex(kDoklad);
        varSymbol = t.FieldIndex(kVarSymbol);
        vystaveno = t.FieldIndex(kVystaveno);
        splatno = t.FieldIndex(kSplatno);
        uhrazeno = t.FieldIndex(kUhrazeno);
        cenaCelkem = t.FieldIndex(kCenaCelkem);
        zbyvaUhr = t.FieldIndex(kZbyvaUhr);
        mena = t.FieldIndex(kMena);
        nazevFirmy = t.FieldIndex(kNazevFirmy);
        uliceFirmy = t.FieldIndex(kUliceFirmy);
        pscFirmy = t.FieldIndex(kPSCFirmy);
        mistoFirmy = t.FieldIndex(kMistoFirmy);
        dnuPoSpl = t.FieldIndex(kDnuPoSpl);
        cisloRoku = t.FieldIndex(kCisloRoku);
        discardDoklad = t.FieldIndex(kDiscardDoklad);
        isRemark = t.FieldIndex(kIsRemark);
        moneyModule = t.FieldIndex(kMoneyModule);
        cisloRadku = t.FieldIndex(kCisloRadku);
        stredisko = t.FieldIndex(kStredisko);
        zakazka = t.FieldIndex(kZakazka);
        cinnost = t.FieldIndex(kCinnost);
        popis = t.FieldIndex(kPopis);
    }
};

// The sums of one firm row, kept here while the tables are walked and written into the row when
// the walk ends.
struct FirmSums
{
    // The bookmark leads back to the appended row when the sums are written; id is that row's ID,
    // which its document rows carry as ParentID.
    Bookmark row;
    std::int64_t id = 0;
    int nejDnuPoSpl = 0;
    std::int64_t pocetDokladu = 0;
    std::int64_t pocetDnuSuma = 0;
    Money zbyvaUhrPoSpl;
    // The distinct centre, job and activity codes of the firm's taken documents, separated by ";".
    std::string strediska;
    std::string zakazky;
    std::string cinnosti;
};

// The document numbers of one year's excluded-document list or remark list, in upper case, so a
// document is looked up by hash rather than by a walk over the list.
std::unordered_set<std::string> UpperCaseValues(const TListBuilder& list, std::string_view fieldName)
{
    std::unordered_set<std::string> values;
    const MemTable& table = list.Table();
    const int field = table.FieldIndex(fieldName);
    // A list without the named field gives an empty set, so no document is marked from that list.
    if (field < 0) {
        return values;
    }
    for (int row = 0; row < table.RecordCount(); ++row) {
        values.insert(UpperCaseCz(table.StringAt(row, field)));
    }
    return values;
}

void SetMoneyDisplay(MemTable& table)
{
    for (int field = 0; field < table.FieldCount(); ++field) {
        if (table.FieldDef(field).type == FieldType::Money) {
            table.SetDisplayFormat(field, std::string(kMoneyDisplayFormat));
        }
    }
}

} // namespace

std::string AppendDistinctCode(std::string_view list, std::string_view code)
{
    std::string result(list);
    AppendDistinctCodeTo(result, code);
    return result;
}

// Pieces of keys are the texts each ended by ";"; each piece is looked for, case folded, where it
// starts the list or follows a ";". With keys "A;B;" and list "C;B;", "A;" is absent and "B;" is
// found at 2 after a ";", so the result is true. Two empty texts match; empty keys with a
// non-empty list do not.
bool AnyKeyInCodeList(std::string_view keys, std::string_view list)
{
    if (keys.empty() && list.empty()) {
        return true;
    }
    const std::string upperKeys = UpperCaseCz(keys);
    const std::string upperList = UpperCaseCz(list);
    std::string_view rest = upperKeys;
    for (size_t separator = rest.find(';'); separator != std::string_view::npos; separator = rest.find(';')) {
        // The piece with its ";" stands in the list after a ";" or at its start.
        const std::string_view piece = rest.substr(0, separator + 1);
        for (size_t at = upperList.find(piece); at != std::string::npos; at = upperList.find(piece, at + 1)) {
            if (at == 0 || upperList[at - 1] == ';') {
                return true;
            }
        }
        rest.remove_prefix(separator + 1);
    }
    return false;
}

// One Build: the handles, the finder, the lists and the firm sums, alive only while it runs.
class TReportFirem::Builder final : public DocumentRunHooks
{
public:
    // m_byIco selects matching by IČO when AdresyHledatDle is 1, else by firm number; m_debtors
    // selects the debtor rules in the fold. m_today is fixed when the builder is made, so every
    // document of one build is measured against the same day.
    Builder(TReportFirem& owner, ProgressSink& progress)
        : m_owner(owner)
        , m_session(owner.m_session)
        , m_ui(owner.m_ui)
        , m_progress(progress)
        , m_settings(owner.m_session.ReportSettings())
        , m_byIco(m_settings.AdresyHledatDle() == 1)
        , m_debtors(owner.m_kind == ReportKind::Debtors)
        , m_firmFields(owner.m_firms)
        , m_documentFields(owner.m_documents)
        , m_table(owner.m_session.TableEngines())
        , m_payments(owner.m_session.TableEngines())
        , m_finder(m_settings, owner.m_session.AgendaFolder(), owner.m_ui)
        , m_discardEmail(owner.m_session.AgendaFolder(), &owner.m_ui)
    {}
    Builder(const Builder&) = delete;
    Builder& operator=(const Builder&) = delete;

    int Run(const std::vector<YearToRead>& years);

    DocumentVerdict FilterAddressKeys(DocumentRecordReader& document) override;
    DateSerial FindPaymentDate(std::string_view typeCode, std::int64_t cislo, bool& failed) override
    {
        // Uses the builder's current payments handle and year number; false keeps the busy window
        // as it is before an error box.
        return solvenda::FindPaymentDate(
            typeCode, cislo, failed, m_payments, m_yearNumber, {m_session, m_ui, m_books, false});
    }

private:
    enum class Status
    {
        Done,
        Failed,
        Interrupted
    };

    Status ReadYear(const std::string& yearName);
    Status ReadSource(const DocumentSource& source, const std::string& yearName);
    // false when the contact finder failed.
    bool TakeDocument(DocumentRecordReader& document, const DocumentOutcome& outcome, int days);
    FirmSums* FirmRow(DocumentRecordReader& document);
    void WriteFirmSums();
    void ShowError(const std::string& text)
    {
        m_ui.ShowMessage(text, MessageIcon::Error, MessageButtons::Ok);
    }

    TReportFirem& m_owner;
    SessionContext& m_session;
    UserInterface& m_ui;
    ProgressSink& m_progress;
    const TAnalyzaNastaveni& m_settings;
    const bool m_byIco;
    const bool m_debtors;
    const FirmFields m_firmFields;
    const DocumentFields m_documentFields;
    const DateSerial m_today = Clock::Today();

    // One handle serves every source in turn; DocumentWalk opens and closes it around each walk.
    TBFTable m_table;
    TBFTable m_payments;
    BookTableCache m_books;
    TAdresarFinder m_finder;
    TDiscardEmailBuilder m_discardEmail;

    std::string m_yearNumber;
    std::unordered_set<std::string> m_excludedDocuments; // this year's, upper case
    std::unordered_set<std::string> m_remarkedDocuments;

    // Firm sums in order of first use; the two maps index them by firm number or by upper-case
    // IČO, whichever m_byIco selects.
    std::vector<FirmSums> m_firms;
    std::unordered_map<std::int64_t, size_t> m_firmByNumber;
    std::unordered_map<std::string, size_t> m_firmByIco;        // upper case
    // The finder is asked once per firm key per build, whatever the number of the firm's
    // documents.
    std::unordered_map<std::string, std::string> m_addressKeys; // finder key -> the firm's keys
    int m_progressMaximum = 0;
};

int TReportFirem::Builder::Run(const std::vector<YearToRead>& years)
{
    // Excluded e-mails are loaded once per build; the excluded-document and remark lists are
    // loaded per year in ReadYear.
    m_discardEmail.LoadList();

    Status status = Status::Done;
    for (const YearToRead& year : years) {
        // Must be set before ReadYear: the year folder, the payment lookups and the document rows
        // all read it.
        m_yearNumber = year.number;
        status = ReadYear(year.name);
        if (status != Status::Done || m_session.InterruptRequested()) {
            break;
        }
    }

    // The sums are written after a failure or interrupt too, so firm rows already appended carry
    // the sums of the documents taken so far.
    WriteFirmSums();
    m_books.Close();
    m_finder.CloseTables();
    m_progress.SetPosition(m_progressMaximum);
    m_progress.SetStatusText("");
    // 0 only when every year was read and no interrupt is pending; the flag is checked again,
    // since a request may come after the last poll.
    return status == Status::Done && !m_session.InterruptRequested() ? 0 : -1;
}

TReportFirem::Builder::Status TReportFirem::Builder::ReadYear(const std::string& yearName)
{
    const std::string yearFolder = m_session.YearFolderOf(m_yearNumber);
    {
        // The list builders live only in this block; the sets keep the year's document numbers in
        // upper case for lookups during the walks.
        TDiscardDokladBuilder excluded(yearFolder, &m_ui);
        excluded.LoadList();
        m_excludedDocuments = UpperCaseValues(excluded, TDiscardDokladBuilder::kValue);
        TRemarkBuilder remarks(yearFolder, &m_ui);
        remarks.LoadList();
        m_remarkedDocuments = UpperCaseValues(remarks, TRemarkBuilder::kDoklad);
    }

    Status status = Status::Done;
    for (const DocumentSource& source : DocumentSources()) {
        status = ReadSource(source, yearName);
        if (status != Status::Done) {
            break;
        }
    }
    m_excludedDocuments.clear();
    m_remarkedDocuments.clear();
    // FindPaymentDate opens the payments table only while it is closed, so it must be closed here
    // for the next year's lookups to open that year's table.
    if (m_payments.IsOpen()) {
        m_payments.Close();
    }
    return status;
}

TReportFirem::Builder::Status TReportFirem::Builder::ReadSource(const DocumentSource& source,
                                                                const std::string& yearName)
{
    m_progress.SetStatusText("Procházím " + std::string(source.statusName) + " " + yearName +
                             ", prosím čekejte...");
    m_progress.SetPosition(0);
    m_ui.ProcessEvents();

    DocumentWalkOptions options;
    // Each source names an index for IČO and one for the firm key; the one matching m_byIco is
    // used.
    options.index = m_byIco ? source.def->indexIco : source.def->indexFirmKey;
    options.progress = &m_progress;
    options.eventsEvery = 100;
    options.pollBeforeEvents = true;
    DocumentWalk walk(
        m_settings, m_today, *this, m_session, m_ui, [this](const std::string& text) { ShowError(text); });
    const WalkStatus status =
        walk.Run(m_table,
                 m_session.YearFolderOf(m_yearNumber) + std::string(source.def->table),
                 source,
                 options,
                 [this](DocumentRecordReader& document, const DocumentOutcome& outcome) {
                     // Debtors with VcetneDoSplatnosti keep the real delay: every unpaid document counts.
                     const int days = !m_debtors || !m_settings.VcetneDoSplatnosti()
                                          ? ToleratedDays(m_settings, outcome.days)
                                          : outcome.days;
                     // Debtors take unpaid documents, also those not yet late when
                     // VcetneDoSplatnosti is on; otherwise a document is taken only when still
                     // late after the tolerance. With the tolerance on at 5 days, a document 3
                     // days late gets 0 days and is left out.
                     const bool taken = m_debtors
                                            ? !outcome.paid && (m_settings.VcetneDoSplatnosti() || days != 0)
                                            : days != 0;
                     // A document not taken lets the walk go on; a taken one fails it only when
                     // TakeDocument cannot get a firm row.
                     return !taken || TakeDocument(document, outcome, days);
                 });
    // Only a whole-table walk with records sets the maximum that Run moves the progress to at the
    // end.
    if (walk.LastRecordCount() >= 1) {
        m_progressMaximum = walk.LastRecordCount();
    }
    return status == WalkStatus::Done     ? Status::Done
           : status == WalkStatus::Failed ? Status::Failed
                                          : Status::Interrupted;
}

DocumentVerdict TReportFirem::Builder::FilterAddressKeys(DocumentRecordReader& document)
{
    // Without the address-key filter every document passes and the finder is not asked here.
    if (!m_settings.AdrKlice()) {
        return DocumentVerdict::Take;
    }
    // Firm number 0 becomes "0", which, like the empty IČO, marks a document without a firm.
    const std::string key = m_byIco ? document.Ico() : std::to_string(document.FirmKey());
    auto found = m_addressKeys.find(key);
    if (found == m_addressKeys.end()) {
        // A document without a firm (IČO empty, number 0) has no address keys; asking the finder
        // for an empty IČO would gather the keys of every firm without one.
        std::string keys;
        if (!key.empty() && key != "0") {
            if (!m_finder.Find(key)) {
                return DocumentVerdict::Failed;
            }
            keys = m_finder.FoundAdrKlice();
        }
        found = m_addressKeys.emplace(key, std::move(keys)).first;
    }
    const bool inList = AnyKeyInCodeList(found->second, m_settings.AdrKliceText());
    // Skip when membership equals the negation flag: with AdrKliceNegace off a firm whose keys
    // miss the list is skipped, with it on a firm whose keys hit the list is skipped.
    return inList == m_settings.AdrKliceNegace() ? DocumentVerdict::Skip : DocumentVerdict::Take;
}

FirmSums* TReportFirem::Builder::FirmRow(DocumentRecordReader& document)
{
    const std::int64_t number = m_byIco ? 0 : document.FirmKey();
    std::string upperIco;
    if (m_byIco) {
        upperIco = UpperCaseCz(document.Ico());
        // With IČO matching, every document with an empty IČO finds the same row under the empty
        // key, as documents with firm number 0 do when matching by number.
        if (const auto found = m_firmByIco.find(upperIco); found != m_firmByIco.end()) {
            return &m_firms[found->second];
        }
    } else if (const auto found = m_firmByNumber.find(number); found != m_firmByNumber.end()) {
        return &m_firms[found->second];
    }

    const std::string& ico = document.Ico();
    const bool linked = m_byIco ? !ico.empty() : number != 0;
    std::string_view name =
        linked ? std::string_view(document.PartnerName()) : (m_byIco ? kWithoutIco : kWithoutAddressLink);

    // Documents without a firm gather in one row with empty contacts.
    if (linked && !m_finder.Find(m_byIco ? ico : std::to_string(number))) {
        // The finder has failed; no row is appended and the walk fails through TakeDocument.
        return nullptr;
    }

    MemTable& firms = m_owner.m_firms;
    const FirmFields& f = m_firmFields;
    // The new row starts with zero sums; WriteFirmSums fills them in when the walk ends.
    firms.Append();
    firms.Fields(f.cisloFirmy).SetInteger(number);
    firms.Fields(f.ico).SetString(ico);
    firms.Fields(f.nazevFirmy).SetString(name);
    firms.Fields(f.nejDnuPoSpl).SetInteger(0);
    firms.Fields(f.pocetDokladu).SetInteger(0);
    firms.Fields(f.prumerDnuPoSpl).SetMoney(Money());
    firms.Fields(f.pocetDnuSuma).SetInteger(0);
    firms.Fields(f.zbyvaUhrPoSpl).SetMoney(Money());
    if (linked) {
        // The contacts come from the Find just made for this firm.
        firms.Fields(f.email).SetString(m_finder.FoundEmail());
        firms.Fields(f.telefon).SetString(m_finder.FoundTelefon());
        firms.Fields(f.mobil).SetString(m_finder.FoundMobil());
        firms.Fields(f.internet).SetString(m_finder.FoundInternet());
        firms.Fields(f.stat).SetString(m_finder.FoundStat());
        firms.Fields(f.discardEmail).SetBoolean(m_discardEmail.IsAnyExcluded(m_finder.FoundEmail()));
    } else {
        firms.Fields(f.discardEmail).SetBoolean(false);
    }
    firms.Post();

    FirmSums sums;
    sums.row = firms.GetBookmark();
    // The ID is read back from the posted row; it becomes the ParentID of the firm's document
    // rows.
    sums.id = firms.Fields(f.id).AsInteger();
    m_firms.push_back(std::move(sums));
    if (m_byIco) {
        m_firmByIco.emplace(std::move(upperIco), m_firms.size() - 1);
    } else {
        m_firmByNumber.emplace(number, m_firms.size() - 1);
    }
    // The pointer stays valid only until the next push_back into m_firms, so callers use it before
    // asking for another row.
    return &m_firms.back();
}

bool TReportFirem::Builder::TakeDocument(DocumentRecordReader& document,
                                         const DocumentOutcome& outcome,
                                         int days)
{
    FirmSums* firm = FirmRow(document);
    if (firm == nullptr) {
        return false;
    }
    // The firm keeps the largest days, the count and the sum of days, from which WriteFirmSums
    // derives the average.
    firm->nejDnuPoSpl = std::max(firm->nejDnuPoSpl, days);
    firm->pocetDokladu += 1;
    firm->pocetDnuSuma += days;
    firm->zbyvaUhrPoSpl += outcome.remainingHome;
    for (auto [codes, code] : {std::pair{&firm->strediska, &document.CostCentre()},
                               std::pair{&firm->zakazky, &document.Order()},
                               std::pair{&firm->cinnosti, &document.Activity()}}) {
        // A list already past kCodeListBytesShown takes no more codes; the check comes before the
        // append, so one last code can take it past the limit.
        if (codes->size() <= kCodeListBytesShown) {
            AppendDistinctCodeTo(*codes, *code);
        }
    }
    // The report's total is the sum of the home-currency remainders of every taken document.
    m_owner.m_totalRemaining += outcome.remainingHome;

    MemTable& rows = m_owner.m_documents;
    const DocumentFields& f = m_documentFields;
    const std::string& doklad = document.Doklad();
    // Most years have neither list; then no document needs its number in upper case.
    const bool anyMarks = !m_excludedDocuments.empty() || !m_remarkedDocuments.empty();
    const std::string upperDoklad = anyMarks ? UpperCaseCz(doklad) : std::string();
    rows.Append();
    rows.Fields(f.parentID).SetInteger(firm->id);
    rows.Fields(f.cisloRoku).SetString(m_yearNumber);
    rows.Fields(f.moneyModule).SetInteger(document.Source().moneyModule);
    rows.Fields(f.cisloRadku).SetInteger(document.Cislo());
    rows.Fields(f.doklad).SetString(doklad);
    rows.Fields(f.popis).SetString(document.Popis());
    rows.Fields(f.stredisko).SetString(document.CostCentre());
    rows.Fields(f.zakazka).SetString(document.Order());
    rows.Fields(f.cinnost).SetString(document.Activity());
    rows.Fields(f.varSymbol).SetString(document.VarSymbol());
    rows.Fields(f.nazevFirmy).SetString(document.PartnerName());
    rows.Fields(f.uliceFirmy).SetString(document.PartnerStreet());
    rows.Fields(f.pscFirmy).SetString(document.PartnerPostcode());
    rows.Fields(f.mistoFirmy).SetString(document.PartnerCity());
    rows.Fields(f.vystaveno).SetDate(document.Issued());
    rows.Fields(f.splatno).SetDate(document.Due());
    // Uhrazeno stays empty unless the document counts as paid with a known date.
    if (outcome.paid && outcome.paidDate != 0) {
        rows.Fields(f.uhrazeno).SetDate(outcome.paidDate);
    }
    // A foreign document shows its own currency and total; others show the session's currency
    // symbol and the home total. ZbyvaUhr is always the remainder in the document's currency.
    if (outcome.foreign) {
        rows.Fields(f.mena).SetString(document.Currency());
        rows.Fields(f.cenaCelkem).SetMoney(Money::FromDouble(document.ForeignTotal()));
    } else {
        rows.Fields(f.mena).SetString(m_session.CurrencySymbol());
        rows.Fields(f.cenaCelkem).SetMoney(Money::FromDouble(document.Total()));
    }
    rows.Fields(f.zbyvaUhr).SetMoney(outcome.remainingDoc);
    rows.Fields(f.dnuPoSpl).SetInteger(days);
    // anyMarks guards each lookup, so the empty upperDoklad of a year without lists is never
    // looked up.
    rows.Fields(f.discardDoklad).SetBoolean(anyMarks && m_excludedDocuments.contains(upperDoklad));
    rows.Fields(f.isRemark).SetBoolean(anyMarks && m_remarkedDocuments.contains(upperDoklad));
    rows.Post();
    return true;
}

void TReportFirem::Builder::WriteFirmSums()
{
    MemTable& firms = m_owner.m_firms;
    const FirmFields& f = m_firmFields;
    for (const FirmSums& sums : m_firms) {
        // A row whose bookmark can no longer be reached is passed over.
        if (!firms.GotoBookmark(sums.row)) {
            continue;
        }
        firms.Edit();
        firms.Fields(f.nejDnuPoSpl).SetInteger(sums.nejDnuPoSpl);
        firms.Fields(f.pocetDokladu).SetInteger(sums.pocetDokladu);
        firms.Fields(f.pocetDnuSuma).SetInteger(sums.pocetDnuSuma);
        // A firm with no documents keeps its average at 0; 45 days summed over 4 documents gives
        // 11.25 before RoundValue.
        if (sums.pocetDokladu > 0) {
            firms.Fields(f.prumerDnuPoSpl)
                .SetMoney(Money::FromDouble(RoundValue(
                    1, 2, static_cast<double>(sums.pocetDnuSuma) / static_cast<double>(sums.pocetDokladu))));
        }
        firms.Fields(f.zbyvaUhrPoSpl).SetMoney(sums.zbyvaUhrPoSpl);
        firms.Fields(f.strediska).SetString(sums.strediska);
        firms.Fields(f.zakazky).SetString(sums.zakazky);
        firms.Fields(f.cinnosti).SetString(sums.cinnosti);
        firms.Post();
    }
    // Leaves the firm dataset on its first row.
    firms.First();
}

TReportFirem::TReportFirem(SessionContext& session, UserInterface& ui)
    : m_session(session)
    , m_ui(ui)
{
    // The datasets have their fields from construction on, before any Build.
    CreateReportDatasets();
}

TReportFirem::~TReportFirem() = default;

int TReportFirem::Build(ReportKind kind, ProgressSink& progress)
{
    m_kind = kind;
    progress.SetStatusText("Procházím doklady, prosím čekejte...");
    // Cleared before the run, so a request left over from an earlier one does not stop this build.
    m_session.SetInterruptRequested(false);
    m_totalRemaining = Money();
    // Drops the previous build's rows; it must come before the Builder, whose field positions are
    // looked up in these datasets.
    CreateReportDatasets();

    // The status line is cleared by a run that ends, also by a failed one; not by one that threw.
    bool ended = false;
    const int result = RunOperation(m_ui, [&] {
        const TAnalyzaNastaveni& settings = m_session.ReportSettings();
        std::vector<YearToRead> years;
        // A non-zero result from the year selection ends the build with -1 before any table is
        // walked.
        if (SelectYearsToRead(m_session, m_ui, settings, years) != 0) {
            return -1;
        }
        Builder builder(*this, progress);
        const int status = builder.Run(years);
        // Set only once builder.Run has returned; that run clears the status line itself.
        ended = true;
        return status;
    });
    if (!ended) {
        progress.SetStatusText("");
    }
    return result;
}

void TReportFirem::CreateReportDatasets()
{
    // Called from the constructor and from every Build; each call starts with Reset and adds the
    // same fields in the same order.
    m_firms.Reset();
    {
        using namespace reportfirms;
        m_firms.AddField(std::string(kID), FieldType::AutoInc);
        m_firms.AddField(std::string(kCisloFirmy), FieldType::Integer);
        m_firms.AddString(std::string(kICO), 10);
        m_firms.AddString(std::string(kNazevFirmy), 50);
        m_firms.AddField(std::string(kNejDnuPoSpl), FieldType::Integer);
        m_firms.AddField(std::string(kPocetDokladu), FieldType::Integer);
        m_firms.AddField(std::string(kPrumerDnuPoSpl), FieldType::Money);
        m_firms.AddField(std::string(kPocetDnuSuma), FieldType::Integer);
        m_firms.AddField(std::string(kZbyvaUhrPoSpl), FieldType::Money);
        m_firms.AddField(std::string(kDiscardEmail), FieldType::Boolean);
        for (const std::string_view name :
             {kEmail, kTelefon, kMobil, kInternet, kStat, kStrediska, kZakazky, kCinnosti}) {
            // The contact and code-list fields hold 255 characters but are shown 50 wide.
            m_firms.SetDisplayWidth(m_firms.AddString(std::string(name), 255), 50);
        }
    }
    m_documents.Reset();
    {
        using namespace reportdocuments;
        m_documents.AddField(std::string(kParentID), FieldType::Integer);
        m_documents.AddString(std::string(kDoklad), 10);
        m_documents.AddString(std::string(kVarSymbol), 20);
        m_documents.AddField(std::string(kVystaveno), FieldType::DateTime);
        m_documents.AddField(std::string(kSplatno), FieldType::DateTime);
        m_documents.AddField(std::string(kUhrazeno), FieldType::DateTime);
        m_documents.AddField(std::string(kCenaCelkem), FieldType::Money);
        m_documents.AddField(std::string(kZbyvaUhr), FieldType::Money);
        m_documents.AddString(std::string(kMena), 4);
        m_documents.AddString(std::string(kNazevFirmy), 50);
        m_documents.AddString(std::string(kUliceFirmy), 30);
        m_documents.AddString(std::string(kPSCFirmy), 10);
        m_documents.AddString(std::string(kMistoFirmy), 40);
        m_documents.AddField(std::string(kDnuPoSpl), FieldType::Integer);
        // The full year number: the write-back finds the year folder by it (ROK.2025).
        m_documents.AddString(std::string(kCisloRoku), 10);
        m_documents.AddField(std::string(kDiscardDoklad), FieldType::Boolean);
        m_documents.AddField(std::string(kIsRemark), FieldType::Boolean);
        m_documents.AddField(std::string(kMoneyModule), FieldType::Integer);
        m_documents.AddField(std::string(kCisloRadku), FieldType::Integer);
        m_documents.AddString(std::string(kStredisko), 10);
        m_documents.AddString(std::string(kZakazka), 10);
        m_documents.AddString(std::string(kCinnost), 10);
        m_documents.AddString(std::string(kPopis), 50);
    }
    // Every Money field of both datasets gets the same display format.
    SetMoneyDisplay(m_firms);
    SetMoneyDisplay(m_documents);
}

} // namespace solvenda
