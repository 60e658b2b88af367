// Lookup combo and list boxes over a table cache fed with scripted server events, some from another
// thread as the messaging library feeds them: fill, following the table, typing search, the empty
// item, data exchange and the description pop-up.
#include "CacheTestSupport.h"
#include "Clock.h"
#include "Controls.h"
#include "ControlsTestSupport.h"
#include "LookupControls.h"
#include "ResourceIds.h"

#include <QApplication>
#include <QFocusEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QContextMenuEvent>
#include <QTimer>
#include <QTest>

#include <gtest/gtest.h>

#include <thread>

namespace {

using cachetest::Bytes;
using cachetest::FakeLink;
using cachetest::Feed;
using cachetest::KeyRow;
using controlstest::Drain;

// Codes by number: column 0 the code, column 1 its description; codes are found by prefix.
class CodeCache final : public DSTableCache<KeyRow, RowStorage::Pointer> {
public:
    explicit CodeCache(DSConnectionManager& m) : DSTableCache<KeyRow, RowStorage::Pointer>(false, m) {}
    ~CodeCache() override { Close(); }

protected:
    const char* GetTableName() const override { return "Code"; }
    const char* GetFieldList() const override { return "key,name"; }
    const char* GetKeyList() const override { return "key"; }
    int CompareKeys(const KeyRow& a, const KeyRow& b) const override { return a.key < b.key ? -1 : a.key > b.key; }
    QStringView SearchText(const KeyRow& row) const override { return row.name; }
    void FormatCell(const KeyRow& row, std::int32_t column, QString& text) const override
    {
        text = column == 0 ? row.name : QStringLiteral("about %1").arg(row.name);
    }
};

QStringList Items(const QComboBox& c)
{
    QStringList out;
    for (int i = 0; i < c.count(); ++i)
        out << c.itemText(i);
    return out;
}

QStringList Items(const QListWidget& l)
{
    QStringList out;
    for (int i = 0; i < l.count(); ++i)
        out << l.item(i)->text();
    return out;
}

void Focus(QWidget& w, QEvent::Type type)
{
    QFocusEvent e(type, Qt::TabFocusReason);
    QCoreApplication::sendEvent(&w, &e);
}

class LookupTest : public ::testing::Test {
public:
    LookupTest() : manager(&link), cache(manager), feed(manager, cache)
    {
        cache.OpenDynamic();
        SetClock(&clock);
        SetLookupBeep([this] { ++beeps; });
        // Row ids follow the key; two rows share the text "USD" and one has none.
        Load({{1, "EUR"}, {2, "GBP"}, {3, "UAH"}, {4, "USD"}, {5, "USDT"}, {6, "USD"}, {7, ""}});
    }
    ~LookupTest() override
    {
        SetLookupBeep({});
        SetClock(nullptr);
        Drain(); // notices for windows of this test go now
    }

    void Load(const std::vector<std::pair<std::uint32_t, std::string>>& rows)
    {
        feed.Begin();
        for (const auto& [key, name] : rows)
            feed.Add(key, cachetest::Fields(key, name));
        feed.ReplEnd();
        feed.Sync();
    }
    // A change as the messaging library delivers it: on its own thread, under the lock.
    template <class F>
    void OnMessagingThread(F f)
    {
        std::thread t(f);
        t.join();
    }

