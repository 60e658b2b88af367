// The order-entry options page, the two defaults the order dialogs derive from it, and the
// favourite instruments and customers.
#include "BuySellOptions.h"
#include "OptPagesFixture.h"

#include "Controls.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>

namespace {

using optpages::ProfileTest;

TEST(OrderDefaultsTest, PayConditionLetterAndSettlementCode)
{
    // The letter in brackets counts for known choices written exactly so: "USD (S)" gives S, but
    // "usd (s)" gives a blank. No choice is one blank here, not an empty text.
    struct PayCase {
        const char* common;
        const char* letter;
    };
    for (const PayCase& c : {PayCase{"None", " "}, PayCase{"USD (S)", "S"}, PayCase{"RUR (B)", "B"},
                             PayCase{"ANY (J)", "J"}, PayCase{"usd (s)", " "}, PayCase{"", " "}})
        EXPECT_EQ(DefaultPayConditionLetter(QString::fromLatin1(c.common)), QString::fromLatin1(c.letter)) << c.common;

    struct CodeCase {
        const char* common;
        // Matters for "Free" alone, where it is held between 0 and 10: 14 gives "10" and -2 gives
        // "0". The other choices ignore the days, and no choice gives an empty code.
        int days;
        const char* code;
    };
    for (const CodeCase& c : {CodeCase{"None", 3, ""}, CodeCase{"DCC (D)", 3, "D"}, CodeCase{"PVD (P)", 3, "P"},
                              CodeCase{"Free", 14, "10"}, CodeCase{"Free", 10, "10"}, CodeCase{"Free", 3, "3"},
                              CodeCase{"Free", 0, "0"}, CodeCase{"Free", -2, "0"}, CodeCase{"Other", 3, ""}})
        EXPECT_EQ(DefaultSettlementCode(QString::fromLatin1(c.common), c.days), QString::fromLatin1(c.code))
            << c.common << " " << c.days;
}

TEST(BuySellSettingsTest, ReadsStoredValuesDefaultsAndBadValues)
{
    struct Case {
        const char* text;
        int enter;
        int all;
        bool percentOn;
        // Stays at 10 while the percent is off, so there is a value to offer once it is turned on;
        // a stored 150 or -3 does not come through.
        int percent;
        int gate;
    };
    const Case cases[] = {
        // A fresh profile: Enter sends (0), as the order pages read it.
        {"", 0, 0, false, 10, 0},
        {"[UseEnterForSend]\nValue=0\n[UseBuySellForNonKIV]\nValue=1\n[UsePercentForSend]\nValue=25\n"
         "[Options]\nShowGateOrders=1\n",
         0, 1, true, 25, 1},
        {"[UsePercentForSend]\nValue=0\n[UseEnterForSend]\nValue=1\n", 1, 0, false, 10, 0},
        {"[UsePercentForSend]\nValue=99\n", 0, 0, true, 99, 0},
        // A percent the page cannot show or apply reads as off.
        {"[UsePercentForSend]\nValue=150\n", 0, 0, false, 10, 0},
        {"[UsePercentForSend]\nValue=-3\n", 0, 0, false, 10, 0},
        // Present values without digits read as 0 (the Windows rule), not as the defaults.
        {"[UsePercentForSend]\nValue=abc\n[UseEnterForSend]\nValue=x\n", 0, 0, false, 10, 0},
    };
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("p.ini"));
    for (const Case& c : cases) {
        // The same file serves all cases; Truncate keeps the values of one case out of the next.
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(c.text);
        // Closed before reading, because the text may still sit in the buffer until then.
        f.close();
        const BuySellSettings s =
            BuySellSettings::Read(ProfileFile(path.toStdString()), QStringLiteral("RUR (B)"), QStringLiteral("Free"));
        EXPECT_EQ(s.useEnterForSend, c.enter) << c.text;
        EXPECT_EQ(s.useBuySellForNonKIV, c.all) << c.text;
        EXPECT_EQ(s.percentOn, c.percentOn) << c.text;
        EXPECT_EQ(s.percent, c.percent) << c.text;
        EXPECT_EQ(s.showGateOrders, c.gate) << c.text;
        // The two defaults are given by the caller and come back unchanged, whatever the file
        // holds.
        EXPECT_EQ(s.defaultCurrency, QStringLiteral("RUR (B)"));
        EXPECT_EQ(s.defaultRegDays, QStringLiteral("Free"));
    }
}

using BuySellPageTest = ProfileTest;

