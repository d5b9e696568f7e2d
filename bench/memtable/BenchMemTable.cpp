// MemTable against plain vectors, measured in the same run: storage per row against the raw
// payload of the values, sorting by a money field against std::sort of the same keys, and
// filtering by a group-code expression against a plain loop. A table shaped like the report's
// document rows (23 fields) with 1,000,000 rows. Ratios go to stdout, the measurements behind
// them to stderr.
#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <malloc.h>
#include <random>
#include <string>
#include <vector>

#include "memtable/MemTable.h"

namespace {

using solvenda::FieldType;
using solvenda::MemTable;
using solvenda::Money;
using solvenda::SortOrder;

constexpr int kRows = 1'000'000;
// An odd count, so the median is one measured time: times[3] of seven.
constexpr int kRepeats = 7;

// size matters only for String fields: it is passed to AddString and bounds the generated text
// length.
struct FieldSpec
{
    const char* name;
    FieldType type;
    int size;
};

// The report's document rows.
constexpr FieldSpec kFields[] = {
    {"ParentID", FieldType::Integer, 0},   {"Doklad", FieldType::String, 10},
    {"VarSymbol", FieldType::String, 20},  {"Vystaveno", FieldType::DateTime, 0},
    {"Splatno", FieldType::DateTime, 0},   {"Uhrazeno", FieldType::DateTime, 0},
    {"CenaCelkem", FieldType::Money, 0},   {"ZbyvaUhr", FieldType::Money, 0},
    {"Mena", FieldType::String, 4},        {"NazevFirmy", FieldType::String, 50},
    {"UliceFirmy", FieldType::String, 30}, {"PSCFirmy", FieldType::String, 10},
    {"MistoFirmy", FieldType::String, 40}, {"DnuPoSpl", FieldType::Integer, 0},
    {"CisloRoku", FieldType::String, 3},   {"DiscardDoklad", FieldType::Boolean, 0},
    {"IsRemark", FieldType::Boolean, 0},   {"MoneyModule", FieldType::Integer, 0},
    {"CisloRadku", FieldType::Integer, 0}, {"Stredisko", FieldType::String, 10},
    {"Zakazka", FieldType::String, 10},    {"Cinnost", FieldType::String, 10},
    {"Popis", FieldType::String, 50},
};

// glibc's counters: uordblks is what is allocated from the arenas, and hblkhd is what sits in
// separately mapped large blocks. Together they cover the table's big buffers too.
std::size_t HeapInUse()
{
    const struct mallinfo2 info = mallinfo2();
    return info.uordblks + info.hblkhd;
}

// The median time of `run` over several repeats; `prepare` runs before each, untimed.
template <class Prepare, class Run> double MedianSeconds(Prepare prepare, Run run)
{
    std::vector<double> times;
    for (int i = 0; i < kRepeats; ++i) {
        prepare();
        const auto start = std::chrono::steady_clock::now();
        run();
        times.push_back(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    }
    std::sort(times.begin(), times.end());
    return times[times.size() / 2];
}

template <class Run> double MedianSeconds(Run run)
{
    return MedianSeconds([] {}, run);
}

// A text of `chars` characters, about one in six of them a two-byte Czech letter.
std::string RandomText(std::mt19937_64& random, int chars)
{
    static const char* const kCzech[] = {
        "á", "č", "ď", "é", "ě", "í", "ň", "ó", "ř", "š", "ť", "ú", "ů", "ý", "ž"};
    std::string text;
    for (int i = 0; i < chars; ++i) {
        const auto r = random();
        if (r % 6 == 0) {
            text += kCzech[(r >> 8) % 15];
        } else {
            text += static_cast<char>('a' + (r >> 8) % 26);
        }
    }
    return text;
}

} // namespace

int main()
{
    std::mt19937_64 random(20250305);
    // Taken before the table exists, so the heap growth includes everything the table allocates.
    const std::size_t heapBefore = HeapInUse();
    auto table = std::make_unique<MemTable>();
    for (const FieldSpec& spec : kFields) {
        if (spec.type == FieldType::String) {
            table->AddString(spec.name, spec.size);
        } else {
            table->AddField(spec.name, spec.type);
        }
    }

    // Raw payload: text bytes, 4 bytes per integer (the values fit 32 bits), 8 per money and
    // date, 1 per boolean.
    std::size_t payload = 0;
    std::vector<std::int64_t> moneyKeys;
    std::vector<std::int64_t> groups;
    // Reserved up front so that their capacity is known and can be taken out of the heap growth
    // below.
    moneyKeys.reserve(kRows);
    groups.reserve(kRows);
    const int zbyvaUhr = table->FieldIndex("ZbyvaUhr");
    const int moneyModule = table->FieldIndex("MoneyModule");
    for (int row = 0; row < kRows; ++row) {
        table->Append();
        for (int f = 0; f < static_cast<int>(std::size(kFields)); ++f) {
            const FieldSpec& spec = kFields[f];
            auto field = table->Fields(f);
            switch (spec.type) {
            case FieldType::String: {
                // A field of size 3 or less gets exactly that length. A longer field gets 3 up to
                // min(size, 50) characters, because random() % (m - 2) gives 0 to m - 3, plus 3.
                // Mena (4) thus gets 3 or 4 characters, and Popis 3 to 50.
                const int chars = spec.size <= 3
                                      ? spec.size
                                      : 3 + static_cast<int>(random() % (std::min(spec.size, 50) - 2));
                const std::string text = RandomText(random, chars);
                field.SetString(text);
                payload += text.size();
                break;
            }
            case FieldType::Integer: {
                // Group codes 0 to 3 go in MoneyModule and 0 to 99,999 in every other integer
                // field. Both fit 32 bits, hence 4 bytes of payload.
                const std::int64_t value = f == moneyModule ? static_cast<std::int64_t>(random() % 4)
                                                            : static_cast<std::int64_t>(random() % 100000);
                field.SetInteger(value);
                if (f == moneyModule) {
                    groups.push_back(value);
                }
                payload += 4;
                break;
            }
            case FieldType::Money: {
                // 0 to 99,999,999,900 units in steps of 100.
                const auto units = static_cast<std::int64_t>(random() % 10'000'000'00) * 100;
                field.SetMoney(Money::FromUnits(units));
                if (f == zbyvaUhr) {
                    moneyKeys.push_back(units);
                }
                payload += 8;
                break;
            }
            case FieldType::DateTime:
                field.SetDate(45000.0 + static_cast<double>(random() % 1000));
                payload += 8;
                break;
            case FieldType::Boolean:
                field.SetBoolean((random() & 1u) != 0);
                payload += 1;
                break;
            default:
                break;
            }
        }
        table->Post();
    }
    // The two key vectors grew along with the table, so their capacity at 8 bytes per element is
    // removed from the heap growth.
    const std::size_t baselineVectors = moneyKeys.capacity() * 8 + groups.capacity() * 8;
    const std::size_t heapAfter = HeapInUse();
    const std::size_t ownBytes = table->StorageBytes();
    // Clamped at zero so the unsigned subtraction cannot wrap when the heap shrank or reused freed
    // space.
    const std::size_t heapBytes =
        heapAfter > heapBefore + baselineVectors ? heapAfter - heapBefore - baselineVectors : 0;
    const double payloadPerRow = static_cast<double>(payload) / kRows;
    // The larger of the table's own accounting and the measured heap growth, so neither can
    // understate the cost.
    const double bytesPerRow = static_cast<double>(std::max(ownBytes, heapBytes)) / kRows;
    std::fprintf(stderr,
                 "memtable: %d rows, payload %.1f B/row, own accounting %.1f B/row, heap growth %.1f B/row\n",
                 kRows,
                 payloadPerRow,
                 static_cast<double>(ownBytes) / kRows,
                 static_cast<double>(heapBytes) / kRows);

    // Sorting by a money field.
    std::vector<std::int64_t> keys;
    // Copying the keys is the untimed prepare step, so every timed sort starts from the unsorted
    // order.
    const double plainSort =
        MedianSeconds([&] { keys = moneyKeys; }, [&] { std::sort(keys.begin(), keys.end()); });
    bool descending = false;
    // The direction alternates, so each repeat reorders the table instead of sorting already
    // sorted data. Seven repeats starting with descending end on a descending sort, which the
    // check below expects: the first row's amount must not be below the last's.
    const double tableSort = MedianSeconds([&] {
        descending = !descending;
        table->SortBy("ZbyvaUhr", descending ? SortOrder::Descending : SortOrder::Ascending);
    });
    if (table->MoneyAt(0, zbyvaUhr) < table->MoneyAt(table->RecordCount() - 1, zbyvaUhr)) {
        std::fprintf(stderr, "memtable: sort check failed\n");
        return 1;
    }
    std::fprintf(
        stderr, "memtable: sort %.1f ms, std::sort of the keys %.1f ms\n", tableSort * 1e3, plainSort * 1e3);
    table->SortBy("", SortOrder::Ascending);

    // Filtering by a group-code expression.
    std::size_t plainCount = 0;
    // The baseline collects the matching row numbers, as a filter must, rather than only counting
    // them.
    const double plainFilter = MedianSeconds([&] {
        std::vector<std::uint32_t> rows;
        rows.reserve(groups.size());
        for (std::size_t i = 0; i < groups.size(); ++i) {
            if (groups[i] == 0 || groups[i] == 2) {
                rows.push_back(static_cast<std::uint32_t>(i));
            }
        }
        plainCount = rows.size();
    });
    table->SetFiltered(true);
    bool flip = false;
    // Alternating two equivalent expressions gives each call a changed filter while the passing
    // rows stay the same for the count check.
    const double tableFilter = MedianSeconds([&] {
        flip = !flip;
        table->SetFilter(flip ? "(MoneyModule = 0) OR (MoneyModule = 2)"
                              : "(MoneyModule = 2) OR (MoneyModule = 0)");
    });
    // With filtering on, RecordCount is the number of passing rows, which must equal the plain
    // loop's count.
    if (static_cast<std::size_t>(table->RecordCount()) != plainCount) {
        std::fprintf(stderr, "memtable: filter check failed\n");
        return 1;
    }
    std::fprintf(stderr,
                 "memtable: filter %.1f ms, plain loop %.1f ms (%zu rows pass)\n",
                 tableFilter * 1e3,
                 plainFilter * 1e3,
                 plainCount);

    // Each ratio divides the table's figure by its baseline, so 1.0 means parity and larger values
    // mean the table costs more.
    std::printf("memtable_bytes_per_row_ratio: %.2f\n", bytesPerRow / payloadPerRow);
    std::printf("memtable_sort_ratio: %.2f\n", tableSort / plainSort);
    std::printf("memtable_filter_ratio: %.2f\n", tableFilter / plainFilter);
    return 0;
}
