// The dialog bases: keys, accelerators, the active working window, copy and paste, help, the view
// rate and colours, menus, pasted rows, forms and the request cycle's wait cursor.
#include "FeDialog.h"

#include "CFEDataObject.h"
#include "ClipboardTarget.h"
#include "Controls.h"
#include "DialogsTestSupport.h"
#include "DropAcceptTable.h"
#include "Menus.h"
#include "ResourceIds.h"
#include "XHandle.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QTest>
#include <QTimer>
#include <QMimeData>
#include <QDragEnterEvent>
#include "QtClipboard.h"
#include <QContextMenuEvent>

#include "ResourceLibrary.h"

#include <algorithm>

#include <gtest/gtest.h>

#include <memory>

using namespace dlgtest;

namespace {

// Counts the dialog's own ends.
class KeyDlg : public CFEDlg {
public:
    using CFEDlg::CFEDlg;
    // The base versions are not called, so an OK or Cancel that arrives is counted and ends
    // nothing by itself.
    void OnOK() override { ++oks; }
    void OnCancel() override { ++cancels; }
    int oks = 0;
    int cancels = 0;
};

// Turns the hooks of CFECurDlg into plain fields: a test sets what the dialog answers (command id,
// colour, accept table) and reads back what it was given (consumed rows, drop point).
class RateDlg : public CFECurDlg {
public:
    explicit RateDlg(std::uint32_t flags, QWidget* parent = nullptr, QString key = QString())
        : CFECurDlg(flags, parent), key_(std::move(key))
    {
    }
    QString GetSettingsKey() override { return key_; }
    COLORREF GetRateColor(const QString& code) override
    {
        // Zero means "no scheme", so black, which is also 0 as a COLORREF, cannot be chosen as the
        // scheme's colour.
        if (schemeColor)
            return schemeColor;
        return code == QLatin1String("USD") ? RGB(200, 230, 200) : code == QLatin1String("EUR") ? RGB(200, 200, 240) : RGB(128, 128, 128);
    }
    std::uint16_t GetCommandId() override { return commandId; }
    QString GetTitle() override { return QStringLiteral("Rate dialog"); }
    const DropAcceptEntry* GetAcceptTable() override { return accept; }
    int ConsumeData(CFEDataObject& data, int x, int y) override
    {
        QString name;
        // Row 0 alone is read, so one entry in consumed stands for one call, however many rows the
        // data holds.
        data.GetText(data.FindColumn(QStringLiteral("issue_name")), 0, name);
        consumed.push_back(name);
        lastPoint = QPoint(x, y);
        return 1;
    }
    void PaintContent(QPainter&) override
    {
        if (throwOnPaint) {
            // The flag is cleared before the throw, so one paint fails and the next one succeeds.
            throwOnPaint = false;
            throw XHandle(2);
        }
    }