// The box says "Use Enter key to send orders": ticked, the order pages send on Enter, which they do
// for a stored 0 and for no value at all; so a fresh profile shows it ticked and applying keeps 0.
TEST_F(BuySellPageTest, FreshProfileShowsEnterTickedAndFirstApplyKeepsEnterSending)
{
    CBuySellPropPage page;
    EXPECT_TRUE(GetDlgItemAs<QCheckBox>(&page, CBuySellPropPage::kEnterId)->isChecked());
    EXPECT_FALSE(GetDlgItemAs<QCheckBox>(&page, CBuySellPropPage::kPercentOnId)->isChecked());
    // The settings carry 10 for a percent that is off, but the page shows an empty field until the
    // box is ticked.
    EXPECT_EQ(GetDlgItemAs<QLineEdit>(&page, CBuySellPropPage::kPercentId)->text(), QString());
    EXPECT_EQ(GetDlgItemAs<QComboBox>(&page, CBuySellPropPage::kCurrencyId)->currentText(), QStringLiteral("None"));
    EXPECT_EQ(GetDlgItemAs<QComboBox>(&page, CBuySellPropPage::kRegDaysId)->currentText(), QStringLiteral("None"));
    const auto* spin = GetDlgItemAs<QSpinBox>(&page, CBuySellPropPage::kPercentSpinId);
    EXPECT_EQ(spin->minimum(), 1);
    EXPECT_EQ(spin->maximum(), 99);
    // Two characters are enough for the spin box's upper end of 99.
    EXPECT_EQ(GetDlgItemAs<QLineEdit>(&page, CBuySellPropPage::kPercentId)->maxLength(), 2);

    ASSERT_TRUE(page.OnApply());
    // Comparing the whole text fixes the order of writing too. A fresh profile gets all six
    // values, also those left at their defaults.
    EXPECT_EQ(FileText(), "[UseEnterForSend]\nValue=0\n\n[UseBuySellForNonKIV]\nValue=0\n\n[UsePercentForSend]\nValue=0\n\n"
                          "[Options]\nShowGateOrders=0\n\n[DefaultCurrency]\nCommon=None\n\n[DefaultRegDays]\nCommon=None\n");
    // The instrument setting did not change: only the two general notices.
    EXPECT_EQ(notices_->notices, (std::vector<unsigned>{5296, 5297}));
    EXPECT_FALSE(page.IsModified());
}

TEST_F(BuySellPageTest, ApplyWritesEveryEditedValue)
{
    WriteProfile("[UseBuySellForNonKIV]\nValue=0\n[UsePercentForSend]\nValue=5\n");
    CBuySellPropPage page;
    EXPECT_EQ(GetDlgItemAs<QLineEdit>(&page, CBuySellPropPage::kPercentId)->text(), QStringLiteral("5"));
    // A fresh page has this box ticked, so the click unticks it and 1 is stored. It starts from
    // the opposite state to the two boxes below, which the click ticks.
    GetDlgItemAs<QCheckBox>(&page, CBuySellPropPage::kEnterId)->click();
    GetDlgItemAs<QCheckBox>(&page, CBuySellPropPage::kAllInstrumentsId)->click();
    GetDlgItemAs<QCheckBox>(&page, CBuySellPropPage::kGateOrdersId)->click();
    GetDlgItemAs<QLineEdit>(&page, CBuySellPropPage::kPercentId)->setText(QStringLiteral("42"));
    // Position 3 is "ANY (J)", and position 1 of the next list is "DCC (D)", as the file text
    // below shows. A reordered list would break this test.
    GetDlgItemAs<QComboBox>(&page, CBuySellPropPage::kCurrencyId)->setCurrentIndex(3);
    GetDlgItemAs<QComboBox>(&page, CBuySellPropPage::kRegDaysId)->setCurrentIndex(1);
    ASSERT_TRUE(page.IsModified());
    ASSERT_TRUE(page.OnApply());
    // Sections already in the file keep their place and just get the new value; missing ones are
    // added at the end, each after a blank line.
    EXPECT_EQ(FileText(), "[UseBuySellForNonKIV]\nValue=1\n[UsePercentForSend]\nValue=42\n\n[UseEnterForSend]\nValue=1\n\n"
                          "[Options]\nShowGateOrders=1\n\n[DefaultCurrency]\nCommon=ANY (J)\n\n[DefaultRegDays]\nCommon=DCC (D)\n");
    // The instrument setting changed: its notice comes first as well.
    EXPECT_EQ(notices_->notices, (std::vector<unsigned>{5297, 5296, 5297}));
}

