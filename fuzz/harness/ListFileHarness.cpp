// The list files (excluded addresses, excluded documents, remarks) come from the agenda's folders,
// where anything may have damaged them. The reader must stop at the fault with a message naming
// the place, keep the rows before it, and give texts the writer can store again unchanged.
#include "harness/FuzzHarness.h"
#include "harness/FuzzSupport.h"
#include "lists/ListFile.h"

namespace solvenda::fuzz {

int FuzzListFile(const std::uint8_t* data, std::size_t size)
{
    FuzzInput input(data, size);
    const int fieldCount = 1 + input.Byte() % 3;
    const std::string_view bytes = input.Rest();

    const ListFileReadResult result = ReadListFile(bytes, fieldCount, "qrplsv_d.tld");
    Check(result.ok == result.error.empty(), "an error text exactly when the read failed");
    if (!result.ok) {
        Check(result.errorOffset <= bytes.size(), "the error offset lies inside the input");
        Check(result.error.starts_with("qrplsv_d.tld, byte " + std::to_string(result.errorOffset) + ": "),
              "the error names the file and the byte");
    }
    for (const ListFileRow& row : result.rows) {
        Check(row.size() == static_cast<std::size_t>(fieldCount), "every row holds one text per field");
        for (const std::string& text : row) {
            Check(IsUtf8(text), "texts come out as UTF-8");
        }
    }

    // What was read is saved again by the next change of the list: it must read back unchanged.
    const std::string saved = WriteListFile(result.rows);
    const ListFileReadResult again = ReadListFile(saved, fieldCount, "again");
    Check(again.ok, "a written list reads back");
    Check(again.rows == result.rows, "a written list reads back unchanged");
    return 0;
}

} // namespace solvenda::fuzz
