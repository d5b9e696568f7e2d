// The settings dialog in its three modes: what each mode shows, the UpdateControls rules, the OK
// validation and its messages, what OK writes back, and the recipient-address dialog.
#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTest>

#include "UiTestSupport.h"
#include "settings/AnalyzaNastaveni.h"
#include "ui/LinkButton.h"
#include "ui/TfrmCustomEmailSetting.h"
#include "ui/TfrmNastaveniAnalyzy.h"

namespace solvenda {
namespace {

// Fixture for the three dialog modes: each test gets its own UiSession, built from the running
// test's name, and a ModalDriver that tests use to act on dialogs while they are open.
class SettingsDialogTest : public testing::Test
{
protected:
    SettingsDialogTest()
        : session(testing::UnitTest::GetInstance()->current_test_info()->name())
    {}

    // Opens the dialog on `settings`, lets `act` work on it and returns EditSettings' result.
    int Edit(TAnalyzaNastaveni& settings,
             bool debtorsMode,
             bool hideAddressKeys,
             const std::function<void(TfrmNastaveniAnalyzy&)>& act)
    {
        // The expectation is registered before EditSettings is called, because `act` has to run
        // while the dialog is open inside that call. The widget passed in is cast straight to the
        // settings dialog.
        driver.Expect(QStringLiteral("TfrmNastaveniAnalyzy"),
                      [&](QWidget* widget) { act(*static_cast<TfrmNastaveniAnalyzy*>(widget)); });
        // The tests below show this result is 0 after a successful OK, and -1 after Zpet, Escape,
        // or a failed OK followed by Zpet.
        return EditSettings(settings, debtorsMode, hideAddressKeys, session.context, session.ui, nullptr);
    }