TEST_F(BuySellPageTest, TheEnterBoxShowsTheInverseOfTheStoredValue)
{
    for (const auto& [stored, ticked] : {std::pair{"0", true}, std::pair{"1", false}}) {
        WriteProfile((std::string("[UseEnterForSend]\nValue=") + stored + "\n").c_str());
        // Built anew in each round, because a page takes the stored value when it is constructed.
        CBuySellPropPage page;
        EXPECT_EQ(GetDlgItemAs<QCheckBox>(&page, CBuySellPropPage::kEnterId)->isChecked(), ticked) << stored;
    }
    WriteProfile("[UseEnterForSend]\nValue=1\n");
    CBuySellPropPage page;
    GetDlgItemAs<QCheckBox>(&page, CBuySellPropPage::kEnterId)->click(); // ticked: Enter is to send
    ASSERT_TRUE(page.OnApply());
    // The default 7 is neither legal value, so a missing key cannot pass for a stored 0.
    EXPECT_EQ(Profile().GetInt(u"UseEnterForSend", u"Value", 7), 0);
}

TEST_F(BuySellPageTest, UntickedPercentStoresZeroAndShowsTenNextTime)
{
    WriteProfile("[UsePercentForSend]\nValue=25\n");
    {
        CBuySellPropPage page;
        auto* on = GetDlgItemAs<QCheckBox>(&page, CBuySellPropPage::kPercentOnId);
        EXPECT_TRUE(on->isChecked());
        // Turning the percent off empties the field, but the page remembers 25 for as long as it
        // lives.
        on->click();
        EXPECT_EQ(GetDlgItemAs<QLineEdit>(&page, CBuySellPropPage::kPercentId)->text(), QString());
        // Ticked again in the same page: the value from before.
        on->click();
        EXPECT_EQ(GetDlgItemAs<QLineEdit>(&page, CBuySellPropPage::kPercentId)->text(), QStringLiteral("25"));
        on->click();
        ASSERT_TRUE(page.OnApply());
    }
    // The 0 stored for "off" replaces the 25, so the old percent is lost once applied. The default
    // -1 would show a key that was not written.
    EXPECT_EQ(Profile().GetInt(u"UsePercentForSend", u"Value", -1), 0);
    // A new page knows just the stored 0 and so offers the standard 10.
    CBuySellPropPage next;
    GetDlgItemAs<QCheckBox>(&next, CBuySellPropPage::kPercentOnId)->click();
    EXPECT_EQ(GetDlgItemAs<QLineEdit>(&next, CBuySellPropPage::kPercentId)->text(), QStringLiteral("10"));
}

TEST_F(BuySellPageTest, SpinWhileOffTurnsThePercentOn)
{
    CBuySellPropPage page;
    // The spin box starts at 10 although the field is empty, so one step up gives 11. The step
    // ticks the box as well; otherwise apply would store 0.
    GetDlgItemAs<QSpinBox>(&page, CBuySellPropPage::kPercentSpinId)->stepUp();
    EXPECT_TRUE(GetDlgItemAs<QCheckBox>(&page, CBuySellPropPage::kPercentOnId)->isChecked());
    EXPECT_EQ(GetDlgItemAs<QLineEdit>(&page, CBuySellPropPage::kPercentId)->text(), QStringLiteral("11"));
    ASSERT_TRUE(page.OnApply());
    EXPECT_EQ(Profile().GetInt(u"UsePercentForSend", u"Value", -1), 11);
}

TEST_F(BuySellPageTest, PercentOutsideOneToNinetyNineIsRefusedAndNothingIsWritten)
{
    for (const char* typed : {"", "0", "-"}) {
        CBuySellPropPage page;
        const std::string before = FileText();
        // Ticking fills in the 10, so it has to come before the bad text is set.
        GetDlgItemAs<QCheckBox>(&page, CBuySellPropPage::kPercentOnId)->click();
        GetDlgItemAs<QLineEdit>(&page, CBuySellPropPage::kPercentId)->setText(QString::fromLatin1(typed));
        EXPECT_FALSE(page.OnApply()) << typed;
        EXPECT_EQ(FileText(), before) << typed;
        // A refused page must not tell the windows of a change that was never stored.
        EXPECT_TRUE(notices_->notices.empty()) << typed;
    }
}

