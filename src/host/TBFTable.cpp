/*
 * Every call on the table handle is passed to the HostTableEngine it owns, which is a
 * SqliteTableEngine unless a caller supplies another engine or a factory. Only Open does work of
 * its own: it turns the given path into the table's NAME.DAT file and its table name. The Seek
 * overloads wrap their keys in a span for SeekKeys.
 */
#include "host/TBFTable.h"

#include <array>

#include "host/SqliteTableEngine.h"
#include "platform/Encoding.h"
#include "platform/FilePaths.h"

namespace solvenda {

TBFTable::TBFTable()
    : m_engine(std::make_unique<SqliteTableEngine>())
{}

TBFTable::TBFTable(std::unique_ptr<HostTableEngine> engine)
    : m_engine(std::move(engine))
{}

TBFTable::TBFTable(const TableEngineFactory& factory)
    : m_engine(factory())
{}

TableEngineFactory SqliteEngineFactory()
{
    // Each call of the factory makes a new engine, so handles never share one.
    return [] { return std::make_unique<SqliteTableEngine>(); };
}

TBFTable::~TBFTable() = default;

int TBFTable::Open(const std::filesystem::path& path)
{
    std::string name = path.filename().string();
    // Strips a trailing ".DAT" in any letter case, so "sales.dat" and "sales" both give the table
    // name "sales" and the file "sales.DAT".
    if (name.size() > 4 && SameTextCz(std::string_view(name).substr(name.size() - 4), ".DAT")) {
        name.resize(name.size() - 4);
    }
    // m_file is set before the engine opens, so FilePath reports the resolved path even when the
    // engine's Open fails.
    m_file = ResolvePath(path.parent_path() / (name + ".DAT"));
    return m_engine->Open(m_file, name);
}

void TBFTable::Close()
{
    m_engine->Close();
}

bool TBFTable::IsOpen() const
{
    return m_engine->IsOpen();
}

int TBFTable::SetIndex(std::string_view expression)
{
    return m_engine->SetIndex(expression);
}

int TBFTable::RecordCount()
{
    return m_engine->RecordCount();
}

int TBFTable::First()
{
    return m_engine->First();
}

int TBFTable::Last()
{
    return m_engine->Last();
}

int TBFTable::Next()
{
    return m_engine->Next();
}

int TBFTable::Prior()
{
    return m_engine->Prior();
}

int TBFTable::Seek(const HostValue& key)
{
    // A one-key seek is a span of length one over the caller's key.
    return m_engine->SeekKeys(std::span<const HostValue>(&key, 1));
}

int TBFTable::SeekKeys(std::span<const HostValue> keys)
{
    return m_engine->SeekKeys(keys);
}

int TBFTable::Seek2(const HostValue& key1, const HostValue& key2)
{
    // The keys are copied into a local array, which outlives the SeekKeys call that reads it.
    const std::array<HostValue, 2> keys = {key1, key2};
    return m_engine->SeekKeys(keys);
}

HostValue TBFTable::Value(std::string_view field)
{
    return m_engine->Value(field);
}

FieldHandle TBFTable::Field(std::string_view field)
{
    return m_engine->Field(field);
}

HostValue TBFTable::Value(FieldHandle field)
{
    return m_engine->Value(field);
}

void TBFTable::SetValue(std::string_view field, const HostValue& value)
{
    m_engine->SetValue(field, value);
}

int TBFTable::Append()
{
    return m_engine->Append();
}

int TBFTable::Post()
{
    return m_engine->Post();
}

int TBFTable::Delete()
{
    return m_engine->Delete();
}

int TBFTable::LockRecord()
{
    return m_engine->LockRecord();
}

int TBFTable::UnlockRecord()
{
    return m_engine->UnlockRecord();
}

void TBFTable::Release()
{
    m_engine->Release();
}

const std::string& TBFTable::LastError() const
{
    return m_engine->LastError();
}

int TBFTable::BeginTransaction()
{
    return m_engine->BeginTransaction();
}

int TBFTable::CommitTransaction()
{
    return m_engine->CommitTransaction();
}

void TBFTable::RollbackTransaction()
{
    m_engine->RollbackTransaction();
}

} // namespace solvenda
