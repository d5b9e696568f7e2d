// The single-firm analysis window: one finished analysis (TAnalyzaDokladu) shown as its evaluation
// sentences, the table of the four document groups with their check boxes, the average and the
// highest delay, the star rating, and below them the firm's documents as a list of panels, each
// with its timeline strip. The window has no frame; it fills the panel it is placed in (the firm
// picker's analysis panel, the report window's side panel).
//
// The document list reads the analysis' result table in place: the group check boxes set the
// table's filter and the sort choice its sort field, both written at once into the analysis
// settings the window was given (the current settings of the session).
#pragma once

#include <array>

#include <QPixmap>
#include <QWidget>

class QCheckBox;
class QComboBox;
class QLabel;
class QScrollBar;

namespace solvenda {

class MemTable;
class TAnalyzaDokladu;
class TAnalyzaNastaveni;

// The rating picture of an index (0 worst to 4 best): a row of five stars, index + 1 filled, in the
// index's colour; empty stars light grey. 81 x 19 pixels. Any other index gives index 0's picture.
QPixmap RatingPicture(int index);

// The filter text of the group check boxes, in the order paid after, unpaid after, paid within,
// unpaid within the due date: "(IntFiltr = 0) OR (IntFiltr = 1)"; "IntFiltr = -1" with none.
std::string GroupFilterText(bool uhrPoSpl, bool neuhrPoSpl, bool uhrVeSpl, bool neuhrVeSpl);

// The control grid of document panels: one column of panels over the table's rows, FitRows of them
// in view; the wheel and the arrow keys move one document at a time.
class DocumentPanelList : public QWidget
{
    Q_OBJECT
public:
    static constexpr int kPanelHeight = 126;

    DocumentPanelList(MemTable& table, QWidget* parent = nullptr);

    // The number of panels in view: the list's height / 126, held between 1 and 100.
    int RowCount() const { return m_rowCount; }
    void FitRows();
    // After the table's rows changed (filter, sort): back to the table's current row.
    void Reread();
    // The colour of the current panel once a document was located by a click on its number.
    void MarkCurrent() { m_markCurrent = true; }
    bool CurrentMarked() const { return m_markCurrent; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;

private:
    void PaintPanel(QPainter& painter, int row, const QRect& area);
    void ScrollToCurrent();
    void MoveCurrent(int delta);

    MemTable& m_table;
    QScrollBar* m_scroll;
    int m_rowCount = 1;
    bool m_markCurrent = false;
};

class TfrmDoklady : public QWidget
{
    Q_OBJECT
public:
    // analysis: a finished run (AnalyzeFirm returned 0); settings: the current analysis settings,
    // which the group and sort choices are written into. Both must outlive the window.
    TfrmDoklady(TAnalyzaDokladu& analysis, TAnalyzaNastaveni& settings, QWidget* parent = nullptr);

    // Applies the check boxes as the result table's filter and the sort choice as its sort
    // (descending), then fits the rows.
    void ApplyFilterAndSort();
    // Locates the document of the highest delay in the list (the click on its number).
    void LocateHighestDelayDocument();

    QCheckBox* GroupCheckBox(int group) const { return m_groupBoxes[static_cast<std::size_t>(group)]; }
    QComboBox* cbxTriditDle() const { return m_cbxTriditDle; }
    QWidget* panDoklady() const { return m_panDoklady; }
    QWidget* panHodnoceni() const { return m_panHodnoceni; }
    QLabel* lblPrazdnyFiltr() const { return m_lblPrazdnyFiltr; }
    QLabel* lblInfoText3() const { return m_lblInfoText3; }
    QLabel* imgHodnoceni() const { return m_imgHodnoceni; }
    DocumentPanelList* cgrDoklady() const { return m_cgrDoklady; }

private:
    QWidget* CreateInfoArea();
    QWidget* CreateGroupTable();
    QWidget* CreateRatingPanel();
    QWidget* CreateListArea();
    void OnGroupClicked(int group, bool checked);
    void OnSortChosen(int index);

    TAnalyzaDokladu& m_analysis;
    TAnalyzaNastaveni& m_settings;
    // Indexed by the group code (IntFiltr).
    std::array<QCheckBox*, 4> m_groupBoxes{};
    QComboBox* m_cbxTriditDle = nullptr;
    QWidget* m_panDoklady = nullptr;
    QWidget* m_panHodnoceni = nullptr;
    QLabel* m_lblPrazdnyFiltr = nullptr;
    QLabel* m_lblInfoText3 = nullptr;
    QLabel* m_imgHodnoceni = nullptr;
    DocumentPanelList* m_cgrDoklady = nullptr;
};

} // namespace solvenda
