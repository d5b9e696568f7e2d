// The list of documents kept out of the reminder e-mails, qrplsv_d.tld in each year folder: one
// document number (Doklad) per entry, unique ignoring letter case. The list does not say which
// host table a number belongs to; the year folder keeps the years apart.
#pragma once

#include <string>
#include <string_view>

#include "lists/ListBuilder.h"

namespace solvenda {

inline constexpr std::string_view kDiscardDokladFileName = "qrplsv_d.tld";

class TDiscardDokladBuilder : public TListBuilder
{
public:
    // Field of the list: string, 255 characters.
    static constexpr std::string_view kValue = "Value";

    // folder: the document's year folder. ui (optional) reports a refused save.
    explicit TDiscardDokladBuilder(std::string folder, UserInterface* ui = nullptr);

    // True when an entry equals the document number, letter case ignored (no trimming).
    bool IsExcluded(std::string_view doklad);

    // Excluding appends the number unless an entry equals it; including deletes that entry. Then
    // SaveList when save, else true. No trimming.
    bool SetEntry(std::string_view doklad, bool exclude, bool save);
};

} // namespace solvenda