    UiSession session;
    ModalDriver driver;
};

TEST_F(SettingsDialogTest, EachModeShowsItsControls)
{
    // `debtors` and `hideKeys` are the mode inputs; `email` and `keys` are the expected visibility
    // of the e-mail group and of the address-key row.
    struct Case
    {
        bool debtors;
        bool hideKeys;
        bool email;
        bool keys;
    };
    // The table says the e-mail group shows only in debtors mode. The address keys are hidden only
    // outside debtors mode with hideKeys set, so hideKeys has no effect in debtors mode.
    const Case cases[] = {{true, false, true, true},
                          {true, true, true, true},
                          {false, false, false, true},
                          {false, true, false, false}};
    for (const Case& c : cases) {
        // Prints the two booleans back to back, for example "10" for debtors mode without hidden
        // keys.
        SCOPED_TRACE(testing::Message() << c.debtors << c.hideKeys);
        TAnalyzaNastaveni settings;
        // Set in every case, yet the box is expected checked only in debtors mode; elsewhere it is
        // hidden and shown unchecked.
        settings.SetVcetneDoSplatnosti(true);
        Edit(settings, c.debtors, c.hideKeys, [&](TfrmNastaveniAnalyzy& dialog) {
            EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Nastavení"));
            ExpectAccessible(dialog);
            EXPECT_EQ(dialog.grpEmail()->isVisible(), c.email);
            EXPECT_EQ(dialog.chckVcetneDoSplatnosti()->isVisible(), c.debtors);
            EXPECT_EQ(dialog.chckVcetneDoSplatnosti()->isChecked(), c.debtors);
            EXPECT_EQ(dialog.AdrKlice().check->isVisible(), c.keys);
            EXPECT_EQ(dialog.AdrKlice().pick->isVisible(), c.keys);
            // Closing with Zpet makes Edit return, so the loop can go on to the next case.
            dialog.btnZpet()->click();
        });
    }
}

TEST_F(SettingsDialogTest, UpdateControlsFollowsTheGoverningBoxes)
{
    TAnalyzaNastaveni settings;
    settings.SetNacitatDokladyDo(true); // without the lower bound: shown unchecked and disabled
    settings.SetEmailTyp(7);            // no button for it
    Edit(settings, true, false, [](TfrmNastaveniAnalyzy& d) {
        EXPECT_FALSE(d.chckNacitatDokladyDo()->isChecked());
        EXPECT_FALSE(d.chckNacitatDokladyDo()->isEnabled());
        EXPECT_FALSE(d.edtNacitatDokladyOdDatum()->isEnabled());
        EXPECT_FALSE(d.edtNacitatDokladyDoDatum()->isVisible());
        // Checking the lower bound enables its date and the upper-bound box. The upper date only
        // appears once that box is checked in turn.
        d.chckNacitatDokladyOd()->click();
        EXPECT_TRUE(d.edtNacitatDokladyOdDatum()->isEnabled());
        EXPECT_TRUE(d.chckNacitatDokladyDo()->isEnabled());
        d.chckNacitatDokladyDo()->click();
        EXPECT_TRUE(d.edtNacitatDokladyDoDatum()->isVisible());
        EXPECT_TRUE(d.edtNacitatDokladyDoDatum()->isEnabled());

        // All four code-filter rows follow one rule: edit, pick and negation are enabled only
        // while the row's own check is ticked. AdrKlice is included because it is visible in
        // debtors mode.
        for (const CodeFilterRow* row : {&d.Cinnosti(), &d.Strediska(), &d.Zakazky(), &d.AdrKlice()}) {
            SCOPED_TRACE(row->check->text().toStdString());
            EXPECT_FALSE(row->edit->isEnabled());
            EXPECT_FALSE(row->pick->isEnabled());
            EXPECT_FALSE(row->negation->isEnabled());
            row->check->click();
            EXPECT_TRUE(row->edit->isEnabled() && row->pick->isEnabled() && row->negation->isEnabled());
        }

        EXPECT_FALSE(d.edtPocetDniPoSplatHodnota()->isEnabled());
        d.chckPocetDniPoSplat()->click();
        EXPECT_TRUE(d.edtPocetDniPoSplatHodnota()->isEnabled());
        // Clicking the including-due-date box hides the whole days-after-due group: check, value
        // and info label.
        d.chckVcetneDoSplatnosti()->click();
        EXPECT_FALSE(d.chckPocetDniPoSplat()->isVisible());
        EXPECT_FALSE(d.edtPocetDniPoSplatHodnota()->isVisible());
        EXPECT_FALSE(d.lblPocetDniPoSplatInfo()->isVisible());

        EXPECT_FALSE(d.edtIgnorovatNedoplatkyCastka()->isEnabled());
        d.chckIgnorovatNedoplatky()->click();
        EXPECT_TRUE(d.edtIgnorovatNedoplatkyCastka()->isEnabled());

        // EmailTyp 7 leaves every radio button unchecked. The custom-address label is enabled only
        // while rbEmailVlastni is checked, and picking another button disables it again.
        EXPECT_FALSE(d.rbEmailFiremni()->isChecked() || d.rbEmailJednatel()->isChecked() ||
                     d.rbEmailVlastni()->isChecked());
        EXPECT_FALSE(d.lblEmailVlastni()->isEnabled());
        d.rbEmailVlastni()->click();
        EXPECT_TRUE(d.lblEmailVlastni()->isEnabled());
        d.rbEmailJednatel()->click();
        EXPECT_FALSE(d.lblEmailVlastni()->isEnabled());
        d.btnZpet()->click();
    });
}

TEST_F(SettingsDialogTest, OkValidatesTheDatesInOrder)
{
    // `from` and `to` are the states of the two bound boxes, and the texts are what gets typed
    // into their date edits.
    struct Case
    {
        bool from;
        const char* fromText;
        bool to;
        const char* toText;
        const char* message; // nullptr: the dialog closes
    };
    // The cases trace the check order. An empty or impossible OD date (31.2.) is reported before
    // anything about DO. A bad DO comes next, then DO earlier than OD. Equal dates pass, and the
    // text of an unchecked bound is never parsed.
    const Case cases[] = {
        {true, "", false, "", "Datum vystavení OD nebyl zadán nebo má chybný formát."},
        {true, "31.2.2025", true, "", "Datum vystavení OD nebyl zadán nebo má chybný formát."},
        {true, "1.3.2025", true, "x", "Datum vystavení DO nebyl zadán nebo má chybný formát."},
        {true, "2.3.2025", true, "1.3.2025", "Datum vystavení DO je menší než datum OD."},
        {true, "1.3.2025", true, "1.3.2025", nullptr},
        {true, "1.3.2025", false, "x", nullptr},
        {false, "nesmysl", false, "", nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.fromText << " / " << c.toText);
        TAnalyzaNastaveni settings;
        // A separate driver collects the message boxes. A message is only expected where the case
        // names one, so in the other cases the list must stay empty.
        ModalDriver boxes;
        if (c.message != nullptr) {
            boxes.ExpectMessage();
        }
        bool stayedOpen = false;
        const int result = Edit(settings, false, false, [&](TfrmNastaveniAnalyzy& d) {
            d.chckNacitatDokladyOd()->setChecked(c.from);
            d.edtNacitatDokladyOdDatum()->setText(QString::fromUtf8(c.fromText));
            d.chckNacitatDokladyDo()->setChecked(c.to);
            d.edtNacitatDokladyDoDatum()->setText(QString::fromUtf8(c.toText));
            d.btnOK()->click();
            if (c.message != nullptr) {
                // Waits until the warning has been recorded, then requires the dialog still to be
                // visible, meaning a failed OK does not close it. Zpet then ends the dialog.
                stayedOpen = WaitFor([&] { return !boxes.Messages().empty(); }) && d.isVisible();
                d.btnZpet()->click();
            }
        });
        if (c.message == nullptr) {
            EXPECT_EQ(result, 0);
            EXPECT_TRUE(boxes.Messages().empty());
        } else {
            EXPECT_EQ(result, -1);
            EXPECT_TRUE(stayedOpen);
            ASSERT_EQ(boxes.Messages().size(), 1u);
            EXPECT_EQ(boxes.Messages()[0], c.message);
            EXPECT_EQ(boxes.Icons()[0], QMessageBox::Warning);
            // Although the OD box was checked in the dialog, nothing reaches the settings when OK
            // fails and the dialog is left with Zpet.
            EXPECT_FALSE(settings.NacitatDokladyOd());
        }
    }
}

TEST_F(SettingsDialogTest, OkWritesEveryControlBack)
{
    TAnalyzaNastaveni settings;
    // Loaded as 5, this shows rbHledatDleICO checked, yet OK writes back 1. The stored value is
    // the checked button's code, not the loaded number.
    settings.SetAdresyHledatDle(5);
    settings.SetVcetneDoSplatnosti(true);
    settings.SetZakazkyText("Z1;");
    // 1'234'567'800 units display as "123 456,78", so one currency unit is 10'000 units. Likewise
    // "12,5" is saved below as 125'000.
    settings.SetIgnorovatNedoplatkyCastka(Money::FromUnits(1'234'567'800));
    settings.SetEmailTyp(1);
    const int result = Edit(settings, false, true, [](TfrmNastaveniAnalyzy& d) {
        EXPECT_TRUE(d.rbHledatDleICO()->isChecked());
        EXPECT_EQ(d.edtIgnorovatNedoplatkyCastka()->text(), QStringLiteral("123 456,78"));
        EXPECT_EQ(d.Zakazky().edit->text(), QStringLiteral("Z1;"));
        d.chckNacitatDokladyOd()->click();
        d.edtNacitatDokladyOdDatum()->setText(QStringLiteral("1.1.2024"));
        // Ticking the row and then its negation sets both flags. The preloaded text "Z1;" is
        // written back unchanged.
        d.Zakazky().check->click();
        d.Zakazky().negation->click();
        d.chckIgnorovatNedoplatky()->click();
        d.edtIgnorovatNedoplatkyCastka()->setText(QStringLiteral("12,5"));
        d.btnOK()->click();
    });
    EXPECT_EQ(result, 0);
    EXPECT_EQ(settings.AdresyHledatDle(), 1);
    EXPECT_TRUE(settings.NacitatDokladyOd());
    EXPECT_EQ(settings.NacitatDokladyOdDatum(), EncodeDate(2024, 1, 1));
    EXPECT_TRUE(settings.Zakazky());
    EXPECT_TRUE(settings.ZakazkyNegace());
    EXPECT_EQ(settings.ZakazkyText(), "Z1;");
    EXPECT_TRUE(settings.IgnorovatNedoplatky());
    EXPECT_EQ(settings.IgnorovatNedoplatkyCastka().Units(), 125'000);
    // Outside debtors mode the debtors-only option is switched off; the e-mail choice stays.
    EXPECT_FALSE(settings.VcetneDoSplatnosti());
    EXPECT_EQ(settings.EmailTyp(), 1);
}

TEST_F(SettingsDialogTest, ZpetKeepsTheSettingsButAConfirmedRecipientDialog)
{
    TAnalyzaNastaveni settings;
    settings.SetEmailTyp(2);
    settings.SetVlastniEmailKontOsobyFunkceText("jednatel");
    // Captures `this` so the recipient dialog's expectation can be added to the fixture's driver
    // from inside the running settings dialog.
    const int result = Edit(settings, true, false, [this](TfrmNastaveniAnalyzy& d) {
        d.chckPocetDniPoSplat()->click();
        // Must be registered before lblEmailVlastni is clicked, since that click opens the
        // recipient dialog with the current settings; its function text arrives as "jednatel".
        driver.Expect(QStringLiteral("TfrmCustomEmailSetting"), [](QWidget* widget) {
            auto* custom = static_cast<TfrmCustomEmailSetting*>(widget);
            EXPECT_EQ(custom->windowTitle(), QStringLiteral("Zdroj e-mailových adres"));
            EXPECT_EQ(custom->edtKontOsobyFunkceText()->text(), QStringLiteral("jednatel"));
            custom->chckFiremni()->click();
            custom->chckKontOsoby()->click();
            custom->chckKontOsobyFunkce()->click();
            custom->edtKontOsobyFunkceText()->setText(QStringLiteral("účetní"));
            // Return confirms the recipient dialog. Its values land in the settings at once and
            // survive the main dialog being cancelled.
            QTest::keyClick(custom, Qt::Key_Return);
        });
        d.lblEmailVlastni()->click();
        // Escape acts like Zpet and yields -1, so the days-after-due change is discarded while the
        // recipient choices above are kept.
        QTest::keyClick(&d, Qt::Key_Escape);
    });
    EXPECT_EQ(result, -1);
    EXPECT_FALSE(settings.PocetDniPoSplat());
    EXPECT_TRUE(settings.VlastniEmailFiremni());
    EXPECT_TRUE(settings.VlastniEmailKontOsoby());
    EXPECT_TRUE(settings.VlastniEmailKontOsobyFunkce());
    EXPECT_EQ(settings.VlastniEmailKontOsobyFunkceText(), "účetní");
}

TEST(CustomEmailSetting, FiltersAreEnabledOnlyWithTheirSource)
{
    // Used without a driver: the dialog is loaded and shown directly, so its enabled states can be
    // read right away.
    TfrmCustomEmailSetting d;
    ExpectAccessible(d);
    TAnalyzaNastaveni settings;
    // The function filter and its negation start on, but stay disabled while the contact-person
    // source is off.
    settings.SetVlastniEmailKontOsobyFunkce(true);
    settings.SetVlastniEmailKontOsobyFunkceNegace(true);
    d.LoadFrom(settings);
    d.show();
    EXPECT_FALSE(d.chckFiremniPosilatPostu()->isEnabled());
    EXPECT_FALSE(d.chckKontOsobyJednatel()->isEnabled());
    EXPECT_FALSE(d.chckKontOsobyFunkce()->isEnabled());
    EXPECT_FALSE(d.edtKontOsobyFunkceText()->isEnabled());
    d.chckFiremni()->click();
    EXPECT_TRUE(d.chckFiremniPosilatPostu()->isEnabled());
    d.chckKontOsoby()->click();
    EXPECT_TRUE(d.chckKontOsobyJednatel()->isEnabled());
    EXPECT_TRUE(d.chckKontOsobyPosilatPostu()->isEnabled());
    EXPECT_TRUE(d.edtKontOsobyFunkceText()->isEnabled());
    EXPECT_TRUE(d.chckKontOsobyFunkceNegace()->isEnabled());
    // The function filter was loaded checked, so this click turns it off, which disables its text
    // field.
    d.chckKontOsobyFunkce()->click();
    EXPECT_FALSE(d.edtKontOsobyFunkceText()->isEnabled());
    d.chckKontOsoby()->click();
    // With the contact-person source switched off again, checking the function filter does not
    // enable its negation.
    d.chckKontOsobyFunkce()->setChecked(true);
    EXPECT_FALSE(d.chckKontOsobyFunkceNegace()->isEnabled());

    // Disabled controls keep their state and are written back as they stand.
    TAnalyzaNastaveni saved;
    // The saved flags mirror the boxes as left: function and negation stay true although the
    // contact-person source is off.
    d.SaveTo(saved);
    EXPECT_TRUE(saved.VlastniEmailFiremni());
    EXPECT_FALSE(saved.VlastniEmailKontOsoby());
    EXPECT_TRUE(saved.VlastniEmailKontOsobyFunkce());
    EXPECT_TRUE(saved.VlastniEmailKontOsobyFunkceNegace());
}

TEST(AmountText, FormatsAndParsesTheLimit)
{
    // The format uses two decimals, a decimal comma and space-separated thousands. 1234567.891
    // rounds to ",89", and a negative value keeps its sign.
    EXPECT_EQ(FormatAmountText(0), QStringLiteral("0,00"));
    EXPECT_EQ(FormatAmountText(1234567.891), QStringLiteral("1 234 567,89"));
    EXPECT_EQ(FormatAmountText(-0.5), QStringLiteral("-0,50"));
    EXPECT_EQ(ParseAmountText(QStringLiteral("1 234,5")), 1234.5);
    // An empty text parses as zero rather than as no value, while text with two commas is
    // rejected.
    EXPECT_EQ(ParseAmountText(QString()), 0.0);
    EXPECT_FALSE(ParseAmountText(QStringLiteral("1,2,3")).has_value());
}

} // namespace
} // namespace solvenda