    std::uint16_t commandId = 0xFFFF;
    COLORREF schemeColor = 0; // non-zero: every currency has this colour (a changed scheme)
    const DropAcceptEntry* accept = kNothing;
    std::vector<QString> consumed;
    QPoint lastPoint;
    bool throwOnPaint = false;
    // A table holding nothing but its terminating entry: no row of any table is accepted.
    static constexpr DropAcceptEntry kNothing[] = {{0, nullptr, nullptr}};

private:
    QString key_;
};

constexpr DropAcceptEntry kIssues[] = {{1, "Issue", ""}, {0, nullptr, nullptr}};

// Makes the serialised form of a one-row "Issue" table with the single column issue_name, the same
// column ConsumeData looks up. The tests use it as the universal part of clipboard and drag
// content.
std::vector<std::uint8_t> IssueBlock(const QString& name)
{
    CFEDataObject o;
    o.tableName = QStringLiteral("Issue");
    o.AddColumn(QStringLiteral("issue_name"), CFEDataObject::TypeText8);
    o.AddRows(1);
    o.SetCString(0, 0, name);
    return o.WriteToGlobal();
}

void Activate(QWidget* w)
{
    w->show();
    QApplication::setActiveWindow(w->window());
    // The wait matters because keyboard focus takes effect in an active window. A failed assertion
    // here leaves this helper but not the calling test, which goes on with a failure recorded.
    ASSERT_TRUE(QTest::qWaitForWindowActive(w->window()));
}

TEST(CFEDlg, EnterAndEscapeCloseNothing)
{
    TestMainWindow main;
    auto* dlg = new KeyDlg(&main);
    // A QDialog is a window of its own by default; Qt::Widget makes it an embedded child that can
    // serve as the central widget.
    dlg->setWindowFlags(Qt::Widget);
    auto* edit = new QLineEdit(dlg);
    main.setCentralWidget(dlg);
    Activate(&main);
    edit->setFocus();
    QTest::keyClick(edit, Qt::Key_Return);
    QTest::keyClick(edit, Qt::Key_Escape);
    QTest::keyClick(dlg, Qt::Key_Enter, Qt::KeypadModifier);
    EXPECT_TRUE(dlg->isVisible());
    // Return in the edit and Enter on the keypad make two OKs; the one Escape makes the single
    // cancel.
    EXPECT_EQ(dlg->oks, 2);
    EXPECT_EQ(dlg->cancels, 1);

    // A free dialog is not ended by them either, nor by reject() (the window's close button).
    KeyDlg free;
    free.show();
    QTest::keyClick(&free, Qt::Key_Escape);
    free.reject();
    EXPECT_TRUE(free.isVisible());
    // Escape and reject() both arrive at OnCancel, one count apiece, and the dialog stays visible
    // after both.
    EXPECT_EQ(free.cancels, 2);
}

TEST(CFEDlg, MainWindowAcceleratorsWorkWhileAnEditHasTheFocus)
{
    TestMainWindow main;
    int runs = 0;
    auto* print = new QAction(&main);
    // Ctrl+C is chosen because a line edit normally claims it for its own copy. The count of 1
    // shows that the main window's action wins even with text selected in the focused edit.
    print->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_C));
    print->setShortcutContext(Qt::WindowShortcut);
    QObject::connect(print, &QAction::triggered, [&] { ++runs; });
    main.addAction(print);

    auto* dlg = new KeyDlg(&main);
    dlg->setWindowFlags(Qt::Widget);
    auto* edit = new QLineEdit(QStringLiteral("abc"), dlg);
    main.setCentralWidget(dlg);
    Activate(&main);
    edit->setFocus();
    edit->selectAll();
    QTest::keyClick(edit, Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(runs, 1);
    // A key that is no accelerator stays the edit's.
    QTest::keyClick(edit, Qt::Key_End);
    QTest::keyClick(edit, Qt::Key_X);
    EXPECT_EQ(edit->text(), QStringLiteral("abcx"));
    EXPECT_EQ(runs, 1);
}

TEST(CFEDlg, TheDialogIsTheActiveWindowWhileItIsUsedAndLeavesItWhenDestroyed)
{
    TestMainWindow main;
    auto* holder = new QWidget(&main);
    main.setCentralWidget(holder);
    auto* dlg = new RateDlg(0, holder);
    dlg->setWindowFlags(Qt::Widget);
    dlg->setGeometry(0, 0, 200, 100);
    auto* edit = new QLineEdit(dlg);
    Activate(&main);
    // Two ways of becoming active are tried: a click in a child control, then, after the frame's
    // record is cleared, focus given to the dialog itself.
    QTest::mouseClick(edit, Qt::LeftButton);
    EXPECT_EQ(main.Active(), dlg);
    main.SetActiveWorkingWindow(nullptr);
    dlg->setFocus();
    EXPECT_EQ(main.Active(), dlg);
    // The frame's commands reach the active dialog.
    int runs = 0;
    // The handler is registered on the dialog, but the command is sent to the frame, so a run
    // proves that the frame passes it on to its active window.
    dlg->HandleCommand(5123, [&] { ++runs; });
    EXPECT_TRUE(ExecuteCommand(main, 5123));
    EXPECT_EQ(runs, 1);
    // The frame holds a pointer to the active window. Destroying the dialog has to clear it, or
    // the next command would go to a dead object.
    delete dlg;
    EXPECT_EQ(main.Active(), nullptr);
}

