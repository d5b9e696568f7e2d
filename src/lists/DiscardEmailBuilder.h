// The list of addresses and whole mail domains kept out of the reminder e-mails, qrplsv_e.tld in
// the agenda folder. An entry is a whole address or a domain written with a leading "@"; entries
// are unique ignoring letter case. The report builder marks firms whose e-mail field holds an
// excluded address, the reminder run skips them, the report window edits the list.
#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "lists/ListBuilder.h"

namespace solvenda {

inline constexpr std::string_view kDiscardEmailFileName = "qrplsv_e.tld";

class TDiscardEmailBuilder : public TListBuilder
{
public:
    // Field of the list: string, 255 characters.
    static constexpr std::string_view kValue = "Value";

    // folder: AgendaFolder. ui (optional) reports a save refused to protect an unreadable file.
    explicit TDiscardEmailBuilder(std::string folder, UserInterface* ui = nullptr);

    // The address trimmed; when it holds "@", true if an entry equals its domain part (from the
    // first "@" on, at most 255 characters); otherwise, or when no entry equals the domain, true
    // if an entry equals the whole trimmed address. Letter case is ignored, whole values only.
    bool IsExcluded(std::string_view address);

    // Trims the value; excluding appends it unless an entry equals it, including deletes the entry
    // that equals it. Then SaveList when save, else true.
    bool SetEntry(std::string_view value, bool exclude, bool save);

    // An e-mail field: blanks removed, split at ";". False when there is no piece; otherwise
    // SetEntry(piece, exclude, no save) for every piece holding "@", then SaveList when save.
    bool SetEntries(std::string_view emailField, bool exclude, bool save);

    // True when any ";"-separated piece of the field (blanks removed) is excluded.
    bool IsAnyExcluded(std::string_view emailField);

    // The editor: LoadList (false: return false, no window), then `editor` shows the window on this
    // builder and returns true when the user confirmed with OK; then SaveList, else false.
    bool ShowEditor(const std::function<bool(TDiscardEmailBuilder&)>& editor);
};

} // namespace solvenda
