// The alerts manager, its descriptions and the property pages, over an environment without a server
// whose picker tables the tests fill.
#include "AlertItem.h"
#include "AlertPages.h"
#include "AlertTables.h"
#include "AlertsDataEnv.h"
#include "AlertsManager.h"
#include "Controls.h"
#include "DSConnectionManager.h"
#include "SchemeWrapper.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QTest>

#include <gtest/gtest.h>

namespace {

// Tests alert definitions at three levels: the sentence CAlertItem::Describe builds, the rules of
// AlertsManagerModel, and the dialogs over an environment whose tables the fixture fills. The
// manager dialog edits a working copy of env.Definitions and passes an item to runSheet, where a
// test puts either a real CAlertSheet or a stub giving the answer. Accepting a sheet writes its
// pages' values into the item it was built on, which is what the tests then read. Controls are
// reached by number, and messages are caught by replacing warn, so no modal box has to be
// answered.
FilterSelection Sel(const QString& text, std::int32_t mode = FilterSelection::Single)
{
    FilterSelection s;
    s.text = text;
    s.mode = mode;
    return s;
}

// The type is not checked, so Def(9) can stand for a kind outside 1 to 6. "ABC" is not among the
// instruments the fixture adds; a sheet still keeps it through OK, as the news test shows.
CAlertItem Def(std::int32_t type)
{
    CAlertItem a;
    a.Type = type;
    a.Enabled = 1;
    a.Issues = Sel(QStringLiteral("ABC"));
    return a;
}

// Pictures of the windows, to look at.
void Shot(QWidget& w, const char* name)
{
    const QString dir = QDir(QStringLiteral(VORNA_SOURCE_DIR)).filePath(QStringLiteral("build/alerts-shots"));
    QDir().mkpath(dir);
    // This resizes the widget itself, not just its picture, so a test that depends on a size
    // should take its picture last.
    w.adjustSize();
    w.grab().save(dir + QLatin1Char('/') + QString::fromLatin1(name) + QStringLiteral(".png"));
}

TEST(AlertDescriptions, EveryKindAsTheManagerListsIt)
{
    struct Case {
        const char* name;
        CAlertItem def;
        QString text;
    };
    std::vector<Case> cases;
    {
        CAlertItem a = Def(1);
        // Two bits, 0x2 for the best bid and 0x4 for the ask; the description joins the chosen
        // prices with OR.
        a.PriceMask = 0x6;
        cases.push_back({"change", a, QStringLiteral("Best Bid OR Ask price for ABC changed")});
    }
    {
        CAlertItem a = Def(2);
        a.PriceMask = 0x2;
        a.DropLevel.Value = QStringLiteral("5");
        a.DropLevel.Currency = QStringLiteral("USD");
        cases.push_back({"level, drop only", a, QStringLiteral("Best Bid price for ABC has dropped to 5 USD ")});
        // The earlier case keeps its own copy of the item, so adding a rise level now does not
        // alter it. The rise is told before the drop, whichever was set first.
        a.RiseLevel.Value = QStringLiteral("9");
        a.RiseLevel.Currency = QStringLiteral("USD");
        cases.push_back({"level, both", a, QStringLiteral("Best Bid price for ABC has rised to 9 USD OR has dropped to 5 USD ")});
    }
    {
        CAlertItem a = Def(3);
        a.Words = {QStringLiteral("merger")};
        a.Sources.items = {QStringLiteral("BRENK")};
        cases.push_back({"news", a, QStringLiteral("Word ABC OR \"merger\"  was found in BRENK ")});
        // In a news description a group stands in parentheses, "(G)", to set it apart from a word;
        // the gain description further down writes the same group plainly.
        a.Issues = Sel(QStringLiteral("G"), FilterSelection::Group);
        a.Firms = Sel(QStringLiteral("Alpha"));
        a.Sources.items << QStringLiteral("REUT");
        a.ShowMessage = 1;
        cases.push_back({"news, group and firm", a,
                         QStringLiteral("Word (G) OR Alpha OR \"merger\"  was found in BRENK OR REUT  with action \"Show Message\"")});
        CAlertItem noFirm = Def(3);
        noFirm.Issues = FilterSelection();
        // Mode None drops both the instrument and the OR that would follow it. With no source
        // chosen the sentence simply ends after "in ", its trailing space included.
        noFirm.Issues.mode = FilterSelection::None;
        noFirm.Words = {QStringLiteral("x")};
        cases.push_back({"news, word only", noFirm, QStringLiteral("Word \"x\"  was found in ")});
    }
    {
        CAlertItem a = Def(4);
        // For this kind Option chooses how often the check runs: 1 gives 15 minutes and 2 gives an
        // hour. The 5 quotes come from the item's defaults, as nothing here sets them.
        a.Option = 1;
        a.ShowMessage = 1;
        cases.push_back({"market maker", a,
                         QStringLiteral("Firm has less than 5 double-sided quotes for MM securities; check every 15 minutes with "
                                        "action \"Show Message\"")});
        a.Option = 2;
        // Without an action the whole "with action" part goes, leaving no trailing space.
        a.ShowMessage = 0;
        cases.push_back({"market maker hourly", a,
                         QStringLiteral("Firm has less than 5 double-sided quotes for MM securities; check every 1 hour")});
    }
    {
        // PriceMask is left unset here, and the description then says "Best price" without naming
        // a side.
        CAlertItem a = Def(5);
        a.RiseLevel.Value = QStringLiteral("2");
        a.RiseLevel.IsPercent = 1;
        a.RiseLevel.Reference = AlertLevel::High;
        cases.push_back({"gain", a, QStringLiteral("Best price for ABC gained more than 2% compared to High ")});
        a.Issues = Sel(QStringLiteral("G"), FilterSelection::Group);
        cases.push_back({"gain on a group", a, QStringLiteral("Best price for G gained more than 2% compared to High ")});
    }
    {
        CAlertItem a = Def(6);
        // 0x9 is 0x1 + 0x8, two activity bits, so the text lists two actions in its parentheses.
        a.Activity = 0x9;
        a.Firms = Sel(QStringLiteral("Alpha"));
        cases.push_back({"activity", a, QStringLiteral("Alpha activity (Add Quote, Withdraw Quote) for ABC")});
    }
    cases.push_back({"unknown", Def(9), QStringLiteral("No alert")});
    // The case's name goes with each check, so one wrong text is easy to place and the other cases
    // still run.
    for (const Case& c : cases) EXPECT_EQ(c.def.Describe(), c.text) << c.name;
}

TEST(AlertsManagerRules, OneMarketMakerDefinitionAndIndexesByKind)
{
    AlertsManagerModel m({Def(1), Def(4), Def(1)}, 1);
    m.SetCurrentKind(1);
    // The indexes point into the whole list of definitions, not into the rows of one kind: kind 1
    // stands at 0 and 2 because the market-maker alert lies between.
    EXPECT_EQ(m.ListedIndexes(), (std::vector<int>{0, 2}));
    EXPECT_TRUE(m.MayAddOfCurrentKind());
    m.SetCurrentKind(4);
    EXPECT_FALSE(m.MayAddOfCurrentKind());
    // Delete also takes a whole-list index, so 1 is the market-maker alert itself, and once it is
    // gone another may be added.
    m.Delete(1);
    EXPECT_TRUE(m.MayAddOfCurrentKind());
    // New gives the index of the added definition, which takes the current kind and starts
    // enabled. An index outside the list makes Copy return -1 and Delete return false.
    const int n = m.New();
    EXPECT_EQ(m.Definitions()[std::size_t(n)].Type, 4);
    EXPECT_EQ(m.Definitions()[std::size_t(n)].Enabled, 1);
    EXPECT_EQ(m.Copy(99), -1);
    EXPECT_FALSE(m.Delete(-1));
}

// An environment whose picker and feed tables hold a few instruments and firms.
class AlertsManagerDialog : public ::testing::Test {
protected:
    AlertsManagerDialog() : scheme(manager), env(nullptr, manager, scheme)
    {
        // The position decides the kind: the first pair is kind 1 and the sixth is kind 6. The
        // second text of each pair is the description the manager shows.
        env.SetTypeNames({{QStringLiteral("Price Change"), QStringLiteral("A price changes")},
                          {QStringLiteral("Price Level"), QStringLiteral("A price reaches a level")},
                          {QStringLiteral("News"), QStringLiteral("Words in the news")},
                          {QStringLiteral("Market Maker"), QStringLiteral("Too few quotes")},
                          {QStringLiteral("Gain/Loss"), QStringLiteral("Gains or losses")},
                          {QStringLiteral("Activity"), QStringLiteral("Quote activity")}});
        AddIssue(1, QStringLiteral("GAZP"), QStringLiteral("Gazprom"), QStringLiteral("A1"), "150.25", "150.10", "150.40");
        AddIssue(2, QStringLiteral("SBER"), QStringLiteral("Sberbank"), QStringLiteral("A1"), "270.5", "270.4", "270.6");
        // The leading "-" keeps this instrument out of the sheet's instrument box, which is why a
        // test counts two entries there after three were added.
        AddIssue(3, QStringLiteral("-OLD"), QStringLiteral("Skipped"), QStringLiteral("B"), "1", "1", "1");
        // Taken only now because AddIssue takes the same lock for itself; the firm rows are
        // inserted directly and need it here.
        DSLockGuard lock(manager, "test");
        for (auto [id, name, full] : {std::tuple{1u, "ALFA", "Alfa Bank"}, std::tuple{2u, "BETA", "Beta Securities"}}) {
            AlertFirmRow f;
            f.id = id;
            f.name = QString::fromLatin1(name);
            f.fullName = QString::fromLatin1(full);
            f.deleted = ' ';
            env.PickerFirms->InsertRow(f);
        }
    }
    // Puts one instrument into both tables the dialogs use: the picker's and the feed's. The
    // sheet's price fields rest on these values, so the bid "150.10" comes back in a test as
    // "150.10000".
    void AddIssue(std::uint32_t id, const QString& name, const QString& full, const QString& listing, const char* trade,
                  const char* bid, const char* ask)
    {
        AlertIssueRow r;
        r.id = id;
        r.name = name;
        r.fullName = full;
        r.listing = listing;
        r.priceCurrency = QStringLiteral("RUB");
        // The format is set on the side and again inside its price, and the digits are then
        // written in that same BCD_PRICE layout; all three have to agree for the price to be read
        // back.
        for (auto [side, text] : {std::pair{&r.trade, trade}, std::pair{&r.bid, bid}, std::pair{&r.ask, ask}}) {
            side->priceFormat = BCD_PRICE;
            side->price.format = BCD_PRICE;
            BcdFromText(side->price.bytes.data(), BCD_PRICE, text);
        }
        DSLockGuard lock(manager, "test");
        AlertIssueRow copy = r;
        env.PickerIssues->InsertRow(copy);
        // Each table gets a fresh copy of r, so both start from the same row whatever the first
        // insertion does to its argument.
        copy = r;
        env.IssueFeed->InsertRow(copy);
    }
    template <class T>
    static T* Child(QWidget* w, int id)
    {
        return GetDlgItemAs<T>(w, id);
    }