TEST_F(BuySellPageTest, StoredDefaultThatIsNoChoiceIsKeptUntilChanged)
{
    WriteProfile("[DefaultCurrency]\nCommon=EUR (E)\n[DefaultRegDays]\nCommon=Free\n");
    CBuySellPropPage page;
    // -1 means that nothing is selected: "EUR (E)" is not in the list and is not added to it.
    EXPECT_EQ(GetDlgItemAs<QComboBox>(&page, CBuySellPropPage::kCurrencyId)->currentIndex(), -1);
    EXPECT_EQ(GetDlgItemAs<QComboBox>(&page, CBuySellPropPage::kRegDaysId)->currentText(), QStringLiteral("Free"));
    ASSERT_TRUE(page.OnApply());
    // Applying with no selection keeps the stored text and does not overwrite it with an empty
    // one.
    EXPECT_EQ(Profile().GetString(u"DefaultCurrency", u"Common"), u"EUR (E)");
    // Without a text argument these two take the choice from the stored profile. "EUR (E)" is no
    // known choice, so its letter is a blank and not E; "Free" with 14 days is held at 10.
    EXPECT_EQ(DefaultPayConditionLetter(), QStringLiteral(" "));
    EXPECT_EQ(DefaultSettlementCode(14), QStringLiteral("10"));
}

// ---- favourites ----

TEST(FavouriteListTest, AssignClearAndLimits)
{
    FavouriteList list(FavouriteList::Customers);
    struct Step {
        const char* op; // "a" assign, "c" clear
        int index;
        const char* text;
        bool ok;
    };
    // The steps run in order on one list, so later ones build on earlier ones: button 9 is filled
    // and then cleared, and button 0 is assigned twice with the last text winning. Blanks at both
    // ends are cut off. Text with a line break is refused, since a profile value takes one line.
    const Step steps[] = {
        {"a", 0, "FIRM1/ACC1", true}, {"a", 9, "LAST", true},    {"a", 10, "X", false},
        {"a", -1, "X", false},        {"a", 3, "  pad  ", true}, {"a", 4, "two\nlines", false},
        {"a", 4, "cr\r", false},      {"c", 9, "", true},        {"c", 10, "", false},
        {"a", 0, "REPLACED", true},
    };
    for (const Step& s : steps) {
        const bool ok = s.op[0] == 'a' ? list.Assign(s.index, QString::fromLatin1(s.text)) : list.Clear(s.index);
        EXPECT_EQ(ok, s.ok) << s.op << s.index;
    }
    // Button 4 is still empty: a refused text leaves no part of itself behind.
    const char* const want[] = {"REPLACED", "", "", "pad", "", "", "", "", "", ""};
    for (int n = 0; n < FavouriteList::kCount; ++n)
        EXPECT_EQ(list.Text(n), QString::fromLatin1(want[n])) << n;
    // An index outside 0 to 9 reads as empty text, so callers need no check of their own.
    EXPECT_EQ(list.Text(10), QString());
    EXPECT_EQ(list.Text(-1), QString());
}

TEST(FavouriteListTest, TextsOfEachMode)
{
    const FavouriteList customers(FavouriteList::Customers);
    const FavouriteList instruments(FavouriteList::Instruments);
    EXPECT_EQ(QString::fromStdU16String(customers.Section()), QStringLiteral("FavouriteCustomers"));
    EXPECT_EQ(QString::fromStdU16String(instruments.Section()), QStringLiteral("FavouriteInstruments"));
    EXPECT_EQ(customers.Title(), QStringLiteral("Favorite Customers"));
    EXPECT_EQ(instruments.Title(), QStringLiteral("Favorite Instruments"));
    // The captions count buttons from 0, like the profile keys.
    EXPECT_EQ(customers.AssignCaption(3), QStringLiteral("Assign customer for button #3"));
    EXPECT_EQ(instruments.AssignCaption(0), QStringLiteral("Assign instrument for button #0"));
    EXPECT_EQ(customers.AssignMenuText(), QStringLiteral("Assign Customer..."));
    EXPECT_EQ(instruments.AssignMenuText(), QStringLiteral("Assign Instrument..."));
}

using FavouritesTest = ProfileTest;