    FakeLink link;
    DSConnectionManager manager;
    CodeCache cache;
    Feed feed;
    FakeClock clock{100000};
    int beeps = 0;
};

TEST_F(LookupTest, FillGivesDistinctTextsExceptInTheExtendedCombo)
{
    LookupComboBox combo(&cache, 0, 1);
    combo.Refill();
    EXPECT_EQ(Items(combo), (QStringList{" ", "EUR", "GBP", "UAH", "USD", "USDT"}));

    combo.SetAddEmptyItem(false);
    combo.Refill();
    EXPECT_EQ(Items(combo).first(), QStringLiteral("EUR"));

    LookupComboBoxEx ex(&cache, 0);
    EXPECT_EQ(Items(ex), (QStringList{"EUR", "GBP", "UAH", "USD", "USDT", "USD", ""}));

    CDSListBox list(&cache, 0, 1);
    list.SetAddEmptyItem(true);
    list.Refill();
    EXPECT_EQ(Items(list), (QStringList{" ", "EUR", "GBP", "UAH", "USD", "USDT"}));

    CDSCheckListBox checks(&cache, 0, 1);
    checks.Refill();
    ASSERT_EQ(checks.count(), 5);
    EXPECT_TRUE(checks.item(0)->flags() & Qt::ItemIsUserCheckable);
    EXPECT_EQ(checks.item(0)->checkState(), Qt::Unchecked);
}

TEST_F(LookupTest, RefillKeepsTheChosenText)
{
    LiveLookupComboBox combo(&cache, 0, 1);
    combo.setCurrentIndex(combo.FindExact(-1, QStringLiteral("UAH")));
    OnMessagingThread([&] { feed.Add(0, cachetest::Fields(0, "AUD")); }); // sorts first
    Drain();
    EXPECT_EQ(Items(combo), (QStringList{" ", "AUD", "EUR", "GBP", "UAH", "USD", "USDT"}));
    EXPECT_EQ(combo.currentText(), QStringLiteral("UAH"));

    // A chosen text that is gone leaves no selection (no stale item either).
    OnMessagingThread([&] { feed.Delete(3); });
    Drain();
    EXPECT_EQ(combo.FindExact(-1, QStringLiteral("UAH")), -1);
    EXPECT_EQ(combo.currentIndex(), -1);
}

TEST_F(LookupTest, TypingSearchBuildsAPrefixWithin1500MsAndBeepsOnAMiss)
{
    FeWidget dialog;
    auto* combo = new LookupComboBox(&cache, 0, 1, &dialog);
    SetControlId(combo, 5405);
    int notified = 0;
    dialog.HandleCommand(ControlNotifyCommand(5405, CBN_SELCHANGE_CODE), [&] { ++notified; });
    combo->Refill();

    QTest::keyClick(combo, Qt::Key_U);
    EXPECT_EQ(combo->currentText(), QStringLiteral("UAH"));
    clock.AdvanceMs(1000);
    QTest::keyClick(combo, Qt::Key_S);
    EXPECT_EQ(combo->currentText(), QStringLiteral("USD"));
    clock.AdvanceMs(1499);
    QTest::keyClick(combo, Qt::Key_D);
    QTest::keyClick(combo, Qt::Key_T);
    EXPECT_EQ(combo->currentText(), QStringLiteral("USDT"));
    EXPECT_EQ(combo->TypedPrefix(), QStringLiteral("USDT"));

    // A miss beeps, keeps the prefix and the selection.
    QTest::keyClick(combo, Qt::Key_X);
    EXPECT_EQ(beeps, 1);
    EXPECT_EQ(combo->TypedPrefix(), QStringLiteral("USDT"));
    EXPECT_EQ(combo->currentText(), QStringLiteral("USDT"));

    // After a pause the next letter starts a new prefix.
    clock.AdvanceMs(1500);
    QTest::keyClick(combo, Qt::Key_G);
    EXPECT_EQ(combo->currentText(), QStringLiteral("GBP"));
    EXPECT_EQ(combo->TypedPrefix(), QStringLiteral("G"));

    Drain();
    EXPECT_EQ(notified, 5); // every found key told the dialog
}

TEST_F(LookupTest, ExtendedComboCompletesWhileTypingCaseSensitively)
{
    LookupComboBoxEx ex(&cache, 0);
    QLineEdit* edit = ex.lineEdit();
    ASSERT_NE(edit, nullptr);
    ex.show();
    QApplication::setActiveWindow(&ex);
    ex.setFocus();
    QTest::keyClicks(edit, QStringLiteral("GB"));
    EXPECT_EQ(edit->text(), QStringLiteral("GBP"));
    EXPECT_EQ(edit->selectedText(), QStringLiteral("P")); // the completed part stays selected

    edit->clear();
    QTest::keyClicks(edit, QStringLiteral("gb"));
    EXPECT_EQ(edit->text(), QStringLiteral("gb"));

    // It follows the table for its whole life, focused or not.
    OnMessagingThread([&] { feed.Add(8, cachetest::Fields(8, "GEL")); });
    Drain();
    EXPECT_EQ(ex.count(), 8);
}

TEST_F(LookupTest, ListTypingSearchIsCaseInsensitive)
{
    CDSListBox list(&cache, 0, 1);
    list.Refill();
    QTest::keyClicks(&list, QStringLiteral("us"));
    EXPECT_EQ(list.CurrentText(), QStringLiteral("USD"));
    QTest::keyClick(&list, Qt::Key_Space); // the space bar keeps its list meaning
    EXPECT_EQ(list.TypedPrefix(), QStringLiteral("US"));
}

TEST_F(LookupTest, FocusedComboFollowsTheTableOnlyWhileItHasTheFocus)
{
    LookupComboBox combo(&cache, 0, 1);
    combo.Refill();
    const QStringList before = Items(combo);

    OnMessagingThread([&] { feed.Add(8, cachetest::Fields(8, "ZAR")); });
    Drain();
    EXPECT_EQ(Items(combo), before); // not focused: no change

    Focus(combo, QEvent::FocusIn);
    EXPECT_TRUE(combo.IsFollowing());
    EXPECT_EQ(Items(combo).last(), QStringLiteral("ZAR")); // refilled on focus

    OnMessagingThread([&] { feed.Add(9, cachetest::Fields(9, "ZMW")); });
    Drain();
    EXPECT_EQ(Items(combo).last(), QStringLiteral("ZMW"));

    Focus(combo, QEvent::FocusOut);
    EXPECT_FALSE(combo.IsFollowing());
    OnMessagingThread([&] { feed.Add(10, cachetest::Fields(10, "ZWL")); });
    Drain();
    EXPECT_EQ(Items(combo).last(), QStringLiteral("ZMW"));
}

TEST_F(LookupTest, ManyChangesAtOnceGiveOneRefillNotice)
{
    LiveLookupComboBox combo(&cache, 0, 1);
    OnMessagingThread([&] {
        for (std::uint32_t k = 20; k < 60; ++k) {
            std::string name = "C"; // appended: GCC 12 warns falsely (-Wrestrict) on "C" + std::string&&
            name += std::to_string(k);
            feed.Add(k, cachetest::Fields(k, name));
        }
    });
    // The queue holds one refill notice for the 40 rows.
    int notices = 0;
    struct Counter : QObject {
        int* n;
        bool eventFilter(QObject*, QEvent* e) override
        {
            if (e->type() == static_cast<QEvent::Type>(UM_NOTIFY))
                ++*n;
            return false;
        }
    } counter;
    counter.n = &notices;
    combo.installEventFilter(&counter);
    Drain();
    combo.removeEventFilter(&counter);
    EXPECT_EQ(notices, 1);
    EXPECT_EQ(combo.count(), 1 + 5 + 40);
}

TEST_F(LookupTest, ColoredComboSelectsTheFirstItemOrTheLeftTextAfterAReset)
{
    FeWidget dialog;
    auto* combo = new ColoredLookupComboBox(&cache, 0, 1, &dialog);
    SetControlId(combo, 5937);
    int notified = 0;
    dialog.HandleCommand(ControlNotifyCommand(5937, CBN_SELCHANGE_CODE), [&] { ++notified; });
    EXPECT_EQ(Items(*combo).first(), QStringLiteral("Any"));

    OnMessagingThread([&] { Load({{1, "EUR"}, {2, "GBP"}, {4, "USD"}}); });
    Drain();
    EXPECT_EQ(Items(*combo), (QStringList{"Any", "EUR", "GBP", "USD"}));
    EXPECT_EQ(combo->currentText(), QStringLiteral("EUR"));
    EXPECT_EQ(notified, 1);

    combo->SelectAfterReset(QStringLiteral("USD"));
    EXPECT_EQ(combo->ResetState(), 2);
    OnMessagingThread([&] { Load({{1, "EUR"}, {4, "USD"}, {5, "USDT"}}); });
    Drain();
    EXPECT_EQ(combo->currentText(), QStringLiteral("USD"));
    EXPECT_EQ(combo->ResetState(), 0);
    EXPECT_EQ(notified, 1);

    combo->SetColour(QColor(255, 255, 192));
    EXPECT_EQ(combo->palette().color(QPalette::Base), QColor(255, 255, 192));
}

TEST_F(LookupTest, EmptyItemAnswersAndDataExchange)
{
    LookupComboBox combo(&cache, 0, 1);
    ColoredLookupComboBox colored(&cache, 0, 1);
    CDSListBox list(&cache, 0, 1);
    auto answer = [](QWidget& w, std::uintptr_t code) {
        const auto* text = reinterpret_cast<const QString*>(SendFeMessage(&w, UM_NOTIFY, code));
        return text ? *text : QStringLiteral("<none>");
    };
    EXPECT_EQ(answer(combo, NOTIFY_EMPTY_ITEM), QStringLiteral(" "));
    EXPECT_EQ(answer(colored, NOTIFY_EMPTY_ITEM), QStringLiteral("Any"));
    EXPECT_EQ(answer(list, NOTIFY_EMPTY_ITEM), QStringLiteral(" "));
    EXPECT_EQ(answer(combo, 43), QStringLiteral("<none>"));

    combo.Refill();
    QString value;
    DDX_LookupCombo(false, combo, value);
    EXPECT_EQ(combo.currentIndex(), 0);
    DDX_LookupCombo(true, combo, value);
    EXPECT_EQ(value, QString());

    // A value the combo does not show yet: it refills first.
    OnMessagingThread([&] { feed.Add(8, cachetest::Fields(8, "ZAR")); });
    Drain();
    value = QStringLiteral("ZAR");
    DDX_LookupCombo(false, combo, value);
    EXPECT_EQ(combo.currentText(), QStringLiteral("ZAR"));
    value.clear();
    DDX_LookupCombo(true, combo, value);
    EXPECT_EQ(value, QStringLiteral("ZAR"));

    // Exact load is case-sensitive; the text twin selects by prefix.
    value = QStringLiteral("usd");
    DDX_LookupCombo(false, combo, value);
    EXPECT_EQ(combo.currentIndex(), -1);
    DDX_LookupComboText(false, combo, value);
    EXPECT_EQ(combo.currentText(), QStringLiteral("USD"));
}

TEST_F(LookupTest, DescriptionPopupShowsOneLinePerCode)
{
    EXPECT_EQ(DescribeCodes(cache, 1, QStringLiteral("GBP, XYZ")), (QStringList{"about GBP", "   "}));
    EXPECT_EQ(DescribeCodes(cache, 1, QStringLiteral("US,")), (QStringList{"about USD", "   "})); // prefix; empty code

    LookupComboBox combo(&cache, 0, 1);
    combo.setEditable(true);
    combo.Refill();
    combo.setEditText(QStringLiteral("GBP,XYZ"));
    combo.show();
    ASSERT_TRUE(ExecuteCommand(combo, ID_LOOKUP_DESCRIPTIONS));
    QLabel* popup = combo.Popup().Window();
    ASSERT_NE(popup, nullptr);
    EXPECT_EQ(popup->text(), QStringLiteral("about GBP,\n   "));
    EXPECT_TRUE(popup->isVisible());
    const int lineHeight = QFontMetrics(combo.font()).height() + 1;
    EXPECT_EQ(popup->height(), 2 * lineHeight);

    // The next pop-up replaces it; losing the focus closes it.
    ASSERT_TRUE(ExecuteCommand(combo, ID_LOOKUP_DESCRIPTIONS));
    QLabel* second = combo.Popup().Window();
    EXPECT_NE(second, nullptr);
    Focus(combo, QEvent::FocusOut);
    EXPECT_EQ(combo.Popup().Window(), nullptr);
}

TEST_F(LookupTest, ChangesOfTheTableLeaveWhatIsBeingTypedAsItIs)
{
    LookupComboBox combo(&cache, 0, 1);
    combo.setEditable(true);
    Focus(combo, QEvent::FocusIn);
    // The user has typed "GB" and moved back between the letters.
    combo.lineEdit()->setText(QStringLiteral("GB"));
    combo.lineEdit()->setCursorPosition(1);

    // A row that changes no item (a figure of another column, as prices do) leaves the box alone.
    OnMessagingThread([&] { feed.Update(2, cachetest::Fields(2, "GBP")); });
    Drain();
    EXPECT_EQ(combo.lineEdit()->text(), QStringLiteral("GB"));
    EXPECT_EQ(combo.lineEdit()->cursorPosition(), 1);

    // A new item refills the list under the typing, which keeps its text and cursor.
    OnMessagingThread([&] { feed.Add(9, cachetest::Fields(9, "ZMW")); });
    Drain();
    EXPECT_EQ(Items(combo).last(), QStringLiteral("ZMW"));
    EXPECT_EQ(combo.lineEdit()->text(), QStringLiteral("GB"));
    EXPECT_EQ(combo.lineEdit()->cursorPosition(), 1);
    Focus(combo, QEvent::FocusOut);
}

TEST_F(LookupTest, RightPressInTheEditOpensTheLookupMenuWhoseDescriptionsShowThePopup)
{
    LookupComboBox combo(&cache, 0, 1);
    combo.setEditable(true);
    combo.Refill();
    combo.setEditText(QStringLiteral("GBP"));
    combo.show();
    ASSERT_NE(combo.lineEdit(), nullptr);
    QStringList shown;
    QString described;
    QTimer::singleShot(0, [&] {
        auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        if (!menu) return;
        QAction* descriptions = nullptr;
        for (QAction* a : menu->actions()) {
            shown << a->text();
            if (a->data().toUInt() == ID_LOOKUP_DESCRIPTIONS) descriptions = a;
        }
        menu->close();
        if (!descriptions) return;
        descriptions->trigger();
        // (The test platform activates the pop-up's window, which takes the focus and so closes
        // it again once the menu is gone: it is read here.)
        if (QLabel* popup = combo.Popup().Window()) described = popup->text();
    });
    const QPoint at(5, 5);
    QContextMenuEvent press(QContextMenuEvent::Mouse, at, combo.lineEdit()->mapToGlobal(at));
    QCoreApplication::sendEvent(combo.lineEdit(), &press);
    EXPECT_EQ(shown, QStringList{QStringLiteral("&Descriptions")}) << "the lookup menu, not the edit menu";
    EXPECT_EQ(described, QStringLiteral("about GBP"));
}

// A box whose owner fills it (the order page's Issue box): the edit's right press opens the lookup
// menu, whose Descriptions describe the typed codes from the table.
TEST_F(LookupTest, OwnerFilledBoxOffersTheDescriptionsMenuInsteadOfTheEditMenu)
{
    QComboBox box;
    box.setEditable(true);
    box.addItems({QStringLiteral("GBP"), QStringLiteral("USD")});
    auto* descriptions = new LookupDescriptions(&box, [this]() -> DSTableBase* { return &cache; }, 1);
    box.setEditText(QStringLiteral("GBP, XYZ"));
    box.show();
    QStringList shown;
    QString described;
    QTimer::singleShot(0, [&] {
        auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        if (!menu) return;
        QAction* entry = nullptr;
        for (QAction* a : menu->actions()) {
            shown << a->text();
            if (a->data().toUInt() == ID_LOOKUP_DESCRIPTIONS) entry = a;
        }
        if (entry) entry->trigger();
        menu->close();
    });
    const QPoint at(5, 5);
    QContextMenuEvent press(QContextMenuEvent::Mouse, at, box.lineEdit()->mapToGlobal(at));
    QCoreApplication::sendEvent(box.lineEdit(), &press);
    EXPECT_EQ(shown, QStringList{QStringLiteral("&Descriptions")}) << "the lookup menu, not the edit menu";
    if (QLabel* popup = descriptions->Popup().Window()) described = popup->text();
    EXPECT_EQ(described, QStringLiteral("about GBP,\n   "));
    EXPECT_EQ(box.currentText(), QStringLiteral("GBP, XYZ")) << "the text stays as typed";
}

} // namespace