TEST(CFEDlg, CopyNeedsASelectionAndTextPasteNeedsAnEdit)
{
    TestMainWindow main;
    auto* dlg = new RateDlg(0, &main);
    dlg->setWindowFlags(Qt::Widget);
    auto* edit = new QLineEdit(QStringLiteral("hello"), dlg);
    auto* box = new QCheckBox(dlg);
    box->move(0, 40);
    main.setCentralWidget(dlg);
    Activate(&main);
    ClipboardTarget* clip = GetClipboardTarget();
    ASSERT_NE(clip, nullptr);
    ClipboardContent text;
    text.text8 = "pasted";
    ASSERT_TRUE(clip->Put(text));

    edit->setFocus();
    // With nothing selected there is nothing to copy, while paste depends on the clipboard's text
    // and an edit having the focus, so the two states differ here.
    edit->deselect();
    EXPECT_FALSE(QueryCommand(*dlg, ID_EDIT_COPY).enabled);
    EXPECT_TRUE(QueryCommand(*dlg, ID_EDIT_PASTE).enabled);
    edit->setSelection(0, 4);
    EXPECT_TRUE(QueryCommand(*dlg, ID_EDIT_COPY).enabled);
    ExecuteCommand(*dlg, ID_EDIT_COPY);
    EXPECT_EQ(clip->Get().text8, std::optional<std::string>("hell"));

    // The copy above left "hell" on the clipboard, so the text is put there again before the
    // paste.
    ASSERT_TRUE(clip->Put(text));
    // Selecting the five letters of "hello" makes the paste replace them; with a bare cursor the
    // text would be inserted beside them.
    edit->setSelection(0, 5);
    ExecuteCommand(*dlg, ID_EDIT_PASTE);
    EXPECT_EQ(edit->text(), QStringLiteral("pasted"));

    // A check box takes no text, so moving the focus to it disables both commands although the
    // clipboard still has text.
    box->setFocus();
    EXPECT_FALSE(QueryCommand(*dlg, ID_EDIT_COPY).enabled);
    EXPECT_FALSE(QueryCommand(*dlg, ID_EDIT_PASTE).enabled);
    // Unless the dialog takes the clipboard's rows.
    dlg->accept = kIssues;
    ClipboardContent rows;
    rows.universal = IssueBlock(QStringLiteral("GAZP"));
    ASSERT_TRUE(clip->Put(rows));
    EXPECT_TRUE(QueryCommand(*dlg, ID_EDIT_PASTE).enabled);
    ExecuteCommand(*dlg, ID_EDIT_PASTE);
    EXPECT_EQ(dlg->consumed, std::vector<QString>{QStringLiteral("GAZP")});
    // A paste has no drop point, so ConsumeData is given 0, 0.
    EXPECT_EQ(dlg->lastPoint, QPoint(0, 0));
    // With the focus in a field, a row the dialog takes is loaded; its text form does not go into
    // the field (it would replace what the field holds).
    edit->setText(QStringLiteral("kept"));
    edit->setFocus();
    edit->selectAll();
    // The clipboard now offers both forms at once. The edit is focused and fully selected, so a
    // wrong choice of the text form would show as a lost "kept".
    rows.text8 = "GAZP\tGazprom";
    ASSERT_TRUE(clip->Put(rows));
    ExecuteCommand(*dlg, ID_EDIT_PASTE);
    EXPECT_EQ(dlg->consumed, (std::vector<QString>{QStringLiteral("GAZP"), QStringLiteral("GAZP")}));
    EXPECT_EQ(edit->text(), QStringLiteral("kept"));
    // The focus is still in the edit, where a text form alone would enable paste. It is removed so
    // that the next check depends on the table name.
    rows.text8.reset();
    // Rows of another table are refused.
    rows.universal = [] {
        CFEDataObject o;
        o.tableName = QStringLiteral("Firm");
        o.AddColumn(QStringLiteral("firm_name"), CFEDataObject::TypeText8);
        return o.WriteToGlobal();
    }();
    ASSERT_TRUE(clip->Put(rows));
    EXPECT_FALSE(QueryCommand(*dlg, ID_EDIT_PASTE).enabled);
}

