// The grid kit over MemTable: reading in place, title-click sorting with its rules, the
// incremental search strip, frozen columns and the layout files.
#include "ui/GridView.h"

#include <fstream>

#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QSignalSpy>
#include <QTableView>
#include <QTest>

#include "UiTestSupport.h"
#include "host/TempFolder.h"

namespace solvenda {
namespace {

// One fixture row. owed is in Money units of a ten-thousandth: 123'455'000 is displayed as "12
// 345,50" and 1'000'000 as "100,00".
struct Firm
{
    bool discard;
    const char* name;
    std::int64_t owed; // units
    bool active;
    int days;
};

class GridViewTest : public testing::Test
{
protected:
    GridViewTest()
    {
        // Fields are added in this order, which fixes the model columns: 0 DiscardEmail, 1
        // NazevFirmy, 2 ZbyvaUhr, 3 Aktivni, 4 Dnu.
        table.AddField("DiscardEmail", FieldType::Boolean);
        table.AddString("NazevFirmy", 50);
        table.AddField("ZbyvaUhr", FieldType::Money);
        table.AddField("Aktivni", FieldType::Boolean);
        table.AddField("Dnu", FieldType::Integer);
        SetMoneyDisplay(table);
        // The names mix Czech letters and letter case (Čermák, nová firma, Novák Jan) so the
        // sorting and prefix searches have orders to check.
        const Firm firms[] = {{false, "Beta s.r.o.", 1'000'000, true, 3},
                              {true, "Alfa a.s.", 123'455'000, false, 40},
                              {false, "Novák Jan", 5'000, false, 0},
                              {false, "nová firma", 99'990'000, true, 12},
                              {false, "Čermák", 0, true, 7}};
        for (const Firm& f : firms) {
            table.Append();
            table.FieldByName("DiscardEmail").SetBoolean(f.discard);
            table.FieldByName("NazevFirmy").SetString(f.name);
            table.FieldByName("ZbyvaUhr").SetMoney(Money::FromUnits(f.owed));
            table.FieldByName("Aktivni").SetBoolean(f.active);
            table.FieldByName("Dnu").SetInteger(f.days);
            table.Post();
        }
        table.First();
    }

    std::unique_ptr<GridView> MakeGrid()
    {
        // The first column has an icon, no title and false where the others have true. The tests
        // show it neither sorts, moves nor holds the cursor.
        auto grid =
            std::make_unique<GridView>(table,
                                       std::vector<GridColumn>{{"DiscardEmail", {}, 19, false, "x.png"},
                                                               {"NazevFirmy", "Název firmy", 150, true, {}},
                                                               {"ZbyvaUhr", "Zbývá uhr.", 90, true, {}},
                                                               {"Aktivni", "Aktivní", 60, true, {}},
                                                               {"Dnu", "Dnů", 50, true, {}}},
                                       1);
        // A title click on ZbyvaUhr sorts descending and one on any other field ascending, as
        // checked after both clicks in the sort test.
        grid->SetSortDirectionRule([](const std::string& field) {
            return field == "ZbyvaUhr" ? SortOrder::Descending : SortOrder::Ascending;
        });
        grid->resize(600, 300);
        // The grid must be shown so the header has geometry that the clicks and section sizes can
        // use.
        grid->show();
        return grid;
    }

    // Lists the fields in on-screen order: for each visual position, logicalIndex gives the model
    // column.
    static std::vector<std::string> Order(const GridView& grid)
    {
        std::vector<std::string> fields;
        for (int position = 0; position < grid.Header()->count(); ++position) {
            fields.push_back(grid.Model().Column(grid.Header()->logicalIndex(position)).field);
        }
        return fields;
    }

    // Clicks the middle of the section at its current on-screen position, so the click hits the
    // column wherever it has been moved.
    static void ClickTitle(GridView& grid, int modelColumn)
    {
        QHeaderView* header = grid.Header();
        const QPoint at(header->sectionViewportPosition(modelColumn) + header->sectionSize(modelColumn) / 2,
                        header->height() / 2);
        QTest::mouseClick(header->viewport(), Qt::LeftButton, {}, at);
    }

    std::string Current(const char* field) { return table.FieldByName(field).AsString(); }

    MemTable table;
};

TEST_F(GridViewTest, TheModelReadsTheTableInPlaceAndFollowsIt)
{
    auto grid = MakeGrid();
    MemTableModel& model = grid->Model();
    EXPECT_EQ(model.rowCount(), 5);
    // Row 1 holds 123'455'000 units, shown as "12 345,50"; row 0 holds 1'000'000, shown as
    // "100,00".
    EXPECT_EQ(model.data(model.index(1, 2)).toString(), QStringLiteral("12 345,50"));
    EXPECT_EQ(model.data(model.index(0, 2)).toString(), QStringLiteral("100,00"));
    EXPECT_FALSE(model.data(model.index(1, 0)).isValid()) << "an icon column shows no text";
    EXPECT_EQ(model.headerData(0, Qt::Horizontal).toString(), QString());
    EXPECT_EQ(model.headerData(2, Qt::Horizontal).toString(), QStringLiteral("Zbývá uhr."));

    // The row is appended through the table and not the model, yet rowCount follows it, and so
    // does the edit of row 0.
    table.Append();
    table.FieldByName("NazevFirmy").SetString("Nová");
    table.Post();
    EXPECT_EQ(model.rowCount(), 6);
    table.MoveTo(0);
    table.Edit();
    table.FieldByName("NazevFirmy").SetString("Gama");
    table.Post();
    EXPECT_EQ(model.data(model.index(0, 1)).toString(), QStringLiteral("Gama"));
    // The cursor syncs both ways: moving the table moves the view's current row, and setting the
    // view's current index moves the table.
    table.MoveTo(3);
    EXPECT_EQ(grid->View()->currentIndex().row(), 3);
    grid->View()->setCurrentIndex(model.index(2, 1));
    EXPECT_EQ(table.CurrentRow(), 2);
}

TEST_F(GridViewTest, ATitleClickMovesTheColumnAndSortsKeepingRowAndFilter)
{
    // A false return is expected from SetFilter. The filter drops only Beta, which is active with
    // 3 days, and leaves 4 rows.
    ASSERT_FALSE(table.SetFilter("Aktivni = False OR Dnu > 5"));
    table.SetFiltered(true);
    auto grid = MakeGrid();
    QSignalSpy sorted(grid.get(), &GridView::sortFieldChanged);
    // Alfa is made current before the click, so the test can check that sorting keeps the current
    // row.
    table.Locate("NazevFirmy", "Alfa a.s.");

    // The ZbyvaUhr title is model column 2. The click moves it right after the icon column and
    // sorts descending: Alfa (123'455'000) comes first, then nová firma (99'990'000). The
    // sortFieldChanged signal fires once with the field name.
    ClickTitle(*grid, 2);
    EXPECT_EQ(Order(*grid),
              (std::vector<std::string>{"DiscardEmail", "ZbyvaUhr", "NazevFirmy", "Aktivni", "Dnu"}));
    EXPECT_EQ(table.SortField(), "ZbyvaUhr");
    EXPECT_EQ(table.GetSortOrder(), SortOrder::Descending);
    EXPECT_EQ(table.RecordCount(), 4);
    EXPECT_EQ(table.StringAt(0, 1), "Alfa a.s.");
    EXPECT_EQ(table.StringAt(1, 1), "nová firma");
    EXPECT_EQ(Current("NazevFirmy"), "Alfa a.s.");
    EXPECT_EQ(grid->Header()->sortIndicatorSection(), 2);
    ASSERT_EQ(sorted.count(), 1);
    EXPECT_EQ(sorted[0][0].toString(), QStringLiteral("ZbyvaUhr"));

    // The second click sorts by name ascending, so Alfa stays first and Čermák comes next among
    // the filtered rows.
    ClickTitle(*grid, 1);
    EXPECT_EQ(table.GetSortOrder(), SortOrder::Ascending);
    EXPECT_EQ(Order(*grid)[1], "NazevFirmy");
    EXPECT_EQ(table.StringAt(0, 1), "Alfa a.s.");
    EXPECT_EQ(table.StringAt(1, 1), "Čermák");
    EXPECT_EQ(grid->SortField(), "NazevFirmy");

    // The icon column neither sorts nor moves.
    ClickTitle(*grid, 0);
    EXPECT_EQ(table.SortField(), "NazevFirmy");
    EXPECT_EQ(Order(*grid)[0], "DiscardEmail");
}

TEST_F(GridViewTest, TypingOpensTheSearchStripAndLocatesAPrefix)
{
    auto grid = MakeGrid();
    // SortByField returns 0 for a known field and -1 for an unknown one, which the frozen-column
    // test shows.
    table.SetSortOrder(SortOrder::Ascending);
    ASSERT_EQ(SortByField(*grid, table, "NazevFirmy"), 0);
    grid->View()->setFocus();
    // Typing into the view opens the search strip. Among the rows in ascending name order, the
    // first one matching the prefix "no" in any letter case is nová firma.
    QTest::keyClicks(grid->View(), "no");
    EXPECT_TRUE(grid->SearchStrip()->isVisible());
    EXPECT_EQ(grid->SearchEdit()->text(), QStringLiteral("no"));
    // The search field's width is that of the first on-screen column, but never less than 40.
    EXPECT_EQ(grid->SearchEdit()->width(),
              grid->Header()->sectionSize(grid->Header()->logicalIndex(0)) < 40
                  ? 40
                  : grid->Header()->sectionSize(grid->Header()->logicalIndex(0)));
    EXPECT_EQ(Current("NazevFirmy"), "nová firma");
    grid->SearchEdit()->insert(QStringLiteral("vák"));
    EXPECT_EQ(Current("NazevFirmy"), "Novák Jan");
    QTest::keyClicks(grid->SearchEdit(), "x");
    EXPECT_EQ(Current("NazevFirmy"), "Novák Jan") << "no match leaves the row";
    // Return closes the strip and clears its text, and leaves the view on the table's current row.
    QTest::keyClick(grid->SearchEdit(), Qt::Key_Return);
    EXPECT_FALSE(grid->SearchStrip()->isVisible());
    EXPECT_TRUE(grid->SearchEdit()->text().isEmpty());
    EXPECT_EQ(grid->View()->currentIndex().row(), table.CurrentRow());

    // On a boolean column the typed text picks a row by its value: after "ANO" the current row
    // holds true, and after "ne" it holds false.
    SortByField(*grid, table, "Aktivni");
    table.Last();
    QTest::keyClicks(grid->View(), "ANO");
    EXPECT_TRUE(table.FieldByName("Aktivni").AsBoolean());
    // Tab closes the strip as well, so the next typing opens it anew.
    QTest::keyClick(grid->SearchEdit(), Qt::Key_Tab);
    EXPECT_FALSE(grid->SearchStrip()->isVisible());
    QTest::keyClicks(grid->View(), "ne");
    EXPECT_FALSE(table.FieldByName("Aktivni").AsBoolean());
}

TEST_F(GridViewTest, FrozenColumnsStayInFrontAndNeverHoldTheCursor)
{
    auto grid = MakeGrid();
    // Asking for the icon column puts the cursor on visual column 1, because the frozen column
    // never holds the cursor.
    grid->View()->setCurrentIndex(grid->Model().index(2, 0));
    EXPECT_EQ(grid->View()->currentIndex().row(), 2);
    EXPECT_EQ(grid->Header()->visualIndex(grid->View()->currentIndex().column()), 1);
    // Moving the icon section away, or moving another section in front of it, leaves the icon
    // column first.
    grid->Header()->moveSection(0, 3);
    EXPECT_EQ(Order(*grid)[0], "DiscardEmail");
    grid->Header()->moveSection(3, 0);
    EXPECT_EQ(Order(*grid)[0], "DiscardEmail");
    // Field lookup ignores letter case. An unknown field gives -1, and sorting by it leaves the
    // table without a sort field.
    EXPECT_EQ(ColumnIndexOfField(*grid, "aktivni"), 3);
    EXPECT_EQ(ColumnIndexOfField(*grid, "Chybi"), -1);
    EXPECT_EQ(SortByField(*grid, table, "Chybi"), -1);
    EXPECT_TRUE(table.SortField().empty());
}

TEST_F(GridViewTest, ALayoutComesBackAndABadFileChangesNothing)
{
    TempFolder folder;
    const std::filesystem::path file = folder.Path() / "GRFDemo001.dat";
    {
        auto grid = MakeGrid();
        // Loading from a missing file returns 0 and keeps the designed layout.
        EXPECT_EQ(LoadGridLayout(*grid, file), 0) << "no file: the designed layout";
        grid->Header()->resizeSection(4, 77);
        grid->Header()->setSectionHidden(4, true);
        grid->Header()->resizeSection(2, 150);
        // Moves NazevFirmy from visual position 1 to the last position, giving the order saved
        // below.
        grid->MoveColumnTo(1, 4);
        // The grid is destroyed at the end of this block, so the next grid gets the layout from
        // the file alone.
        SaveGridLayout(*grid, file);
    }
    const std::vector<std::string> saved = {"DiscardEmail", "ZbyvaUhr", "Aktivni", "Dnu", "NazevFirmy"};
    {
        auto grid = MakeGrid();
        EXPECT_EQ(LoadGridLayout(*grid, file), 0);
        EXPECT_EQ(Order(*grid), saved);
        EXPECT_TRUE(grid->Header()->isSectionHidden(4));
        EXPECT_EQ(grid->Header()->sectionSize(2), 150);
        grid->Header()->setSectionHidden(4, false);
        EXPECT_EQ(grid->Header()->sectionSize(4), 77) << "a hidden column keeps its width";
    }

    // A layout written by a grid that had the icon column elsewhere, and a field no longer shown.
    MemTable layout;
    // A layout file is itself a MemTable with these four fields, so one can be written by hand
    // here.
    layout.AddField("Index", FieldType::Integer);
    layout.AddString("FieldName", 255);
    layout.AddField("Visible", FieldType::Boolean);
    layout.AddField("Width", FieldType::Integer);
    for (const auto& [index, name] :
         std::vector<std::pair<int, std::string>>{{0, "Dnu"}, {1, "Zmizelo"}, {2, "DiscardEmail"}}) {
        layout.Append();
        layout.FieldByName("Index").SetInteger(index);
        layout.FieldByName("FieldName").SetString(name);
        layout.FieldByName("Visible").SetBoolean(true);
        layout.FieldByName("Width").SetInteger(-5);
        layout.Post();
    }
    // A false return is expected from SaveToFile.
    ASSERT_FALSE(layout.SaveToFile(file));
    {
        auto grid = MakeGrid();
        EXPECT_EQ(LoadGridLayout(*grid, file), 0);
        EXPECT_EQ(Order(*grid),
                  (std::vector<std::string>{"DiscardEmail", "Dnu", "NazevFirmy", "ZbyvaUhr", "Aktivni"}));
        EXPECT_EQ(grid->Header()->sectionSize(4), 50);
    }

    const std::vector<std::string> designed = {"DiscardEmail", "NazevFirmy", "ZbyvaUhr", "Aktivni", "Dnu"};
    // Three damaged contents: a four-character text, an empty file and arbitrary bytes. Each must
    // make loading return -1 and leave the designed order.
    for (const std::string& damaged :
         {std::string("SVMT"), std::string(), std::string("\x01\x02garbage", 9)}) {
        std::ofstream(file, std::ios::binary | std::ios::trunc) << damaged;
        auto grid = MakeGrid();
        EXPECT_EQ(LoadGridLayout(*grid, file), -1);
        EXPECT_EQ(Order(*grid), designed);
    }
    // A readable table that lacks the layout fields. Only the unchanged order is checked here, not
    // the return value.
    MemTable empty;
    empty.AddField("Index", FieldType::Integer);
    ASSERT_FALSE(empty.SaveToFile(file));
    auto grid = MakeGrid();
    LoadGridLayout(*grid, file);
    EXPECT_EQ(Order(*grid), designed);
}

} // namespace
} // namespace solvenda
