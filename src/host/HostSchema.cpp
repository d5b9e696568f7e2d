/*
 * Describes the host's tables at compile time. Each TableDef pairs a table name with a span of
 * typed fields and a span of index names, and the lookups find tables and fields by name through
 * SameTextCz. Document tables take their field lists from the roles of a DocumentTableDef,
 * skipping roles a table leaves empty. The two older rights tables are assembled from a fixed head
 * plus their right columns. All definitions live in static storage, so the returned pointers and
 * spans stay valid for the whole run.
 */
#include "host/HostSchema.h"

#include "platform/Encoding.h"

namespace solvenda {

namespace {

using T = HostFieldType;

// The fields of a document table follow from its roles; KNIHZAV adds PrDokl for its IČO index.
struct DocumentFieldList
{
    // Fixed capacity of 40; MakeDocumentFields adds at most 29 entries (28 roles plus one extra
    // text), so count stays within it.
    std::array<FieldDef, 40> items{};
    size_t count = 0;

    constexpr void Add(std::string_view name, HostFieldType type)
    {
        // An empty name marks a role the table lacks and is skipped, so field positions differ
        // between document tables and must be looked up by name.
        if (!name.empty()) {
            items[count++] = FieldDef{name, type};
        }
    }
    // The span points into this object's array and is usable only while the list lives; the lists
    // below are namespace-scope constants.
    constexpr std::span<const FieldDef> Fields() const { return {items.data(), count}; }
};

constexpr DocumentFieldList MakeDocumentFields(const DocumentTableDef& d, std::string_view extraText)
{
    DocumentFieldList list;
    list.Add(d.cislo, T::Integer);
    list.Add(d.doklad, T::Text);
    list.Add(d.varSymbol, T::Text);
    list.Add(d.popis, T::Text);
    list.Add(d.druh, T::Text);
    list.Add(d.firmKey, T::Integer);
    list.Add(d.ico, T::Text);
    list.Add(d.partnerName, T::Text);
    list.Add(d.partnerStreet, T::Text);
    list.Add(d.partnerPostcode, T::Text);
    list.Add(d.partnerCity, T::Text);
    list.Add(d.issued, T::Date);
    list.Add(d.due, T::Date);
    list.Add(d.paid, T::Date);
    list.Add(d.remaining, T::Float);
    list.Add(d.total, T::Float);
    list.Add(d.currency, T::Text);
    list.Add(d.foreignRemaining, T::Float);
    list.Add(d.foreignTotal, T::Float);
    list.Add(d.creditNote, T::Boolean);
    list.Add(d.deleted, T::Boolean);
    list.Add(d.cancelled, T::Integer);
    list.Add(d.activity, T::Text);
    list.Add(d.costCentre, T::Text);
    list.Add(d.order, T::Text);
    list.Add(d.reminder1, T::Date);
    list.Add(d.reminder2, T::Date);
    list.Add(d.reminderLast, T::Date);
    list.Add(extraText, T::Text);
    return list;
}

// Only KNIHZAV gets the extra PrDokl text field; the others pass an empty view, which Add drops.
constexpr auto kVFakturyFields = MakeDocumentFields(kVFakturyDef, {});
constexpr auto kPFakturyFields = MakeDocumentFields(kPFakturyDef, {});
constexpr auto kKnihPohlFields = MakeDocumentFields(kKnihPohlDef, {});
constexpr auto kKnihZavFields = MakeDocumentFields(kKnihZavDef, knihzav::kPrDokl);

// Every document table lists its three indexes in the same order: firm key, IČO, number.
constexpr std::string_view kVFakturyIndexes[] = {
    kVFakturyDef.indexFirmKey, kVFakturyDef.indexIco, kVFakturyDef.indexCislo};
constexpr std::string_view kPFakturyIndexes[] = {
    kPFakturyDef.indexFirmKey, kPFakturyDef.indexIco, kPFakturyDef.indexCislo};
constexpr std::string_view kKnihPohlIndexes[] = {
    kKnihPohlDef.indexFirmKey, kKnihPohlDef.indexIco, kKnihPohlDef.indexCislo};
constexpr std::string_view kKnihZavIndexes[] = {
    kKnihZavDef.indexFirmKey, kKnihZavDef.indexIco, kKnihZavDef.indexCislo};

// Fields are found by name, so this order only decides the positions FieldIndex reports.
constexpr FieldDef kAdresarfFields[] = {
    {adresarf::kCislo, T::Integer},  {adresarf::kICO, T::Text},           {adresarf::kDIC, T::Text},
    {adresarf::kObchNazev, T::Text}, {adresarf::kObchUlice, T::Text},     {adresarf::kObchMisto, T::Text},
    {adresarf::kObchPsc, T::Text},   {adresarf::kObchStat, T::Text},      {adresarf::kSkupina, T::Integer},
    {adresarf::kKodPartn, T::Text},  {adresarf::kTelPred, T::Text},       {adresarf::kTelCislo, T::Text},
    {adresarf::kTelKlap, T::Text},   {adresarf::kMobilPred, T::Text},     {adresarf::kMobilCislo, T::Text},
    {adresarf::kWWW, T::Text},       {adresarf::kEMail, T::Text},         {adresarf::kMail, T::Boolean},
    {adresarf::kAdrKlice, T::Text},  {adresarf::kHlavKOsoba, T::Integer}, {adresarf::kDatPor, T::Date},
    {adresarf::kTimPor, T::Time}};
constexpr std::string_view kAdresarfIndexes[] = {
    adresarf::kIndexCislo, adresarf::kIndexICO, adresarf::kIndexDatPor};

constexpr FieldDef kAdresarlFields[] = {{adresarl::kCisloFirmy, T::Integer},
                                        {adresarl::kCisloZazn, T::Integer},
                                        {adresarl::kEMail, T::Text},
                                        {adresarl::kMail, T::Boolean},
                                        {adresarl::kFunkce, T::Text}};
constexpr std::string_view kAdresarlIndexes[] = {adresarl::kIndexFirma};

// ADKLICE and the three code lists have no indexes; the code lists share one field list.
constexpr FieldDef kAdkliceFields[] = {{adklice::kKlic, T::Text}, {adklice::kPopis, T::Text}};
constexpr FieldDef kCodeListFields[] = {{codelist::kZkrat, T::Text}, {codelist::kNazev, T::Text}};

constexpr FieldDef kUhradyFields[] = {{uhrady::kTypeHDokl, T::Text},
                                      {uhrady::kCisloHDokl, T::Integer},
                                      {uhrady::kHRok, T::Text},
                                      {uhrady::kPoradi, T::Integer},
                                      {uhrady::kTypeUDokl, T::Text},
                                      {uhrady::kCisloUDokl, T::Integer},
                                      {uhrady::kURok, T::Text}};
constexpr std::string_view kUhradyIndexes[] = {uhrady::kIndexDoklad};

// The bank and cash books carry DatPlat, the internal book DatUcPr instead; all three share the
// Cislo index.
constexpr FieldDef kPaidBookFields[] = {{paymentbook::kCislo, T::Integer}, {paymentbook::kDatPlat, T::Date}};
constexpr FieldDef kIntDoklFields[] = {{paymentbook::kCislo, T::Integer}, {paymentbook::kDatUcPr, T::Date}};
constexpr std::string_view kBookIndexes[] = {paymentbook::kIndexCislo};

struct RightsFieldList
{
    std::array<FieldDef, 40> items{};
    size_t count = 0;
    constexpr std::span<const FieldDef> Fields() const { return {items.data(), count}; }
};

// PRISTUP takes eight head fields, including the three boolean flags, then one text column per
// entry of pristup::kRights, in that order.
constexpr RightsFieldList MakePristupFields()
{
    RightsFieldList list;
    const FieldDef head[] = {{pristup::kJmeno, T::Text},
                             {pristup::kKonfigName, T::Text},
                             {pristup::kID, T::Integer},
                             {pristup::kPoznamka, T::Text},
                             {pristup::kPassword, T::Text},
                             {pristup::kVisPorCenu, T::Boolean},
                             {pristup::kUzamceniDo, T::Boolean},
                             {pristup::kZobrAkce, T::Boolean}};
    for (const auto& field : head) {
        list.items[list.count++] = field;
    }
    for (const auto right : pristup::kRights) {
        list.items[list.count++] = FieldDef{right, T::Text};
    }
    return list;
}

// PRISTUP2 starts with the stored password, which links its records to PRISTUP, followed by the
// text columns of pristup::kRights2. It has no index, so it can only be scanned.
constexpr RightsFieldList MakePristup2Fields()
{
    RightsFieldList list;
    list.items[list.count++] = FieldDef{pristup::kPassword, T::Text};
    for (const auto right : pristup::kRights2) {
        list.items[list.count++] = FieldDef{right, T::Text};
    }
    return list;
}

constexpr auto kPristupFields = MakePristupFields();
constexpr auto kPristup2Fields = MakePristup2Fields();
constexpr std::string_view kPristupIndexes[] = {pristup::kIndexJmeno, pristup::kIndexPassword};

// PRISUZIV is the newer layout's user record; UzivOS and PrihlZp serve the login by
// operating-system name.
constexpr FieldDef kPrisuzivFields[] = {{prisuziv::kJmeno, T::Text},
                                        {prisuziv::kKonfigName, T::Text},
                                        {prisuziv::kID_Pristup, T::Integer},
                                        {prisuziv::kPoznamka, T::Text},
                                        {prisuziv::kPassword, T::Text},
                                        {prisuziv::kUzivOS, T::Text},
                                        {prisuziv::kPrihlZp, T::Integer},
                                        {prisuziv::kVisPorCenu, T::Boolean},
                                        {prisuziv::kUzamceniDo, T::Boolean},
                                        {prisuziv::kZobrAkce, T::Boolean}};
constexpr std::string_view kPrisuzivIndexes[] = {
    prisuziv::kIndexJmeno, prisuziv::kIndexUzivOS, prisuziv::kIndexPassword};

// One record per user and right: FL_Pristup holds the user's ID, Polozka the item name and Hodnota
// its value. Its index serves the seek by user and item.
constexpr FieldDef kPrispolFields[] = {
    {prispol::kFL_Pristup, T::Integer}, {prispol::kPolozka, T::Text}, {prispol::kHodnota, T::Text}};
constexpr std::string_view kPrispolIndexes[] = {prispol::kIndexPolozka};

// ROK and AGENDA share these four text fields and this index.
constexpr FieldDef kIniStoreFields[] = {{inistore::kSection1, T::Text},
                                        {inistore::kVariable, T::Text},
                                        {inistore::kTypeVar, T::Text},
                                        {inistore::kValue, T::Text}};
constexpr std::string_view kIniStoreIndexes[] = {inistore::kIndex};

// The registry searched by FindHostTableDef, where the first matching name wins. Its spans refer
// to the constants above, which therefore must be defined first.
constexpr TableDef kTables[] = {
    {adresarf::kTable, kAdresarfFields, kAdresarfIndexes},
    {adresarl::kTable, kAdresarlFields, kAdresarlIndexes},
    {adklice::kTable, kAdkliceFields, {}},
    {codelist::kActivities, kCodeListFields, {}},
    {codelist::kCostCentres, kCodeListFields, {}},
    {codelist::kOrders, kCodeListFields, {}},
    {kVFakturyDef.table, kVFakturyFields.Fields(), kVFakturyIndexes},
    {kPFakturyDef.table, kPFakturyFields.Fields(), kPFakturyIndexes},
    {kKnihPohlDef.table, kKnihPohlFields.Fields(), kKnihPohlIndexes},
    {kKnihZavDef.table, kKnihZavFields.Fields(), kKnihZavIndexes},
    {uhrady::kTable, kUhradyFields, kUhradyIndexes},
    {paymentbook::kBank, kPaidBookFields, kBookIndexes},
    {paymentbook::kCash, kPaidBookFields, kBookIndexes},
    {paymentbook::kInternal, kIntDoklFields, kBookIndexes},
    {pristup::kTable, kPristupFields.Fields(), kPristupIndexes},
    {pristup::kTable2, kPristup2Fields.Fields(), {}},
    {prisuziv::kTable, kPrisuzivFields, kPrisuzivIndexes},
    {prispol::kTable, kPrispolFields, kPrispolIndexes},
    {"ROK", kIniStoreFields, kIniStoreIndexes},
    {"AGENDA", kIniStoreFields, kIniStoreIndexes},
};

} // namespace

const FieldDef* TableDef::FindField(std::string_view fieldName) const
{
    // A linear search in declared order: the first field matching under SameTextCz is returned,
    // and nullptr when none does.
    for (const auto& field : fields) {
        if (SameTextCz(field.name, fieldName)) {
            return &field;
        }
    }
    return nullptr;
}

std::optional<size_t> TableDef::FieldIndex(std::string_view fieldName) const
{
    if (const FieldDef* field = FindField(fieldName)) {
        // FindField returns a pointer into this same span, so the difference is the position; for
        // example, kICO in ADRESARF gives 1.
        return static_cast<size_t>(field - fields.data());
    }
    return std::nullopt;
}

std::span<const TableDef> HostTableDefs()
{
    // A span over the static array, valid for the program's lifetime.
    return kTables;
}

const TableDef* FindHostTableDef(std::string_view tableName)
{
    for (const auto& table : kTables) {
        if (SameTextCz(table.name, tableName)) {
            return &table;
        }
    }
    return nullptr;
}

const TableDef& IniStoreTableDef(std::string_view baseName)
{
    // Any name other than AGENDA selects ROK; both are in kTables, so the dereferences always find
    // an entry.
    if (SameTextCz(baseName, "AGENDA")) {
        return *FindHostTableDef("AGENDA");
    }
    return *FindHostTableDef("ROK");
}

const DocumentTableDef* FindDocumentTableDef(std::string_view tableName)
{
    // Searches kDocumentTables by table name and gives nullptr when none matches.
    for (const DocumentTableDef* table : kDocumentTables) {
        if (SameTextCz(table->table, tableName)) {
            return table;
        }
    }
    return nullptr;
}

const DocumentTableDef* FindDocumentTableByModule(std::string_view moduleCode)
{
    // The same search, keyed by module code instead of table name.
    for (const DocumentTableDef* table : kDocumentTables) {
        if (SameTextCz(table->moduleCode, moduleCode)) {
            return table;
        }
    }
    return nullptr;
}

} // namespace solvenda