TEST(CFEDlg, HelpIdReachesEveryDescendantAndF1OpensIt)
{
    FakeDialogs dialogs;
    KeyDlg dlg;
    // Builds a chain of three, dlg, inner and deep, so the id has to travel through two levels to
    // reach the last one.
    auto* inner = new RateDlg(0, &dlg);
    auto* deep = new KeyDlg(inner);
    deep->setWindowFlags(Qt::Widget);
    EXPECT_EQ(SendFeMessage(&dlg, UM_SETHELPID, 25), 1);
    // The answer tells whether the id changed: 1 the first time, 0 when 25 is set again.
    EXPECT_EQ(SendFeMessage(&dlg, UM_SETHELPID, 25), 0);
    EXPECT_EQ(deep->GetHelpId(), 25);
    QTest::keyClick(&dlg, Qt::Key_F1);
    // After -1 the dialog has no help id of its own, and F1 then asks for context 0, the second
    // entry in the recorded list.
    SendFeMessage(&dlg, UM_SETHELPID, static_cast<std::uintptr_t>(-1));
    QTest::keyClick(&dlg, Qt::Key_F1);
    EXPECT_EQ(dialogs.helps, (std::vector<int>{25, 0}));
}

// ---- view rate ----

TEST(CFECurDlg, ARateRootStartsFromItsEntryOrTheBaseCurrencyAndWritesItBack)
{
    // Declared before the dialogs so that it outlives them: a rate root writes its currency to the
    // profile when it goes, and the file must still be there.
    TempProfile profile;
    FakeRateSource rates;
    rates.default_ = QStringLiteral("USD");
    rates.rates = {{QStringLiteral("USD"), QStringLiteral("1")}, {QStringLiteral("EUR"), QStringLiteral("0.9")}};
    QWidget plain; // no framework window: the dialog is a rate root
    {
        // The profile has no entry yet, so the dialog starts from the source's default, USD.
        // Leaving this block destroys it, which is what writes EUR for the check that follows.
        RateDlg dlg(FEW_RATE, &plain, QStringLiteral("CTestDlg"));
        dlg.Create();
        EXPECT_TRUE(dlg.IsRateRoot());
        EXPECT_EQ(dlg.GetViewCurrency(), QStringLiteral("USD"));
        EXPECT_FALSE(dlg.GetViewRate().IsUndefined());
        EXPECT_EQ(dlg.palette().color(QPalette::Window), QColor(200, 230, 200));
        const QString eur = QStringLiteral("EUR");
        // The message carries the address of the QString, so the string has to stay alive until
        // the call returns.
        EXPECT_EQ(SendFeMessage(&dlg, UM_SETVIEWCURRENCY, reinterpret_cast<std::uintptr_t>(&eur)), 1);
    }
    EXPECT_EQ(profile.Read(QStringLiteral("ViewRate"), QStringLiteral("CTestDlg")), QStringLiteral("EUR"));
    // The same key finds the entry just written, so EUR comes from the profile and not from the
    // default, which is still USD.
    RateDlg again(FEW_RATE, &plain, QStringLiteral("CTestDlg"));
    again.Create();
    EXPECT_EQ(again.GetViewCurrency(), QStringLiteral("EUR"));
    EXPECT_EQ(again.palette().color(QPalette::Window), QColor(200, 200, 240));

    // New colours are taken only when all colours changed.
    again.schemeColor = RGB(10, 20, 30);
    // Both notices are answered with 1, so the return value does not tell whether colours were
    // reloaded; the palette does. After 5299 it still has the EUR colour.
    EXPECT_EQ(SendFeMessage(&again, UM_OPTIONSCHANGED, 5299), 1);
    EXPECT_EQ(again.palette().color(QPalette::Window), QColor(200, 200, 240));
    EXPECT_EQ(SendFeMessage(&again, UM_OPTIONSCHANGED, ID_ALL_COLORS_CHANGED), 1);
    EXPECT_EQ(again.palette().color(QPalette::Window), QColor(10, 20, 30));
    EXPECT_EQ(again.GetBackgroundColor(), RGB(10, 20, 30));
}

