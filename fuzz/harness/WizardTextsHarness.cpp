// The host's build date (data.ini, ProgBuild) and the code-list texts of the settings file come from
// files anyone may have edited. The date check must read only the eight characters it looks at and
// say "later" only for eight digits of a real date; a code-list text must split into codes that join
// back into the text up to its last ";".
#include "harness/FuzzHarness.h"
#include "harness/FuzzSupport.h"
#include "platform/DateSerial.h"
#include "ui/WizardTexts.h"

namespace solvenda::fuzz {

int FuzzWizardTexts(const std::uint8_t* data, std::size_t size)
{
    const std::string_view text(reinterpret_cast<const char*>(data), size);

    if (IsBuildAfterCompatibilityDate(text)) {
        Check(text.size() >= 8, "a short build text passed as a date");
        for (std::size_t i = 0; i < 8; ++i) {
            Check(text[i] >= '0' && text[i] <= '9', "a build text with a non-digit passed as a date");
        }
        Check(text.substr(0, 8) > std::string_view("20180930"), "a build on or before the date passed");
    }

    const std::vector<std::string> codes = SplitCodeList(text);
    const std::string joined = JoinCodeList(codes);
    const std::size_t last = text.rfind(';');
    Check(joined == (last == std::string_view::npos ? std::string_view() : text.substr(0, last + 1)),
          "a code list does not join back into its text");
    Check(SplitCodeList(joined) == codes, "a joined code list splits differently");
    for (const std::string& code : codes) {
        Check(code.find(';') == std::string::npos, "a code holds the separator");
    }
    return 0;
}

} // namespace solvenda::fuzz
