/*
 * Evaluates a parsed filter over column storage, 64 rows per bitmap word. Evaluate walks the node
 * tree from the root: leaves compare one column with a literal through CompareBits and FillBits,
 * and And, Or and Not nodes combine the bitmaps word by word. With null candidates, bit k stands
 * for slot k of count; otherwise it stands for candidates[k]. SelectRows turns the final bitmap
 * into row numbers in candidate order.
 */
#include "memtable/FilterEvaluator.h"

#include <bit>
#include <numeric>

#include "memtable/CzechCollation.h"

namespace solvenda::memtable_detail {

namespace {

using Bitmap = std::vector<std::uint64_t>;

// Fills `out` with one bit per candidate: pass(value of the candidate's cell).
template <class Get, class Pass>
void FillBits(Bitmap& out, const std::uint32_t* candidates, std::size_t count, Get get, Pass pass)
{
    // For example, count 130 gives 3 words, and the last word has end = 2. Bits above count stay
    // zero, which the Not case relies on.
    const std::size_t words = (count + 63) / 64;
    out.assign(words, 0);
    for (std::size_t w = 0; w < words; ++w) {
        const std::size_t base = w * 64;
        const std::size_t end = std::min<std::size_t>(64, count - base);
        std::uint64_t bits = 0;
        // The candidates test is made once per word rather than once per cell.
        if (candidates == nullptr) {
            for (std::size_t k = 0; k < end; ++k) {
                bits |= static_cast<std::uint64_t>(pass(get(base + k))) << k;
            }
        } else {
            for (std::size_t k = 0; k < end; ++k) {
                bits |= static_cast<std::uint64_t>(pass(get(candidates[base + k]))) << k;
            }
        }
        out[w] = bits;
    }
}

// Instantiates the loop once per operator, so the comparison is inlined.
template <class Get, class Value>
void CompareBits(
    Bitmap& out, const std::uint32_t* candidates, std::size_t count, Get get, FilterOp op, Value literal)
{
    // IsNull and IsNotNull are answered in Evaluate before any call here, so these cases do
    // nothing.
    switch (op) {
    case FilterOp::Equal:
        FillBits(out, candidates, count, get, [literal](auto v) { return v == literal; });
        break;
    case FilterOp::NotEqual:
        FillBits(out, candidates, count, get, [literal](auto v) { return v != literal; });
        break;
    case FilterOp::Less:
        FillBits(out, candidates, count, get, [literal](auto v) { return v < literal; });
        break;
    case FilterOp::Greater:
        FillBits(out, candidates, count, get, [literal](auto v) { return v > literal; });
        break;
    case FilterOp::LessOrEqual:
        FillBits(out, candidates, count, get, [literal](auto v) { return v <= literal; });
        break;
    case FilterOp::GreaterOrEqual:
        FillBits(out, candidates, count, get, [literal](auto v) { return v >= literal; });
        break;
    case FilterOp::IsNull:
    case FilterOp::IsNotNull:
        break;
    }
}

void TextBits(Bitmap& out,
              const std::uint32_t* candidates,
              std::size_t count,
              const MemColumn& column,
              FilterOp op,
              std::string_view literal)
{
    auto get = [&column](std::size_t slot) { return column.Text(slot); };
    // Collation returns zero only for identical texts, so plain byte equality gives the same
    // answer more cheaply.
    if (op == FilterOp::Equal || op == FilterOp::NotEqual) {
        CompareBits(out, candidates, count, get, op, literal);
        return;
    }
    // Ordering follows the sort order of texts, so "Name < 'Č'" means what the sorted grid shows.
    auto collated = [&column, literal](std::size_t slot) {
        return CompareCollated(column.Text(slot), literal);
    };
    // The literal becomes 0, so Less tests CompareCollated(...) < 0, and so on for the other
    // orderings.
    CompareBits(out, candidates, count, collated, op, 0);
}

void Evaluate(const FilterExpression& filter,
              int index,
              const std::vector<MemColumn>& columns,
              const std::uint32_t* candidates,
              std::size_t count,
              Bitmap& out)
{
    const FilterNode& node = filter.Nodes()[static_cast<std::size_t>(index)];
    switch (node.kind) {
    case FilterNode::Kind::And:
    case FilterNode::Kind::Or: {
        // "a OR b OR c ..." parses into a left-leaning chain as long as the text; walk its spine
        // in a loop so that only parentheses and NOT add to the recursion depth.
        std::vector<int> rights;
        // For ((a OR b) OR c), the walk collects rights = [c, b] and stops at a. Going back in
        // reverse then combines b and then c. A node of the other kind, such as an AND inside the
        // OR, ends the chain and is handled by recursion.
        int leftmost = index;
        while (filter.Nodes()[static_cast<std::size_t>(leftmost)].kind == node.kind) {
            rights.push_back(filter.Nodes()[static_cast<std::size_t>(leftmost)].right);
            leftmost = filter.Nodes()[static_cast<std::size_t>(leftmost)].left;
        }
        Evaluate(filter, leftmost, columns, candidates, count, out);
        // One scratch bitmap is reused. Every bitmap has the same word count because all are built
        // from count.
        Bitmap right;
        for (auto it = rights.rbegin(); it != rights.rend(); ++it) {
            Evaluate(filter, *it, columns, candidates, count, right);
            if (node.kind == FilterNode::Kind::And) {
                for (std::size_t w = 0; w < out.size(); ++w) {
                    out[w] &= right[w];
                }
            } else {
                for (std::size_t w = 0; w < out.size(); ++w) {
                    out[w] |= right[w];
                }
            }
        }
        return;
    }
    case FilterNode::Kind::Not:
        Evaluate(filter, node.left, columns, candidates, count, out);
        for (auto& word : out) {
            word = ~word;
        }
        // Inverting sets the unused bits above count; masking them keeps SelectRows from returning
        // positions past the end. With count 130, only the low 2 bits of the last word stay.
        if (count % 64 != 0 && !out.empty()) {
            out.back() &= (std::uint64_t{1} << (count % 64)) - 1;
        }
        return;
    case FilterNode::Kind::Compare:
        break;
    }

    const MemColumn& column = columns[static_cast<std::size_t>(node.field.index)];
    // Null tests read the column's null flag and work for every type.
    if (node.op == FilterOp::IsNull || node.op == FilterOp::IsNotNull) {
        const bool wantNull = node.op == FilterOp::IsNull;
        FillBits(
            out,
            candidates,
            count,
            [&column](std::size_t slot) { return column.IsNull(slot); },
            [wantNull](bool isNull) { return isNull == wantNull; });
        return;
    }
    switch (column.Type()) {
    case FieldType::Integer:
    case FieldType::AutoInc:
    case FieldType::Money: {
        const std::int64_t* data = column.Ints().data();
        // A fractional literal compares in double, so an Integer cell holding 3 passes "> 2.5".
        if (node.literal == FilterNode::Literal::Float) {
            CompareBits(
                out,
                candidates,
                count,
                [data](std::size_t slot) { return static_cast<double>(data[slot]); },
                node.op,
                node.number);
        } else {
            CompareBits(
                out,
                candidates,
                count,
                [data](std::size_t slot) { return data[slot]; },
                node.op,
                node.integer);
        }
        return;
    }
    case FieldType::Float:
    case FieldType::DateTime: {
        // Dates are stored as doubles and compare with node.number like floats.
        const double* data = column.Doubles().data();
        CompareBits(
            out, candidates, count, [data](std::size_t slot) { return data[slot]; }, node.op, node.number);
        return;
    }
    case FieldType::Boolean: {
        // Boolean bytes are widened to int64 so that they compare with node.integer.
        const std::uint8_t* data = column.Bools().data();
        CompareBits(
            out,
            candidates,
            count,
            [data](std::size_t slot) { return static_cast<std::int64_t>(data[slot]); },
            node.op,
            node.integer);
        return;
    }
    case FieldType::String:
    case FieldType::Memo:
        TextBits(out, candidates, count, column, node.op, node.text);
        return;
    }
}

} // namespace

std::vector<std::uint32_t> SelectRows(const FilterExpression& filter,
                                      const std::vector<MemColumn>& columns,
                                      const std::uint32_t* candidates,
                                      std::size_t count)
{
    std::vector<std::uint32_t> rows;
    // An empty filter passes every candidate without building a bitmap.
    if (filter.IsEmpty()) {
        if (candidates == nullptr) {
            rows.resize(count);
            std::iota(rows.begin(), rows.end(), 0u);
        } else {
            rows.assign(candidates, candidates + count);
        }
        return rows;
    }
    Bitmap bits;
    Evaluate(filter, filter.Root(), columns, candidates, count, bits);
    // Set bits are counted first so that rows is allocated exactly once.
    std::size_t passing = 0;
    for (const std::uint64_t word : bits) {
        passing += static_cast<std::size_t>(std::popcount(word));
    }
    rows.reserve(passing);
    for (std::size_t w = 0; w < bits.size(); ++w) {
        std::uint64_t word = bits[w];
        while (word != 0) {
            // countr_zero finds the lowest set bit, and word &= word - 1 clears it. Rows therefore
            // come out in ascending position, which is candidate order.
            const auto k = static_cast<std::size_t>(std::countr_zero(word));
            const std::size_t at = w * 64 + k;
            rows.push_back(candidates == nullptr ? static_cast<std::uint32_t>(at) : candidates[at]);
            word &= word - 1;
        }
    }
    return rows;
}

} // namespace solvenda::memtable_detail