TEST(CFECurDlg, AChildTakesItsParentsCurrencyAndPassesChangesBothWays)
{
    TempProfile profile;
    FakeRateSource rates;
    rates.default_ = QStringLiteral("USD");
    CFECurWnd parent(FEW_RATE);
    parent.Create();
    const QString eur = QStringLiteral("EUR");
    // The parent is moved off the default USD before the dialog exists, so finding EUR in the
    // dialog and its child proves it was inherited.
    SendFeMessage(&parent, UM_SETVIEWCURRENCY, reinterpret_cast<std::uintptr_t>(&eur));
    auto* dlg = new RateDlg(FEW_RATE, &parent, QStringLiteral("CChildDlg"));
    dlg->Create(); // a dialog is made before its controls
    auto* child = new CFECurWnd(FEW_RATE, dlg);
    child->Create();
    EXPECT_FALSE(dlg->IsRateRoot());
    EXPECT_EQ(dlg->GetViewCurrency(), QStringLiteral("EUR"));
    EXPECT_EQ(child->GetViewCurrency(), QStringLiteral("EUR"));

    const QString rub = QStringLiteral("RUB");
    // The change enters at the middle of the chain and must go both up to the parent and down to
    // the child.
    SendFeMessage(dlg, UM_SETVIEWCURRENCY, reinterpret_cast<std::uintptr_t>(&rub));
    EXPECT_EQ(parent.GetViewCurrency(), rub);
    EXPECT_EQ(child->GetViewCurrency(), rub);
    // A child writes no entry of its own.
    delete dlg;
    EXPECT_EQ(profile.Read(QStringLiteral("ViewRate"), QStringLiteral("CChildDlg")), QString());
}

TEST(CFECurDlg, WithoutTheRateFlagItKeepsTheDialogColoursAndNoRateItems)
{
    FakeRateSource rates;
    rates.default_ = QStringLiteral("USD");
    rates.menu = {QStringLiteral("USD"), QStringLiteral("EUR")};
    RateDlg plainDlg(0);
    // Taken before Create() as the reference, since Create() is where a rate dialog would take on
    // its currency's colour.
    const QColor before = plainDlg.palette().color(QPalette::Window);
    plainDlg.Create();
    const QString eur = QStringLiteral("EUR");
    EXPECT_EQ(SendFeMessage(&plainDlg, UM_SETVIEWCURRENCY, reinterpret_cast<std::uintptr_t>(&eur)), 0);
    EXPECT_EQ(plainDlg.GetViewCurrency(), QString());
    EXPECT_EQ(plainDlg.palette().color(QPalette::Window), before);
    EXPECT_EQ(plainDlg.GetBackgroundColor(), GetSysColor(COLOR_BTNFACE));
    QMenu menu;
    // The menu is still empty after this request, so the same object can serve the rate dialog
    // below.
    SendFeMessage(&plainDlg, UM_BUILDMENU, reinterpret_cast<std::uintptr_t>(&menu), BUILDMENU_ADDRATES);
    EXPECT_TRUE(menu.actions().isEmpty());

    RateDlg rateDlg(FEW_RATE);
    rateDlg.Create();
    SendFeMessage(&rateDlg, UM_BUILDMENU, reinterpret_cast<std::uintptr_t>(&menu), BUILDMENU_ADDRATES);
    // Ids count up from 1023 in the order of the source's list: USD is 1023 and EUR 1024. With two
    // currencies, 1025 must not exist.
    EXPECT_NE(FindMenuItem(&menu, 1023), nullptr);
    EXPECT_NE(FindMenuItem(&menu, 1024), nullptr);
    EXPECT_EQ(FindMenuItem(&menu, 1025), nullptr);
    // Running the second item selects EUR, and the check mark moves with the view currency.
    ExecuteCommand(rateDlg, 1024);
    EXPECT_EQ(rateDlg.GetViewCurrency(), eur);
    EXPECT_TRUE(QueryCommand(rateDlg, 1024).checked);
    EXPECT_FALSE(QueryCommand(rateDlg, 1023).checked);
}

TEST(CFECurDlg, TheRateBackgroundShowsBehindTextsButNotInEdits)
{
    FakeRateSource rates;
    rates.default_ = QStringLiteral("EUR");
    QWidget host;
    auto* dlg = new RateDlg(FEW_RATE, &host);
    dlg->setWindowFlags(Qt::Widget);
    dlg->setGeometry(0, 0, 200, 80);
    auto* label = new QLabel(QStringLiteral("Price"), dlg);
    label->setGeometry(5, 5, 60, 20);
    auto* edit = new QLineEdit(dlg);
    edit->setGeometry(80, 5, 100, 24);
    host.resize(200, 80);
    host.show();
    const QImage shot = host.grab().toImage();
    // The first point is bare dialog. The second lies in the label, which covers x 5 to 65 and y 5
    // to 25; the third is inside the edit, which starts at x 80 and keeps its own background.
    EXPECT_EQ(shot.pixelColor(150, 60), QColor(200, 200, 240));
    EXPECT_EQ(shot.pixelColor(60, 8), QColor(200, 200, 240)); // right part of the label
    EXPECT_NE(shot.pixelColor(130, 17), QColor(200, 200, 240));
}

