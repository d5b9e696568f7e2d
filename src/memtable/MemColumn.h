// Column storage of a MemTable (internal to the module): one typed vector per column, a null
// bitmap, and for texts 8-byte cells that hold short texts inline and longer ones in a chunked
// per-column arena. A cell set to null holds its type's empty value, so bulk comparisons need not
// look at the null bitmap.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "memtable/MemFieldDef.h"

namespace solvenda::memtable_detail {

// A text cell: up to 7 bytes inline (byte 7 = length), else a reference into the arena
// (bytes 0-3 location, bytes 4-6 and the low 7 bits of byte 7 the length, high bit of byte 7 set).
struct TextCell
{
    unsigned char bytes[8] = {0, 0, 0, 0, 0, 0, 0, 0};

    bool IsInline() const { return (bytes[7] & 0x80u) == 0; }
    std::uint32_t Length() const
    {
        if (IsInline()) {
            return bytes[7];
        }
        return static_cast<std::uint32_t>(bytes[4]) | (static_cast<std::uint32_t>(bytes[5]) << 8) |
               (static_cast<std::uint32_t>(bytes[6]) << 16) |
               (static_cast<std::uint32_t>(bytes[7] & 0x7Fu) << 24);
    }
    std::uint32_t Location() const
    {
        std::uint32_t location = 0;
        std::memcpy(&location, bytes, 4);
        return location;
    }
};
static_assert(sizeof(TextCell) == 8);

// Texts longer than a cell holds, in chunks that never move (so views into them stay valid until
// the column is compacted). A location is chunk index * 65536 + offset; texts longer than a
// regular chunk get a chunk of their own at offset 0.
class TextArena
{
public:
    static constexpr std::size_t kMaxChunkSize = 65536;

    std::uint32_t Store(std::string_view text);
    std::string_view View(std::uint32_t location, std::uint32_t length) const
    {
        return {m_chunks[location >> 16].data.get() + (location & 0xFFFFu), length};
    }
    void Clear();
    std::size_t HeapBytes() const;

private:
    struct Chunk
    {
        std::unique_ptr<char[]> data;
        std::size_t size = 0;
        std::size_t used = 0;
    };
    std::vector<Chunk> m_chunks;
    std::size_t m_current = static_cast<std::size_t>(-1); // the chunk that takes small texts
};

class MemColumn
{
public:
    explicit MemColumn(FieldType type);

    FieldType Type() const { return m_type; }
    std::size_t Size() const { return m_size; }

    // Adds a null cell at the end.
    void AppendNull();
    void Clear();
    void Reserve(std::size_t rows);

    bool IsNull(std::size_t slot) const { return (m_nulls[slot >> 6] >> (slot & 63u)) & 1u; }
    void SetNull(std::size_t slot);

    // Integer, AutoInc, Money (ten-thousandths); Boolean as 0/1 through Bools.
    std::int64_t Int(std::size_t slot) const { return m_ints[slot]; }
    void SetInt(std::size_t slot, std::int64_t value);
    double Double(std::size_t slot) const { return m_doubles[slot]; }
    void SetDouble(std::size_t slot, double value);
    bool Bool(std::size_t slot) const { return m_bools[slot] != 0; }
    void SetBool(std::size_t slot, bool value);
    std::string_view Text(std::size_t slot) const
    {
        const TextCell& cell = m_texts[slot];
        if (cell.IsInline()) {
            return {reinterpret_cast<const char*>(cell.bytes), cell.Length()};
        }
        return m_arena.View(cell.Location(), cell.Length());
    }
    void SetText(std::size_t slot, std::string_view value);

    // Bulk loading: replaces the content with `rows` cells whose null bits are `nulls` (bit r of
    // word r / 64; bits past `rows` are ignored), every value its type's empty value. The values
    // are then filled through the data pointers below or SetText, keeping null cells empty.
    void LoadNulls(std::vector<std::uint64_t> nulls, std::size_t rows);
    std::int64_t* IntData() { return m_ints.data(); }
    double* DoubleData() { return m_doubles.data(); }
    std::uint8_t* BoolData() { return m_bools.data(); }
    const std::vector<std::uint64_t>& NullBits() const { return m_nulls; }

    const std::vector<std::int64_t>& Ints() const { return m_ints; }
    const std::vector<double>& Doubles() const { return m_doubles; }
    const std::vector<std::uint8_t>& Bools() const { return m_bools; }

    std::size_t HeapBytes() const;

private:
    void MarkNotNull(std::size_t slot) { m_nulls[slot >> 6] &= ~(std::uint64_t{1} << (slot & 63u)); }
    void ReleaseText(std::size_t slot);
    void CompactIfWasteful();

    FieldType m_type;
    std::size_t m_size = 0;
    std::vector<std::uint64_t> m_nulls;
    std::vector<std::int64_t> m_ints;
    std::vector<double> m_doubles;
    std::vector<std::uint8_t> m_bools;
    std::vector<TextCell> m_texts;
    TextArena m_arena;
    std::size_t m_arenaLive = 0;   // bytes of arena texts still referenced
    std::size_t m_arenaStored = 0; // bytes ever stored since the last compaction
};

} // namespace solvenda::memtable_detail