TEST_F(FavouritesTest, AcceleratorCommandsReadTheirButton)
{
    WriteProfile("[FavouriteInstruments]\nButton0=BOND1\nButton9=SHARE9\n[FavouriteCustomers]\nButton2=FIRM/ACC\n");
    struct Case {
        int command;
        // Empty text means a favourites command whose button has nothing assigned; nullopt means
        // that the command is no favourites command at all. A caller must tell the two apart.
        std::optional<QString> want;
    };
    // Instrument buttons 0 to 9 answer to 6050 to 6059, and the customer buttons follow from 6060:
    // 6062 is customer button 2. 6049 and 6070 lie just outside at both ends.
    const Case cases[] = {
        {6050, QStringLiteral("BOND1")},    {6059, QStringLiteral("SHARE9")}, {6051, QString()},
        {6062, QStringLiteral("FIRM/ACC")}, {6060, QString()},                {6049, std::nullopt},
        {6070, std::nullopt},
    };
    const ProfileFile profile = Profile();
    for (const Case& c : cases)
        EXPECT_EQ(FavouriteForCommand(profile, c.command), c.want) << c.command;
}

TEST_F(FavouritesTest, ClearedButtonIsStoredEvenWhenTheDialogIsCancelled)
{
    WriteProfile("[FavouriteCustomers]\nButton0=FIRM/A\nButton1=FIRM/B\n");
    {
        // No picker is given; clearing does not ask for a name.
        CFavouritesDlg dlg(FavouriteList::Customers, nullptr, nullptr);
        EXPECT_EQ(dlg.windowTitle(), QStringLiteral("Favorite Customers"));
        EXPECT_EQ(GetDlgItemAs<QPushButton>(&dlg, 5781)->text(), QStringLiteral("FIRM/B"));
        dlg.OnClearButton(0);
        EXPECT_EQ(dlg.Button(0)->text(), QString());
        // Cancel takes nothing back: the cleared button has to be empty in the file as well.
        dlg.reject();
    }
    // All ten buttons are written, the unassigned ones with an empty value, although the file held
    // just two before.
    EXPECT_EQ(FileText(), "[FavouriteCustomers]\nButton0=\nButton1=FIRM/B\nButton2=\nButton3=\nButton4=\nButton5=\n"
                          "Button6=\nButton7=\nButton8=\nButton9=\n");
}

TEST_F(FavouritesTest, ClickingAButtonChoosesItsText)
{
    WriteProfile("[FavouriteInstruments]\nButton4=SU26238\n");
    CFavouritesDlg dlg(FavouriteList::Instruments, nullptr, nullptr);
    GetDlgItemAs<QPushButton>(&dlg, CFavouritesDlg::kFirstButtonId + 4)->click();
    // The click closes the dialog by itself as accepted, so GetChosen can be read right after it
    // without an OK.
    EXPECT_EQ(dlg.result(), QDialog::Accepted);
    EXPECT_EQ(dlg.GetChosen(), QStringLiteral("SU26238"));
}

TEST_F(FavouritesTest, AssignTakesThePickedNameAndCancelledPickKeepsTheButton)
{
    std::vector<QString> captions;
    std::optional<QString> answer = QStringLiteral("NEWFIRM/ACC");
    // Captures by reference, so changing answer later changes what the picker returns. Both
    // variables are declared outside the dialog's block and so outlive it.
    CFavouritesDlg::Picker picker = [&](FavouriteList::Mode mode, const QString& caption, QWidget*) {
        EXPECT_EQ(mode, FavouriteList::Customers);
        captions.push_back(caption);
        return answer;
    };
    WriteProfile("[FavouriteCustomers]\nButton7=OLD/ACC\n");
    {
        CFavouritesDlg dlg(FavouriteList::Customers, nullptr, picker);
        dlg.OnAssign(2);
        EXPECT_EQ(dlg.Button(2)->text(), QStringLiteral("NEWFIRM/ACC"));
        // An empty answer stands for a picker the user cancelled; button 7 must then keep its old
        // text.
        answer.reset();
        dlg.OnAssign(7);
        EXPECT_EQ(dlg.Button(7)->text(), QStringLiteral("OLD/ACC"));
        dlg.OnAssign(10); // no such button: no picker
    }
    // Two captions for three calls: button 10 was turned away before the picker was asked.
    EXPECT_EQ(captions, (std::vector<QString>{QStringLiteral("Assign customer for button #2"),
                                              QStringLiteral("Assign customer for button #7")}));
    // Read after the dialog is gone, so the new name must have reached the file without a call to
    // accept.
    const ProfileFile profile = Profile();
    EXPECT_EQ(profile.GetString(u"FavouriteCustomers", u"Button2"), u"NEWFIRM/ACC");
    EXPECT_EQ(profile.GetString(u"FavouriteCustomers", u"Button7"), u"OLD/ACC");
}

} // namespace