TEST(CFECurDlg, APaintThatMeetsAnUndefinedRateFallsBackToTheDefaultCurrency)
{
    FakeRateSource rates;
    rates.default_ = QStringLiteral("USD");
    QWidget host;
    auto* dlg = new RateDlg(FEW_RATE, &host);
    dlg->setWindowFlags(Qt::Widget);
    dlg->resize(50, 50);
    host.show();
    const QString eur = QStringLiteral("EUR");
    SendFeMessage(dlg, UM_SETVIEWCURRENCY, reinterpret_cast<std::uintptr_t>(&eur));
    // The exception is raised inside the next paint, which grab() runs at once. The dialog has to
    // catch it there and go from EUR back to the default.
    dlg->throwOnPaint = true;
    dlg->grab();
    EXPECT_EQ(dlg->GetViewCurrency(), QStringLiteral("USD"));
    dlg->grab(); // paints normally now
    EXPECT_EQ(dlg->GetViewCurrency(), QStringLiteral("USD"));
}

TEST(CFECurDlg, MenuRequestsReachChildrenThenAddOwnAndStopOrderItems)
{
    FakeRateSource rates;
    RateDlg dlg(FEW_STOPORDERS_ON);
    dlg.commandId = 5300;
    // The inner dialog is a child with its own command id, so the order of the items shows who was
    // asked first: 5301 from the child, 5300 from the dialog itself, then the stop-order item.
    auto* inner = new RateDlg(0, &dlg);
    inner->commandId = 5301;
    QMenu menu;
    SendFeMessage(&dlg, UM_BUILDMENU, reinterpret_cast<std::uintptr_t>(&menu), BUILDMENU_OWNITEM | BUILDMENU_STOPORDERS);
    ASSERT_EQ(menu.actions().size(), 3);
    EXPECT_EQ(CommandIdOf(menu.actions()[0]), 5301u);
    EXPECT_EQ(CommandIdOf(menu.actions()[1]), 5300u);
    EXPECT_EQ(menu.actions()[1]->text(), QStringLiteral("Rate dialog"));
    EXPECT_EQ(CommandIdOf(menu.actions()[2]), ID_VIEW_STOP_ORDERS);
    EXPECT_TRUE(menu.actions()[2]->isChecked());
    // The flag FEW_STOPORDERS_ON starts the view switched on, so one run of the command turns it
    // off.
    ExecuteCommand(dlg, ID_VIEW_STOP_ORDERS);
    EXPECT_FALSE(dlg.GetStopOrdersView());

    // The pane menu sends the request to every window of the tree: the inner dialog hears it from
    // its parent and again directly, and still adds its item once.
    QMenu pane;
    BuildMenuOfTree(&dlg, &pane);
    ASSERT_EQ(pane.actions().size(), 2);
    EXPECT_EQ(CommandIdOf(pane.actions()[0]), 5301u);
    EXPECT_EQ(CommandIdOf(pane.actions()[1]), 5300u);
}

TEST(CFECurDlg, CreateFromTemplateBuildsTheFormAsAChild)
{
    FakeRateSource rates;
    // The form is registered under an id, and the function fills the dialog with controls. An id
    // without a form, such as 9999, makes CreateFromTemplate fail.
    RegisterDialogForm(9001, [](QWidget* d) {
        auto* e = new QLineEdit(d);
        SetControlId(e, 5405);
        return true;
    });
    QWidget parent;
    RateDlg dlg(0);
    EXPECT_FALSE(dlg.CreateFromTemplate(9999, &parent));
    ASSERT_TRUE(dlg.CreateFromTemplate(9001, &parent));
    EXPECT_EQ(dlg.parentWidget(), &parent);
    EXPECT_FALSE(dlg.isWindow());
    EXPECT_TRUE(dlg.IsCreated());
    EXPECT_NE(GetDlgItemAs<QLineEdit>(&dlg, 5405), nullptr);
    // Creation announced the dialog to the rate source exactly once, under its own window id, even
    // though it has no rate flag.
    EXPECT_EQ(rates.joined, std::vector<WindowId>{dlg.Id()});
}