    // Declared in the order of use: scheme and env are constructed from manager, so they must come
    // after it and be destroyed before it.
    DSConnectionManager manager{nullptr};
    SchemeWrapper scheme;
    CAlertsDataEnv env;
};

TEST_F(AlertsManagerDialog, NewEditedDefinitionIsListedAndTakenOnlyOnOk)
{
    CAlertsManagerDlg dlg(env, nullptr, 0);
    dlg.SelectKind(2);
    EXPECT_EQ(dlg.KindDescription(), QStringLiteral("A price reaches a level"));
    // The sheet (its real pages) sets the instrument and a rise level.
    dlg.runSheet = [&](CAlertItem& a) {
        CAlertSheet sheet(a, env, dlg.Sources(), &dlg);
        auto* item = Child<QComboBox>(&sheet, 1101);
        EXPECT_EQ(item->count(), 2); // "-OLD" is not offered
        item->setCurrentIndex(item->findText(QStringLiteral("GAZP")));
        // QComboBox emits activated only for a user's choice, not for setCurrentIndex, so the
        // signal is sent by hand. The full name and the currency checked next depend on it.
        emit item->activated(item->currentIndex());
        EXPECT_EQ(Child<QLineEdit>(&sheet, 1100)->text(), QStringLiteral("Gazprom"));
        EXPECT_EQ(Child<QLabel>(&sheet, 1151)->text(), QStringLiteral("RUB"));
        // The space that groups the thousands is accepted and dropped, so the description reads
        // 1000.5.
        Child<QLineEdit>(&sheet, 1153)->setText(QStringLiteral("1 000.5"));
        Child<QCheckBox>(&sheet, 1104)->setChecked(true);
        Shot(sheet, "sheet-level");
        sheet.accept();
        return sheet.result() == QDialog::Accepted;
    };
    dlg.OnNew();
    // An assertion rather than an expectation, because item(0) of an empty list is null and the
    // next lines use it.
    ASSERT_EQ(dlg.DefinitionList()->count(), 1);
    EXPECT_EQ(dlg.DefinitionList()->item(0)->text(), QStringLiteral("Last trade price for GAZP has rised to 1000.5 RUB "));
    EXPECT_EQ(dlg.DefinitionList()->item(0)->checkState(), Qt::Checked);
    Shot(dlg, "manager");
    {
        AlertsEnvLock lock(env.Definitions);
        EXPECT_TRUE(env.Definitions.records.empty()); // nothing taken before OK
    }
    // New, then Cancel in the sheet: the list is as it was.
    dlg.runSheet = [](CAlertItem&) { return false; };
    dlg.OnNew();
    EXPECT_EQ(dlg.DefinitionList()->count(), 1);
    EXPECT_EQ(dlg.Model().Definitions().size(), 1u);
}

TEST_F(AlertsManagerDialog, UntickCopyDeleteAndTheMarketMakerRule)
{
    {
        AlertsEnvLock lock(env.Definitions);
        // Set before the dialog is built, since it takes its working copy from here. Kind 1 holds
        // positions 0 and 2, with the market-maker alert at 1.
        env.Definitions.records = {Def(1), Def(4), Def(1)};
    }
    CAlertsManagerDlg dlg(env, nullptr, 0);
    QStringList warnings;
    dlg.warn = [&](const QString& t) { warnings << t; };
    dlg.SelectKind(1);
    ASSERT_EQ(dlg.DefinitionList()->count(), 2);
    // Row 1 of kind 1 is definition 2, not 1, because the market-maker alert is not listed.
    // Unticking the row has to reach the model through that index.
    dlg.DefinitionList()->item(1)->setCheckState(Qt::Unchecked);
    EXPECT_EQ(dlg.Model().Definitions()[2].Enabled, 0);
    {
        AlertsEnvLock lock(env.Definitions);
        EXPECT_EQ(env.Definitions.records[2].Enabled, 1); // the working copy only
    }
    dlg.SelectItem(1);
    dlg.OnCopy();
    EXPECT_EQ(dlg.DefinitionList()->count(), 3);
    EXPECT_EQ(dlg.Model().Definitions().back().Enabled, 0); // a copy keeps every field
    // The copy was appended, so it is row 2. After its deletion rows 0 and 1 remain, and the
    // selection falls back from 2 to 1.
    dlg.SelectItem(2);
    dlg.OnDelete();
    EXPECT_EQ(dlg.DefinitionList()->count(), 2);
    EXPECT_EQ(dlg.DefinitionList()->currentRow(), 1); // the last item, the old position being past it
    dlg.SelectKind(4);
    // The stub reports a failure if it is called at all: the refusal has to come before any sheet
    // opens.
    dlg.runSheet = [](CAlertItem&) { ADD_FAILURE() << "no sheet for a second market-maker alert"; return true; };
    dlg.OnNew();
    dlg.SelectItem(0);
    dlg.OnCopy();
    // One warning for New and one for Copy, as both would make a second market-maker definition.
    EXPECT_EQ(warnings, (QStringList{QString::fromLatin1(CAlertsManagerDlg::OnlyOneText), QString::fromLatin1(CAlertsManagerDlg::OnlyOneText)}));
    EXPECT_EQ(dlg.DefinitionList()->count(), 1);
    // Cancelling discards the working copy: the copy, the deletion and the untick made above leave
    // the environment's three definitions in place.
    dlg.reject();
    AlertsEnvLock lock(env.Definitions);
    EXPECT_EQ(env.Definitions.records.size(), 3u);
}

TEST_F(AlertsManagerDialog, SourcesOfThePickersAndGroups)
{
    CAlertsManagerDlg dlg(env, nullptr, 0);
    const AlertGroupSources& s = dlg.Sources();
    // The instruments carry two listings, A1 for two of them and B for one. Firms have no such
    // split and share the single category "All".
    ASSERT_EQ(s.issues.categories.size(), 2u); // by listing, sorted
    EXPECT_EQ(s.issues.categories[0].name, QStringLiteral("A1"));
    EXPECT_EQ(s.issues.categories[0].items.size(), 2u);
    ASSERT_EQ(s.firms.categories.size(), 1u);
    EXPECT_EQ(s.firms.categories[0].name, QStringLiteral("All"));
    EXPECT_EQ(s.firms.categories[0].items.size(), 2u);
    ASSERT_EQ(s.newsSources.categories.size(), 1u);
}

TEST_F(AlertsManagerDialog, GainLossPageReferencePricesAndTheMaskButtons)
{
    CAlertItem a = Def(5);
    a.Issues = Sel(QStringLiteral("GAZP"));
    AlertGroupSources sources = BuildAlertGroupSources(env, 0);
    CAlertSheet sheet(a, env, sources, nullptr);
    // A stored mask of 0 shows the ask button (index 4).
    auto* first = Child<QRadioButton>(&sheet, 1104);
    ASSERT_TRUE(first && first->group());
    EXPECT_EQ(first->group()->checkedId(), 4);
    auto* reference = Child<QComboBox>(&sheet, 1159);
    reference->setCurrentIndex(AlertLevel::CurrentBid);
    // As with the instrument box, the signal has to be sent by hand for the page to look up the
    // chosen reference price, here GAZP's bid.
    emit reference->activated(AlertLevel::CurrentBid);
    EXPECT_EQ(Child<QLineEdit>(&sheet, 1161)->text(), QStringLiteral("150.10000"));
    Child<QLineEdit>(&sheet, 1153)->setText(QStringLiteral("2"));
    Child<QCheckBox>(&sheet, 1155)->setChecked(true);
    // A value the edit cannot take keeps the sheet open with a message.
    QStringList warnings;
    sheet.warn = [&](const QString& t) { warnings << t; };
    Child<QLineEdit>(&sheet, 1154)->setText(QStringLiteral("12x"));
    sheet.accept();
    // Rejected is also a QDialog's result before it is closed, so this shows that accept did not
    // go through.
    EXPECT_EQ(sheet.result(), QDialog::Rejected);
    ASSERT_EQ(warnings.size(), 1);
    // An empty drop level is allowed, so clearing the bad text is enough for the next OK to
    // succeed with the rise level alone.
    Child<QLineEdit>(&sheet, 1154)->clear();
    Shot(sheet, "sheet-gainloss");
    sheet.accept();
    EXPECT_EQ(sheet.result(), QDialog::Accepted);
    // The item came in with mask 0, yet the ask button shown for it is stored as 4, and the
    // description then names the ask price.
    EXPECT_EQ(a.PriceMask, 4);
    EXPECT_EQ(a.RiseLevel.Value, QStringLiteral("2"));
    EXPECT_EQ(a.RiseLevel.Reference, AlertLevel::CurrentBid);
    // The price shown at the time of the choice is stored with the level, and the description
    // repeats it in parentheses.
    EXPECT_EQ(a.RiseLevel.BasePrice, QStringLiteral("150.10000"));
    EXPECT_EQ(a.Describe(), QStringLiteral("Best Ask price for GAZP gained more than 2% compared to Current Bid (150.10000) "));
}

TEST_F(AlertsManagerDialog, NewsPageWordsFirmNoneAndChangePageMode)
{
    CAlertItem news = Def(3);
    news.Words = {QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")};
    AlertGroupSources sources = BuildAlertGroupSources(env, 0);
    {
        CAlertSheet sheet(news, env, sources, nullptr);
        auto* words = Child<QListWidget>(&sheet, 1144);
        ASSERT_EQ(words->count(), 3);
        // Two words are selected together to check that one press removes both; had the second
        // removal used a position shifted by the first, "b" or "c" would be mixed up.
        words->item(0)->setSelected(true);
        words->item(1)->setSelected(true);
        Child<QPushButton>(&sheet, 1131)->click();
        EXPECT_EQ(words->count(), 1);
        sheet.accept();
    }
    EXPECT_EQ(news.Words, (std::vector<QString>{QStringLiteral("c")}));
    EXPECT_EQ(news.Firms.mode, FilterSelection::None); // no firm stays none
    EXPECT_EQ(news.Describe(), QStringLiteral("Word ABC OR \"c\"  was found in "));

    CAlertItem change = Def(1);
    change.Issues = FilterSelection();
    // An item with no instrument mode at all must still open with one of the page's modes chosen.
    change.Issues.mode = FilterSelection::None;
    CAlertSheet sheet(change, env, sources, nullptr);
    EXPECT_TRUE(Child<QRadioButton>(&sheet, 1118)->isChecked()); // opens in item mode
}

TEST_F(AlertsManagerDialog, ActionPageSoundListAndNote)
{
    // Filled before the sheet is built, so that the sound box can offer the file.
    env.SoundFiles = {QStringLiteral("/tmp/a.wav")};
    CAlertItem a = Def(1);
    // A price change without a price is refused on OK, so a price is set to let this sheet close.
    a.PriceMask = CAlertItem::LastTradePrice;
    a.MessageText = QStringLiteral("line1\nline2");
    AlertGroupSources sources = BuildAlertGroupSources(env, 0);
    CAlertSheet sheet(a, env, sources, nullptr);
    auto* sound = Child<QComboBox>(&sheet, 1087);
    // The entry's text begins with a space, and a comparison without it fails.
    EXPECT_EQ(sound->currentText(), QStringLiteral(" (None)"));
    EXPECT_EQ(Child<QPlainTextEdit>(&sheet, 1099)->toPlainText(), a.MessageText);
    sound->setCurrentIndex(sound->findText(QStringLiteral("/tmp/a.wav")));
    sheet.accept();
    EXPECT_EQ(a.SoundFile, QStringLiteral("/tmp/a.wav"));
}

// A price change of no instrument, or of no price, can never fire: OK says why and the sheet stays
// open; with both given it closes and the description names them.
TEST_F(AlertsManagerDialog, PriceChangeWithoutInstrumentOrPriceIsRefused)
{
    struct Case {
        const char* instrument;
        bool lastTrade;
        const char* warning; // null: taken
    };
    // The first row lacks both the instrument and the price: only the instrument is reported, so
    // that check comes first and one OK gives one message.
    const Case cases[] = {
        {"", false, kNoInstrumentText},
        {"", true, kNoInstrumentText},
        {"GAZP", false, kNoPriceText},
        {"GAZP", true, nullptr},
    };
    AlertGroupSources sources = BuildAlertGroupSources(env, 0);
    for (const Case& c : cases) {
        CAlertItem a;
        a.Type = CAlertItem::PriceChange;
        a.Enabled = 1;
        CAlertSheet sheet(a, env, sources, nullptr);
        QStringList warnings;
        sheet.warn = [&](const QString& t) { warnings << t; };
        auto* item = Child<QComboBox>(&sheet, 1101);
        // findText gives -1 for the empty name, which clears the current entry; setEditText then
        // makes the visible text agree in every case.
        item->setCurrentIndex(item->findText(QString::fromLatin1(c.instrument)));
        item->setEditText(QString::fromLatin1(c.instrument));
        Child<QCheckBox>(&sheet, 1104)->setChecked(c.lastTrade);
        sheet.accept();
        if (c.warning) {
            EXPECT_EQ(warnings, QStringList{QString::fromLatin1(c.warning)}) << c.instrument << c.lastTrade;
            EXPECT_NE(sheet.result(), QDialog::Accepted);
        } else {
            EXPECT_TRUE(warnings.isEmpty()) << warnings.join(u'|').toStdString();
            EXPECT_EQ(sheet.result(), QDialog::Accepted);
            EXPECT_EQ(a.Describe(), QStringLiteral("Last trade price for GAZP changed"));
        }
    }
}

} // namespace

namespace {

// Every kind has its page, and the sheet's caption is the kind's name with " Alert".
TEST_F(AlertsManagerDialog, EveryKindOpensItsPageAndTheActionPage)
{
    AlertGroupSources sources = BuildAlertGroupSources(env, 0);
    // The empty first entry lets a kind from 1 to 6 be used directly as the index.
    const char* names[] = {"", "change", "level", "news", "mm", "gainloss", "activity"};
    for (std::int32_t kind = 1; kind <= 6; ++kind) {
        CAlertItem a = Def(kind);
        // Def gives an instrument but no price, and a price change without one would keep the
        // sheet from closing.
        if (kind == CAlertItem::PriceChange) a.PriceMask = CAlertItem::LastTradePrice; // one that can fire
        CAlertSheet sheet(a, env, sources, nullptr);
        EXPECT_EQ(sheet.Pages().size(), 2u) << kind;
        EXPECT_EQ(sheet.windowTitle(), env.TypeName(kind) + QStringLiteral(" Alert"));
        Shot(sheet, (std::string("sheet-") + names[kind]).c_str());
        sheet.accept();
        EXPECT_EQ(sheet.result(), QDialog::Accepted) << kind;
    }
    // A kind without a page of its own still opens, with just the page that all kinds share.
    CAlertItem unknown = Def(9);
    CAlertSheet sheet(unknown, env, sources, nullptr);
    EXPECT_EQ(sheet.Pages().size(), 1u); // the action page alone
}

} // namespace
