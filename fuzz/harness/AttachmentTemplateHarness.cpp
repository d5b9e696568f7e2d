// The reminder attachment template is a file the user may edit by hand. Whatever it holds, loading
// it gives sections and at most the bounded number of columns, the summation turns into valid
// UTF-8 text and filling its tags ends.
#include "harness/FuzzHarness.h"
#include "harness/FuzzSupport.h"
#include "mailing/HtmlTemplate.h"

namespace solvenda::fuzz {

int FuzzAttachmentTemplate(const std::uint8_t* data, std::size_t size)
{
    const std::filesystem::path file = ScratchFolder() / "_attach.dat";
    WriteScratchFile(file, std::string_view(reinterpret_cast<const char*>(data), size));
    THtmlTemplate htmlTemplate(file.string());
    Check(htmlTemplate.LoadTemplate(), "an existing template loads");
    Check(htmlTemplate.Columns.RecordCount() <= 1000, "the column count is bounded");
    for (const std::string* section : {&htmlTemplate.Header, &htmlTemplate.Footer, &htmlTemplate.Summation}) {
        Check(IsUtf8(*section), "sections are UTF-8");
        const std::string text = HtmlToText(*section);
        Check(IsUtf8(text), "the text of a section is UTF-8");
        const std::string filled = ReplaceTags(*section, [](std::string_view name, std::string& value) {
            value = "<#" + std::string(name) + ">";
            return name.size() % 2 == 0;
        });
        Check(filled.size() <= section->size(), "filling tags with themselves never grows the text");
    }
    return 0;
}

} // namespace solvenda::fuzz
