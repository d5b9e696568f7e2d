// The walk over one document table that the report builder and the single-firm analysis share:
// open the year's table, set the index, position (the whole table, or the documents of one key),
// then for every record apply the rules (EvaluateDocument) and hand each document that enters to
// the caller's fold, process pending events, report progress and poll the interrupt flag; close.
// The two builders are then walk -> evaluate -> fold, and differ only in their options and fold.
#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "engine/DocumentSource.h"
#include "host/HostValue.h"

namespace solvenda {

class ProgressSink;
class SessionContext;
class TBFTable;
class UserInterface;

enum class WalkStatus
{
    Done,
    Failed,     // the message has been shown
    Interrupted // nothing shown
};

struct DocumentWalkOptions
{
    std::string_view index;
    // Without a key the whole table is walked from its first record; with one, from the first
    // record of the key on (none found: Done, nothing walked) while inRange holds.
    const HostValue* key = nullptr;
    std::function<bool(DocumentRecordReader&)> inRange;
    // With a sink, its range is the record count and its position follows every eventsEvery
    // records, when pending events are processed.
    ProgressSink* progress = nullptr;
    int eventsEvery = 1;
    // The report polls the interrupt flag before it processes events, the analysis after.
    bool pollBeforeEvents = false;
};

class DocumentWalk
{
public:
    // Called for each document that enters; false fails the walk (its message has been shown).
    using Fold = std::function<bool(DocumentRecordReader&, const DocumentOutcome&)>;
    // Shows a failure to open or index the table.
    using ShowError = std::function<void(const std::string&)>;

    DocumentWalk(const TAnalyzaNastaveni& settings,
                 DateSerial today,
                 DocumentRunHooks& hooks,
                 const SessionContext& session,
                 UserInterface& ui,
                 ShowError showError);

    // Walks the table at `path` (a year folder + the source's table) with `table`, which it closes
    // again. Engine failures are thrown as HostError, past the walk.
    WalkStatus Run(TBFTable& table,
                   const std::string& path,
                   const DocumentSource& source,
                   const DocumentWalkOptions& options,
                   const Fold& fold);

    // The record count of the last whole-table walk (0 after a keyed one).
    int LastRecordCount() const { return m_lastRecordCount; }

private:
    const TAnalyzaNastaveni& m_settings;
    DateSerial m_today;
    DocumentRunHooks& m_hooks;
    const SessionContext& m_session;
    UserInterface& m_ui;
    ShowError m_showError;
    int m_lastRecordCount = 0;
};

} // namespace solvenda
