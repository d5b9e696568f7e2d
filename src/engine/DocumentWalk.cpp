/*
 * Runs one pass over a document table for a caller. Run opens and indexes the table, then
 * positions on a key or on the first record. For each record it resets the reader, checks the
 * caller's range and applies the rules through EvaluateDocument and the run's hooks. Documents
 * that enter go to the fold, while pending events, progress and the interrupt flag are serviced
 * until the table ends. The constructor only stores what every Run of this walk shares.
 */
#include "engine/DocumentWalk.h"

#include "app/ProgressSink.h"
#include "app/SessionContext.h"
#include "app/UserInterface.h"
#include "host/TBFTable.h"

namespace solvenda {

DocumentWalk::DocumentWalk(const TAnalyzaNastaveni& settings,
                           DateSerial today,
                           DocumentRunHooks& hooks,
                           const SessionContext& session,
                           UserInterface& ui,
                           ShowError showError)
    : m_settings(settings)
    , m_today(today)
    , m_hooks(hooks)
    , m_session(session)
    , m_ui(ui)
    , m_showError(std::move(showError))
{}

WalkStatus DocumentWalk::Run(TBFTable& table,
                             const std::string& path,
                             const DocumentSource& source,
                             const DocumentWalkOptions& options,
                             const Fold& fold)
{
    // Both failures show the host's text for the path and return Failed before any record is read.
    if (table.Open(path) != kBfOk) {
        m_showError(OpenErrorText(path));
        return WalkStatus::Failed;
    }
    if (table.SetIndex(options.index) != kBfOk) {
        table.Close();
        m_showError(IndexErrorText(path));
        return WalkStatus::Failed;
    }
    bool any = false;
    m_lastRecordCount = 0;
    // A keyed walk leaves m_lastRecordCount at 0 and sets no progress range, so only whole-table
    // walks set the sink's range.
    if (options.key != nullptr) {
        any = table.Seek(*options.key) == kBfFound;
    } else {
        const int recordCount = table.RecordCount();
        m_lastRecordCount = recordCount;
        if (recordCount >= 1 && options.progress != nullptr) {
            options.progress->SetRange(0, recordCount);
            m_ui.ProcessEvents();
        }
        any = recordCount >= 1 && table.First() == kBfOk;
    }

    WalkStatus status = WalkStatus::Done;
    DocumentRecordReader document(table, source);
    // counter starts at 0, so events and progress run on the first record and then every
    // eventsEvery records: with 100, at records 0, 100, 200.
    for (int counter = 0; any; ++counter) {
        // The reader caches field values for one record, so it must forget them before the range
        // check and the rules read the new one.
        document.Reset();
        if (options.inRange && !options.inRange(document)) {
            break;
        }
        DocumentOutcome outcome;
        const DocumentVerdict verdict = EvaluateDocument(document, m_settings, m_today, m_hooks, outcome);
        // A Failed verdict has already shown its message, and a false fold has done the same, so
        // both end the walk as Failed without another box.
        if (verdict == DocumentVerdict::Failed ||
            (verdict == DocumentVerdict::Take && !fold(document, outcome))) {
            status = WalkStatus::Failed;
            break;
        }
        if (options.pollBeforeEvents && m_session.InterruptRequested()) {
            status = WalkStatus::Interrupted;
            break;
        }
        if (counter % options.eventsEvery == 0) {
            if (options.progress != nullptr) {
                options.progress->SetPosition(counter);
            }
            m_ui.ProcessEvents();
        }
        if (!options.pollBeforeEvents && m_session.InterruptRequested()) {
            status = WalkStatus::Interrupted;
            break;
        }
        any = table.Next() != kBfEnd;
    }
    // Reached on every status that leaves the loop, so the table is closed after Done, Failed and
    // Interrupted alike.
    table.Close();
    return status;
}

} // namespace solvenda