// The dialog's request cycle runs under the wait cursor and through the installed messaging.
TEST(CFECurDlg, SendRequestRunsTheCycleUnderTheWaitCursor)
{
    // Builds and frees messages through the library's own functions but sends nothing. The comma
    // expression in SendMsg counts the call and yields 0, which reaches HandleReply as a failed
    // send.
    struct NoNet final : RequestMessaging {
        int ConstructMsg(CommServMsg* m) override { return CommServConstructMsg(m); }
        void DestructMsg(CommServMsg* m) override { CommServDestructMsg(m); }
        int SendMsg(CommServMsg*, CommServMsg*) override { return ++sends, 0; }
        int PostMsg(CommServMsg*) override { return 1; }
        int sends = 0;
    } net;
    SetRequestMessaging(&net);
    struct Sender : RateDlg {
        Sender() : RateDlg(0) {}
        bool ComposeRequest(int, MsgRecord&, CommServMsg&, int&) override
        {
            // The cursor is sampled while the request is being composed, in the middle of the
            // cycle, because it is gone again once SendRequest returns.
            waitShown = QApplication::overrideCursor() && QApplication::overrideCursor()->shape() == Qt::WaitCursor;
            return true;
        }
        void HandleReply(MsgRecord&, const CommServMsg& reply, int& result) override
        {
            text = JudgeCoreMsgReply(result, &reply).text;
        }
        bool waitShown = false;
        QString text;
    } dlg;
    EXPECT_EQ(dlg.SendRequest(1), 0);
    // The installed pointer refers to a local object, so it is taken out before that object goes.
    SetRequestMessaging(nullptr);
    EXPECT_TRUE(dlg.waitShown);
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
    EXPECT_EQ(net.sends, 1);
    EXPECT_EQ(dlg.text, QStringLiteral("Send Failed"));
}

} // namespace

namespace {

// The command ids of the popup a right click opens (closed again at once).
std::vector<unsigned> ShownMenu(QWidget* w)
{
    std::vector<unsigned> ids;
    // The timer is set before the event is sent because the open menu runs its own event loop
    // inside sendEvent. The timer fires in that loop, reads the items and closes the menu; without
    // it the call would not return.
    QTimer::singleShot(0, [&ids] {
        if (auto* m = qobject_cast<QMenu*>(QApplication::activePopupWidget())) {
            // Entries with command id 0, such as separators, are left out, and submenus are not
            // entered.
            for (QAction* a : m->actions())
                if (CommandIdOf(a))
                    ids.push_back(CommandIdOf(a));
            m->close();
        }
    });
    QContextMenuEvent e(QContextMenuEvent::Mouse, QPoint(5, 5), w->mapToGlobal(QPoint(5, 5)));
    QApplication::sendEvent(w, &e);
    return ids;
}

bool Has(const std::vector<unsigned>& ids, unsigned id) { return std::find(ids.begin(), ids.end(), id) != ids.end(); }

TEST(CFEDlg, ContextMenusFollowTheKindAndTheTestSwitch)
{
    // The context menus are built from the resource file, so nothing below can work if it fails to
    // load.
    ASSERT_TRUE(LoadResourceFile(QStringLiteral(VORNA_RESOURCE_FILE)));
    FakeRateSource rates;
    rates.menu = {QStringLiteral("USD"), QStringLiteral("EUR")};
    TestMainWindow main;
    // Declared after main, so both dialogs are destroyed first and take themselves off its child
    // list; otherwise main would try to delete objects on the stack.
    KeyDlg plain(&main);
    RateDlg rated(FEW_RATE | FEW_STOPORDERS_OFF, &main);
    for (QWidget* w : {static_cast<QWidget*>(&plain), static_cast<QWidget*>(&rated)}) {
        w->setWindowFlags(Qt::Widget);
        w->resize(100, 60);
    }
    main.resize(300, 200);
    main.show();
    rated.Create();

    std::vector<unsigned> ids = ShownMenu(&plain); // the working-window menu
    EXPECT_TRUE(Has(ids, ID_EDIT_COPY));
    EXPECT_FALSE(Has(ids, ID_REMOVE_ROW));
    EXPECT_FALSE(Has(ids, 1204));
    ids = ShownMenu(&rated); // the list menu with the rate and stop-order items
    EXPECT_TRUE(Has(ids, ID_REMOVE_ROW));
    EXPECT_TRUE(Has(ids, 1023) && Has(ids, 1024));
    EXPECT_TRUE(Has(ids, ID_VIEW_STOP_ORDERS));

    // The switch is global. Both menus are collected first and the switch is put back before the
    // checks, so later tests run in normal mode.
    SetFrameworkTestMode(true);
    const std::vector<unsigned> plainTest = ShownMenu(&plain);
    const std::vector<unsigned> ratedTest = ShownMenu(&rated);
    SetFrameworkTestMode(false);
    EXPECT_TRUE(Has(plainTest, 1204));
    EXPECT_TRUE(Has(ratedTest, 1204));
    EXPECT_TRUE(Has(ratedTest, 1023));
}

} // namespace

