/*
 * Implements the column storage, keeping one value vector per column chosen by field type:
 * Integer, AutoInc and Money in ints, Float and DateTime in doubles, Boolean in bytes, and every
 * other type as text cells. A null bitmap holds one bit per slot in 64-bit words. Slots are
 * created by AppendNull or LoadNulls before any setter, because setters index without checks.
 * Texts longer than 7 bytes go to the column's TextArena. SetText and SetNull track live bytes
 * against stored bytes, and CompactIfWasteful rebuilds the arena once overwritten bytes dominate.
 */
#include "memtable/MemColumn.h"

#include <algorithm>
#include <stdexcept>

namespace solvenda::memtable_detail {

namespace {

constexpr std::size_t kFirstChunkSize = 256;
// Texts at least this long get a chunk of their own instead of wasting a regular chunk's tail.
constexpr std::size_t kOwnChunkThreshold = TextArena::kMaxChunkSize / 4;
// The chunk index sits in the top 16 bits of a location, so at most 65536 chunks can be addressed.
constexpr std::size_t kMaxChunks = 65536;
// Overwritten arena texts are reclaimed once they exceed both this and the live bytes.
constexpr std::size_t kCompactionFloor = 65536;

bool IsIntColumn(FieldType type)
{
    return type == FieldType::Integer || type == FieldType::AutoInc || type == FieldType::Money;
}

bool IsDoubleColumn(FieldType type)
{
    return type == FieldType::Float || type == FieldType::DateTime;
}

} // namespace

// Small texts are appended to the current chunk while it has room; otherwise a new chunk is made.
// A text of 16384 bytes or more gets an exactly sized chunk of its own that does not become
// current, so the current chunk's free tail stays usable.
std::uint32_t TextArena::Store(std::string_view text)
{
    const std::size_t length = text.size();
    Chunk* target = nullptr;
    if (length < kOwnChunkThreshold && m_current < m_chunks.size() &&
        m_chunks[m_current].size - m_chunks[m_current].used >= length) {
        target = &m_chunks[m_current];
    } else {
        if (m_chunks.size() >= kMaxChunks) {
            throw std::length_error("MemTable: a text column holds more than 4 GB");
        }
        Chunk chunk;
        if (length >= kOwnChunkThreshold) {
            chunk.size = length;
        } else {
            const std::size_t previous = m_current < m_chunks.size() ? m_chunks[m_current].size : 0;
            // A new regular chunk is at least 256 bytes and at least the text's length, and it
            // doubles the previous current chunk up to 65536. Offsets within it therefore stay
            // below 65536 and fit the low 16 bits.
            chunk.size = std::max({kFirstChunkSize, std::min(previous * 2, kMaxChunkSize), length});
            m_current = m_chunks.size();
        }
        chunk.data = std::make_unique_for_overwrite<char[]>(chunk.size);
        m_chunks.push_back(std::move(chunk));
        target = &m_chunks.back();
    }
    const auto chunkIndex = static_cast<std::uint32_t>(target - m_chunks.data());
    const auto offset = static_cast<std::uint32_t>(target->used);
    std::memcpy(target->data.get() + target->used, text.data(), length);
    target->used += length;
    return (chunkIndex << 16) | offset;
}

void TextArena::Clear()
{
    m_chunks.clear();
    m_chunks.shrink_to_fit();
    // -1 means there is no current chunk, so the next small text starts a new chunk.
    m_current = static_cast<std::size_t>(-1);
}

std::size_t TextArena::HeapBytes() const
{
    std::size_t bytes = m_chunks.capacity() * sizeof(Chunk);
    for (const Chunk& chunk : m_chunks) {
        bytes += chunk.size;
    }
    return bytes;
}

MemColumn::MemColumn(FieldType type)
    : m_type(type)
{}

void MemColumn::AppendNull()
{
    if ((m_size & 63u) == 0) {
        m_nulls.push_back(0);
    }
    m_nulls[m_size >> 6] |= std::uint64_t{1} << (m_size & 63u);
    if (IsIntColumn(m_type)) {
        m_ints.push_back(0);
    } else if (IsDoubleColumn(m_type)) {
        m_doubles.push_back(0.0);
    } else if (m_type == FieldType::Boolean) {
        m_bools.push_back(0);
    } else {
        m_texts.emplace_back();
    }
    ++m_size;
}

void MemColumn::Clear()
{
    m_size = 0;
    m_nulls = {};
    m_ints = {};
    m_doubles = {};
    m_bools = {};
    m_texts = {};
    m_arena.Clear();
    m_arenaLive = 0;
    m_arenaStored = 0;
}

void MemColumn::Reserve(std::size_t rows)
{
    m_nulls.reserve((rows + 63) / 64);
    if (IsIntColumn(m_type)) {
        m_ints.reserve(rows);
    } else if (IsDoubleColumn(m_type)) {
        m_doubles.reserve(rows);
    } else if (m_type == FieldType::Boolean) {
        m_bools.reserve(rows);
    } else {
        m_texts.reserve(rows);
    }
}

void MemColumn::LoadNulls(std::vector<std::uint64_t> nulls, std::size_t rows)
{
    Clear();
    // Trims the bitmap to exactly the words needed and clears bits past rows. With 70 rows, two
    // words remain and the second keeps only its low 6 bits.
    nulls.resize((rows + 63) / 64);
    if ((rows & 63u) != 0) {
        nulls.back() &= (std::uint64_t{1} << (rows & 63u)) - 1;
    }
    m_nulls = std::move(nulls);
    m_size = rows;
    if (IsIntColumn(m_type)) {
        m_ints.assign(rows, 0);
    } else if (IsDoubleColumn(m_type)) {
        m_doubles.assign(rows, 0.0);
    } else if (m_type == FieldType::Boolean) {
        m_bools.assign(rows, 0);
    } else {
        m_texts.assign(rows, TextCell{});
    }
}

void MemColumn::SetNull(std::size_t slot)
{
    // Also writes the empty value, keeping null cells empty. An arena text stops counting as live,
    // but its bytes stay stored until compaction.
    m_nulls[slot >> 6] |= std::uint64_t{1} << (slot & 63u);
    if (IsIntColumn(m_type)) {
        m_ints[slot] = 0;
    } else if (IsDoubleColumn(m_type)) {
        m_doubles[slot] = 0.0;
    } else if (m_type == FieldType::Boolean) {
        m_bools[slot] = 0;
    } else {
        ReleaseText(slot);
        m_texts[slot] = TextCell{};
    }
}

void MemColumn::SetInt(std::size_t slot, std::int64_t value)
{
    m_ints[slot] = value;
    MarkNotNull(slot);
}

void MemColumn::SetDouble(std::size_t slot, double value)
{
    m_doubles[slot] = value;
    MarkNotNull(slot);
}

void MemColumn::SetBool(std::size_t slot, bool value)
{
    m_bools[slot] = value ? 1 : 0;
    MarkNotNull(slot);
}

void MemColumn::SetText(std::size_t slot, std::string_view value)
{
    // Skips rewriting an equal text, so repeated sets do not grow the arena. The null check is
    // needed because a null cell reads as empty text, and setting "" must still clear its null
    // bit.
    if (Text(slot) == value && !IsNull(slot)) {
        return;
    }
    ReleaseText(slot);
    TextCell cell;
    if (value.size() <= 7) {
        std::memcpy(cell.bytes, value.data(), value.size());
        cell.bytes[7] = static_cast<unsigned char>(value.size());
    } else {
        // The cell holds the length in 31 bits, so longer texts cannot be recorded.
        if (value.size() > 0x7FFFFFFFu) {
            throw std::length_error("MemTable: a text longer than 2 GB");
        }
        const std::uint32_t location = m_arena.Store(value);
        const auto length = static_cast<std::uint32_t>(value.size());
        std::memcpy(cell.bytes, &location, 4);
        // The length goes in little-endian bytes 4 to 6 and the low 7 bits of byte 7, with the
        // high bit set as the arena flag. A length of 300 gives 0x2C, 0x01, 0x00, 0x80.
        cell.bytes[4] = static_cast<unsigned char>(length & 0xFFu);
        cell.bytes[5] = static_cast<unsigned char>((length >> 8) & 0xFFu);
        cell.bytes[6] = static_cast<unsigned char>((length >> 16) & 0xFFu);
        cell.bytes[7] = static_cast<unsigned char>(0x80u | ((length >> 24) & 0x7Fu));
        m_arenaLive += length;
        m_arenaStored += length;
    }
    m_texts[slot] = cell;
    MarkNotNull(slot);
    CompactIfWasteful();
}

void MemColumn::ReleaseText(std::size_t slot)
{
    const TextCell& cell = m_texts[slot];
    if (!cell.IsInline()) {
        m_arenaLive -= cell.Length();
    }
}

void MemColumn::CompactIfWasteful()
{
    // Compacts only when waste is at least 65536 bytes and at least the live bytes. Live 50000
    // with stored 120000 gives waste 70000, so the column compacts; live 100000 with the same
    // waste does not.
    const std::size_t waste = m_arenaStored - m_arenaLive;
    if (waste < kCompactionFloor || waste < m_arenaLive) {
        return;
    }
    TextArena fresh;
    for (TextCell& cell : m_texts) {
        if (cell.IsInline()) {
            continue;
        }
        // Copies texts in slot order and rewrites only the location bytes, leaving the length
        // bytes unchanged. Views into the old arena are invalid after the move below.
        const std::uint32_t location = fresh.Store(m_arena.View(cell.Location(), cell.Length()));
        std::memcpy(cell.bytes, &location, 4);
    }
    m_arena = std::move(fresh);
    m_arenaStored = m_arenaLive;
}

std::size_t MemColumn::HeapBytes() const
{
    return m_nulls.capacity() * sizeof(std::uint64_t) + m_ints.capacity() * sizeof(std::int64_t) +
           m_doubles.capacity() * sizeof(double) + m_bools.capacity() +
           m_texts.capacity() * sizeof(TextCell) + m_arena.HeapBytes();
}

} // namespace solvenda::memtable_detail
