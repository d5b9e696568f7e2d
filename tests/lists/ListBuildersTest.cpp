/*
 * Tests the list builders that keep, per folder, an exclusion list of e-mail addresses
 * (qrplsv_e.tld), one of document numbers (qrplsv_d.tld), and one remark per document
 * (qrplsv_r.tld). A builder loads with LoadList and changes its table with SetEntry, SetEntries or
 * SetRemark. The calls here pass true as the last argument, and the tests then find the change in
 * the file, either as raw bytes or through a fresh builder. Later tests check that a save refuses
 * to replace a file that could not be read, and that a save merges with changes another builder or
 * process made in the meantime.
 */
#include <algorithm>
#include <string>
#include <string_view>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include <gtest/gtest.h>

#include "app/ScriptedUserInterface.h"
#include "lists/DiscardDokladBuilder.h"
#include "lists/DiscardEmailBuilder.h"
#include "lists/ListFile.h"
#include "lists/RemarkBuilder.h"
#include "platform/TestFolder.h"

namespace solvenda {
namespace {

// Builders take their folder as a string ending in a slash, which some tests extend with subfolder
// names such as "ROK.1/".
std::string FolderOf(const TestFolder& folder)
{
    return folder.Path().string() + "/";
}

// Returns the first column of each table row, in table order. For the exclusion lists this is the
// entry itself; for remarks it is the document number.
std::vector<std::string> Values(const TListBuilder& builder)
{
    std::vector<std::string> values;
    values.reserve(static_cast<size_t>(builder.Table().RecordCount()));
    for (int row = 0; row < builder.Table().RecordCount(); ++row) {
        values.push_back(builder.Table().StringAt(row, 0));
    }
    return values;
}

TEST(DiscardEmailBuilderTest, MatchesWholeAddressesAndDomainsIgnoringCase)
{
    TestFolder folder;
    TDiscardEmailBuilder list(FolderOf(folder));
    ASSERT_TRUE(list.LoadList());
    // "@Firma.cz" is a whole-domain entry and the other piece is a single address, both given in
    // mixed case. A true second argument adds the pieces.
    ASSERT_TRUE(list.SetEntries("@Firma.cz; Jan.Novak@Obchod.CZ", true, false));

    struct Case
    {
        const char* address;
        bool excluded;
    };
    // A domain entry matches only an address whose part from the @ onward equals it. Case is
    // ignored and surrounding spaces and tabs are trimmed. A bare "firma.cz" with no @ matches
    // nothing.
    const Case cases[] = {
        {"petr@firma.cz", true},
        {"PETR@FIRMA.CZ", true},
        {"petr@sub.firma.cz", false}, // a subdomain is another domain
        {"petr@firma.cz.eu", false},
        {"jan.novak@obchod.cz", true},
        {"  Jan.Novak@obchod.cz\t", true},
        {"xjan.novak@obchod.cz", false}, // whole values only
        {"jan.novak@obchod.czech", false},
        {"@firma.cz", true},
        {"firma.cz", false},
        {"", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.address);
        EXPECT_EQ(list.IsExcluded(c.address), c.excluded);
    }
    EXPECT_TRUE(list.IsAnyExcluded("info@jina.cz; petr@firma.cz"));
    EXPECT_TRUE(list.IsAnyExcluded("info@jina.cz;jan. novak@obchod.cz"));
    EXPECT_FALSE(list.IsAnyExcluded("info@jina.cz;;petr@sub.firma.cz"));
    EXPECT_FALSE(list.IsAnyExcluded(""));
}

TEST(DiscardEmailBuilderTest, SetEntriesAddsRemovesAndSaves)
{
    TestFolder folder;
    TDiscardEmailBuilder list(FolderOf(folder));
    ASSERT_TRUE(list.LoadList());

    // A text of only spaces holds no piece, so nothing is done and false is returned.
    EXPECT_FALSE(list.SetEntries("  ", true, true)); // no piece at all
    // A piece without @ is accepted but not added. The file is still written, and it holds an
    // empty list.
    EXPECT_TRUE(list.SetEntries("bez zavinace", true, true));
    EXPECT_TRUE(Values(list).empty());
    EXPECT_EQ(folder.Read("qrplsv_e.tld"), WriteListFile({})) << "saved even though nothing was added";

    EXPECT_TRUE(list.SetEntries("a@x.cz; b@y.cz;A@X.CZ", true, true));
    EXPECT_EQ(Values(list), (std::vector<std::string>{"a@x.cz", "b@y.cz"}));
    EXPECT_TRUE(list.SetEntry(" B@Y.cz ", false, true));
    EXPECT_EQ(Values(list), (std::vector<std::string>{"a@x.cz"}));

    // A second builder on the same folder reads back exactly what the first one saved.
    TDiscardEmailBuilder again(FolderOf(folder));
    ASSERT_TRUE(again.LoadList());
    EXPECT_EQ(Values(again), (std::vector<std::string>{"a@x.cz"}));
}

TEST(DiscardDokladBuilderTest, EachYearKeepsItsOwnListIgnoringCase)
{
    TestFolder data;
    // Each year is its own subfolder, and a builder for one folder sees only that folder's list.
    const std::string year1 = FolderOf(data) + "ROK.1/";
    const std::string year2 = FolderOf(data) + "ROK.2/";
    std::filesystem::create_directories(year1);
    std::filesystem::create_directories(year2);

    TDiscardDokladBuilder first(year1);
    ASSERT_TRUE(first.LoadList());
    ASSERT_TRUE(first.SetEntry("FV-2024-001", true, true));

    TDiscardDokladBuilder firstAgain(year1);
    ASSERT_TRUE(firstAgain.LoadList());
    EXPECT_TRUE(firstAgain.IsExcluded("fv-2024-001"));
    // Document numbers are compared ignoring case but are not trimmed, unlike e-mail addresses.
    EXPECT_FALSE(firstAgain.IsExcluded(" FV-2024-001")); // numbers are not trimmed
    EXPECT_FALSE(firstAgain.IsExcluded("FV-2024-00"));

    TDiscardDokladBuilder second(year2);
    ASSERT_TRUE(second.LoadList());
    EXPECT_FALSE(second.IsExcluded("FV-2024-001"));

    // Removing with the lower-case number clears the entry that was saved in upper case.
    ASSERT_TRUE(firstAgain.SetEntry("fv-2024-001", false, true));
    EXPECT_TRUE(Values(firstAgain).empty());
}

TEST(RemarkBuilderTest, OneRemarkPerDocumentFoundIgnoringCase)
{
    TestFolder folder;
    TRemarkBuilder remarks(FolderOf(folder));
    ASSERT_TRUE(remarks.LoadList());
    // The remark holds Czech letters and a CRLF line break, and both must survive a save and a
    // reload.
    const std::string czech = "Zákazník slíbil úhradu do pátku.\r\nUpomínka odeslána: 12.3.2025";
    ASSERT_TRUE(remarks.SetRemark("FV-001", czech, true));
    ASSERT_TRUE(remarks.SetRemark("FV-002", "druhá", true));
    ASSERT_TRUE(remarks.SetRemark("fv-002", "Druhá, opravená", true)); // updates, no second row
    EXPECT_EQ(remarks.Table().RecordCount(), 2);
    // The Czech remark is stored in the UTF-8 form.
    EXPECT_NE(folder.Read("qrplsv_r.tld").find('\x14'), std::string::npos);

    TRemarkBuilder read(FolderOf(folder));
    ASSERT_TRUE(read.LoadList());
    ASSERT_TRUE(read.FindRemark("fv-001"));
    EXPECT_EQ(read.RemarkText(), czech);
    ASSERT_TRUE(read.FindRemark("FV-002"));
    EXPECT_EQ(read.RemarkText(), "Druhá, opravená");
    EXPECT_FALSE(read.FindRemark("FV-00"));

    ASSERT_TRUE(read.SetRemark("Fv-001", "", true)); // an empty remark removes the row
    TRemarkBuilder afterDelete(FolderOf(folder));
    ASSERT_TRUE(afterDelete.LoadList());
    EXPECT_FALSE(afterDelete.FindRemark("FV-001"));
    EXPECT_EQ(afterDelete.Table().RecordCount(), 1);
}

TEST(RemarkBuilderTest, EditRemarkTakesTheConfirmedText)
{
    TestFolder folder;
    TRemarkBuilder remarks(FolderOf(folder));
    ASSERT_TRUE(remarks.LoadList());
    ASSERT_TRUE(remarks.SetRemark("FV-1", "stará", true));

    TRemarkBuilder edit(FolderOf(folder));
    std::string shown;
    // The builder named edit never called LoadList, yet the callback is shown the saved text, so
    // EditRemark reads the file itself. Returning no value cancels the edit: false is returned and
    // nothing changes.
    EXPECT_FALSE(edit.EditRemark("fv-1", [&](std::string_view, std::string_view text) {
        shown = text;
        return std::optional<std::string>();
    }));
    EXPECT_EQ(shown, "stará");
    // Returning an empty text confirms the edit. As with SetRemark, an empty remark then removes
    // the row.
    EXPECT_TRUE(edit.EditRemark(
        "fv-1", [](std::string_view, std::string_view) { return std::optional<std::string>(""); }));
    EXPECT_EQ(edit.TextInProgress(), "");
    EXPECT_FALSE(edit.FindRemark("FV-1"));
}

// A list file that exists but cannot be read in full is never replaced by what a builder holds:
// the save is refused, reported, and the file keeps every byte.
TEST(ListBuilderTest, RefusesToOverwriteAFileItCouldNotRead)
{
    TestFolder folder;
    const std::string full = WriteListFile({{"FV-1", "první"}, {"FV-2", "druhá"}, {"FV-3", "třetí"}});
    // Cutting off the last 20 bytes of the three-row file leaves only the first two rows whole.
    const std::string damaged = full.substr(0, full.size() - 20);
    folder.Write("qrplsv_r.tld", damaged);

    ScriptedUserInterface ui;
    TRemarkBuilder remarks(FolderOf(folder), &ui);
    // LoadList fails and LastError names the file, but the rows read before the damage stay
    // usable.
    EXPECT_FALSE(remarks.LoadList());
    EXPECT_NE(remarks.LastError().find("qrplsv_r.tld"), std::string::npos);
    // Readers go on with what could be read.
    EXPECT_EQ(Values(remarks), (std::vector<std::string>{"FV-1", "FV-2"}));
    ASSERT_TRUE(remarks.FindRemark("FV-2"));
    EXPECT_EQ(remarks.RemarkText(), "druhá");

    // The save is refused because the file was not read in full. The damaged bytes stay on disk,
    // and exactly one error message naming the file reaches the user interface.
    EXPECT_FALSE(remarks.SetRemark("FV-9", "nová", true));
    EXPECT_EQ(folder.Read("qrplsv_r.tld"), damaged);
    ASSERT_EQ(ui.Messages().size(), 1u);
    EXPECT_EQ(ui.Messages()[0].icon, MessageIcon::Error);
    EXPECT_NE(ui.Messages()[0].text.find("qrplsv_r.tld"), std::string::npos);

    // A builder that never read the existing file does not replace it either.
    TDiscardDokladBuilder unread(FolderOf(folder));
    // The file appears after the builder was made, and this builder never calls LoadList.
    folder.Write("qrplsv_d.tld", full);
    EXPECT_FALSE(unread.SetEntry("FV-9", true, true));
    EXPECT_EQ(folder.Read("qrplsv_d.tld"), full);
}

TEST(ListBuilderTest, MissingFileIsAnEmptyListCreatedAtTheFirstSave)
{
    TestFolder folder;
    TDiscardDokladBuilder list(FolderOf(folder));
    // A missing file loads as an empty list and counts as success.
    EXPECT_TRUE(list.LoadList());
    EXPECT_TRUE(list.Table().IsEmpty());
    EXPECT_TRUE(list.SetEntry("FV-1", true, true));
    // The first save creates the list file and nothing else in the folder.
    EXPECT_EQ(folder.Names(), (std::vector<std::string>{"qrplsv_d.tld"}));
    EXPECT_EQ(folder.Read("qrplsv_d.tld"), WriteListFile({{"FV-1"}}));

    // A folder that does not exist: the save fails and says so.
    TDiscardDokladBuilder nowhere(FolderOf(folder) + "ROK.9/");
    EXPECT_TRUE(nowhere.LoadList());
    EXPECT_FALSE(nowhere.SetEntry("FV-1", true, true));
    EXPECT_FALSE(nowhere.LastError().empty());
}

// Two users add an exclusion at the same moment, each in a process of its own that loaded the list
// before the other saved: both entries survive.
TEST(ListBuilderTest, TwoProcessesAddingAtOnceKeepBothEntries)
{
    TestFolder folder;
    TDiscardEmailBuilder seed(FolderOf(folder));
    ASSERT_TRUE(seed.LoadList());
    ASSERT_TRUE(seed.SetEntry("stary@firma.cz", true, true));

    // Two pipes line the children up. Each child writes one byte to ready after loading and then
    // blocks reading go. The parent waits for both ready bytes and then writes two go bytes at
    // once, so both loads happen before either save.
    int go[2];
    int ready[2];
    ASSERT_EQ(::pipe(go), 0);
    ASSERT_EQ(::pipe(ready), 0);
    std::vector<pid_t> children;
    for (const std::string address : {"prvni@firma.cz", "druhy@firma.cz"}) {
        const pid_t child = ::fork();
        // In the child, the exit status is 0 only when both the load and the save succeeded. _exit
        // ends the child without running the test framework's exit handlers.
        if (child == 0) {
            TDiscardEmailBuilder list(FolderOf(folder));
            const bool loaded = list.LoadList();
            char byte = 1;
            (void)!::write(ready[1], &byte, 1);
            (void)!::read(go[0], &byte, 1);
            ::_exit(loaded && list.SetEntry(address, true, true) ? 0 : 1);
        }
        children.push_back(child);
    }
    char byte = 0;
    for (size_t i = 0; i < children.size(); ++i) {
        ASSERT_EQ(::read(ready[0], &byte, 1), 1);
    }
    const char both[2] = {1, 1};
    ASSERT_EQ(::write(go[1], both, 2), 2);
    for (const pid_t child : children) {
        int status = -1;
        ::waitpid(child, &status, 0);
        // Each child must have exited normally with status 0.
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }
    for (int fd : {go[0], go[1], ready[0], ready[1]}) {
        ::close(fd);
    }

    // Whichever child saved second must have added its address to the file as it stood then, so
    // all three addresses are present. Sorting removes any dependence on which child saved first.
    TDiscardEmailBuilder list(FolderOf(folder));
    ASSERT_TRUE(list.LoadList());
    std::vector<std::string> values = Values(list);
    std::sort(values.begin(), values.end());
    EXPECT_EQ(values, (std::vector<std::string>{"druhy@firma.cz", "prvni@firma.cz", "stary@firma.cz"}));
}

// A save after someone else changed the file applies this builder's own change to what the file
// holds now; two different texts for one document's remark are refused, not overwritten.
TEST(ListBuilderTest, ASaveAppliesItsChangeToTheCurrentFileOrRefusesACollision)
{
    TestFolder folder;
    ScriptedUserInterface ui;
    TRemarkBuilder mine(FolderOf(folder), &ui);
    TRemarkBuilder theirs(FolderOf(folder), &ui);
    ASSERT_TRUE(mine.LoadList());
    ASSERT_TRUE(mine.SetRemark("FV-1", "volal jsem", true));
    ASSERT_TRUE(mine.SetRemark("FV-2", "slíbil platbu", true));

    // Both builders now load the same file. theirs then saves FV-3 before mine saves its removal
    // of FV-1.
    ASSERT_TRUE(mine.LoadList());
    ASSERT_TRUE(theirs.LoadList());
    ASSERT_TRUE(theirs.SetRemark("FV-3", "nový", true));
    ASSERT_TRUE(mine.SetRemark("FV-1", "", true)); // an empty text removes the remark
    // After its own save, mine's table also holds theirs' FV-3. This shows the removal was applied
    // to the current file, not to mine's older copy.
    EXPECT_EQ(Values(mine), (std::vector<std::string>{"FV-2", "FV-3"}));

    ASSERT_TRUE(theirs.LoadList());
    ASSERT_TRUE(theirs.SetRemark("FV-2", "zaplatí v pátek", true));
    // Since their last loads, both builders set different texts for FV-2. mine's save is refused
    // as a collision, and a single message says another user changed the remark.
    EXPECT_FALSE(mine.SetRemark("FV-2", "nezaplatí", true));
    ASSERT_EQ(ui.Messages().size(), 1u);
    EXPECT_NE(ui.Messages()[0].text.find("mezitím změnil jiný uživatel"), std::string::npos);

    // A fresh read shows that theirs' text for FV-2 was kept and that FV-1 is still gone.
    TRemarkBuilder check(FolderOf(folder));
    ASSERT_TRUE(check.LoadList());
    ASSERT_TRUE(check.FindRemark("FV-2"));
    EXPECT_EQ(check.RemarkText(), "zaplatí v pátek");
    EXPECT_EQ(Values(check), (std::vector<std::string>{"FV-2", "FV-3"}));
}

} // namespace
} // namespace solvenda