namespace {

TEST(CFECurDlg, DroppedRowsReachConsumeDataWithTheDropPoint)
{
    FakeRateSource rates;
    // Without FEW_DROPTARGET, Create() leaves the widget closed to drops.
    RateDlg noTarget(0);
    noTarget.Create();
    EXPECT_FALSE(noTarget.acceptDrops());

    RateDlg dlg(FEW_DROPTARGET);
    dlg.accept = kIssues;
    dlg.Create();
    EXPECT_TRUE(dlg.acceptDrops());
    ClipboardContent rows;
    rows.universal = IssueBlock(QStringLiteral("ROSN"));
    // The events hold a plain pointer to this data, so the test keeps ownership until the last of
    // them has been sent.
    std::unique_ptr<QMimeData> mime(ToMimeData(rows));
    QDragEnterEvent enter(QPoint(12, 7), Qt::CopyAction, mime.get(), Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&dlg, &enter);
    EXPECT_TRUE(enter.isAccepted());
    // The drop uses the same point as the enter event, and 12, 7 must arrive in ConsumeData
    // unchanged.
    QDropEvent drop(QPointF(12, 7), Qt::CopyAction, mime.get(), Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&dlg, &drop);
    EXPECT_EQ(dlg.consumed, std::vector<QString>{QStringLiteral("ROSN")});
    EXPECT_EQ(dlg.lastPoint, QPoint(12, 7));

    // The table is consulted anew for the next drag: after the switch to the empty one, the same
    // rows are refused.
    dlg.accept = RateDlg::kNothing; // another dialog's rows: refused, nothing taken
    QDragEnterEvent refused(QPoint(12, 7), Qt::CopyAction, mime.get(), Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&dlg, &refused);
    EXPECT_FALSE(refused.isAccepted());
}

} // namespace

namespace {

TEST(CFEDlg, AnEmbeddedDialogStaysWhereItsOwnerPutIt)
{
    QWidget host;
    host.resize(400, 300);
    auto* dlg = new KeyDlg(&host);
    dlg->setWindowFlags(Qt::Widget);
    dlg->resize(100, 50);
    host.show();
    EXPECT_TRUE(dlg->isVisible());
    // Centring over the owner, as a dialog window does, would put it at 150, 125 (half of 400 -
    // 100 and of 300 - 50). An embedded one has to stay at its given place.
    EXPECT_EQ(dlg->pos(), QPoint(0, 0));
}

} // namespace

// A working dialog given a parent is a pane of it; run modally it is a dialog window again.
TEST(CurDlgWindowKind, AChildPaneUnlessRunModally)
{
    QWidget owner;
    owner.resize(400, 300);
    auto* pane = new CFECurDlg(0, &owner);
    owner.show();
    pane->show();
    // Showing the pane must not turn it into a window; its top-level window stays the owner.
    EXPECT_FALSE(pane->isWindow());
    EXPECT_EQ(pane->window(), &owner);

    CFECurDlg modal(0, &owner);
    bool wasWindow = false;
    // exec() does not return until the dialog ends, so the timer is set beforehand. It notes the
    // window state while the dialog is running and then ends it.
    QTimer::singleShot(0, &modal, [&] {
        wasWindow = modal.isWindow() && modal.isVisible();
        modal.EndDialog(0);
    });
    modal.exec();
    EXPECT_TRUE(wasWindow);

    // With no parent to be a pane of, the dialog is a window from the start.
    CFECurDlg free(0);
    EXPECT_TRUE(free.isWindow());
}
