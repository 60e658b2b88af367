/*
 * Shows one message at a time in a strip: the newest admin message if there is one, otherwise the
 * first news row, with a count of all that wait. Cache notices arrive on the messaging thread and
 * are only posted to the window; OnRefresh then shows a critical row in a box or asks for a
 * redraw. Redraws are gathered into one Apply, which computes a HotLineView under the data lock
 * and puts it into the controls. The buttons and the drag act on that last computed view.
 * CreateHotLine must run before the strip can show anything.
 */
#include "HotLineWnd.h"

#include "CodePage.h"
#include "ColorRef.h"
#include "CommConnection.h"
#include "Controls.h"
#include "DataPorts.h"
#include "FormatText.h"
#include "Notifier.h"
#include "OnCommServMessage.h"
#include "Profile.h"
#include "ProfileWriteGuard.h"
#include "TradeSupport.h"
#include "ViewRate.h"

#include <QApplication>
#include <QFontMetrics>
#include <QFrame>
#include <QLabel>
#include <QMouseEvent>
#include <QPalette>
#include <QPushButton>
#include <QResizeEvent>
#include <QTimer>

#include <algorithm>

namespace {

constexpr int kButton1 = 1;
constexpr int kButton2 = 2;
constexpr int kTextId = 1000;
constexpr int kTimeId = 1001;
constexpr int kCountId = 1002;
constexpr int kColorGroup = 50;
constexpr unsigned kAllColorsChanged = 57649;

// Keeps the last two digits: 7 gives "07" and the year 2024 gives "24".
QString TwoDigits(unsigned v) { return QStringLiteral("%1").arg(v % 100, 2, 10, QLatin1Char('0')); }

// Every notice of the cache asks the window to look again; nothing else runs on the messaging thread.
void PostRefresh(void* context)
{
    // The context carries the window's id, not its address, so the notifying thread never touches
    // the window object.
    PostFeMessage(static_cast<WindowId>(reinterpret_cast<std::uintptr_t>(context)), UM_HOTLINEREFRESH, 0, 0);
}
void PostRefresh2(void* context, std::int32_t) { PostRefresh(context); }
void PostRefresh3(void* context, std::int32_t, std::int32_t) { PostRefresh(context); }
// The listener's slots take different arguments; the three wrappers only drop them, as every
// notice has the same effect.
const TableListener kRefreshListener = {PostRefresh, PostRefresh3, PostRefresh2, PostRefresh2, PostRefresh2};

} // namespace

// ---- widget-free parts ------------------------------------------------------------------------

void HotLineAdminStack::Push(const PackedTime& time, const QString& text)
{
    items_.push_front(HotLineMessage{time, text});
    // New messages go in at the front, so the one dropped at the limit is the oldest.
    if (items_.size() > kMaxMessages) items_.pop_back();
}

void HotLineAdminStack::PopFront()
{
    if (!items_.empty()) items_.pop_front();
}

HotLineNewsCache::HotLineNewsCache(const PackedTime& start, std::int32_t stackNews, DSConnectionManager& manager)
    : DSTableCache(false, manager), start_(start), stackNews_(stackNews)
{
    NewsRow::LoadColors();
}

HotLineNewsCache::~HotLineNewsCache() { Close(); }

int HotLineNewsCache::InsertRow(NewsRow& row)
{
    // Only what arrives after the strip was made.
    if (PackedTimeCompare(row.moment, start_) <= 0) return 0;
    if (stackNews_ == 1) {
        // Only the newest row stays; each removal is told.
        while (GetRowCount() > 0) DeleteRowById(GetRowId(GetRowCount() - 1));
    }
    // A stack value of 0 or less keeps no news, 1 keeps only the latest arrival, and from 2 up
    // this method sets no limit on the rows.
    if (stackNews_ <= 0) return 0;
    return DSTableCache::InsertRow(row);
}

QString HotLineTimeText(const PackedTime& t)
{
    return TwoDigits(t.day) + u'/' + TwoDigits(t.month) + u'/' + TwoDigits(t.year) + u' ' + TwoDigits(t.hour) +
           u':' + TwoDigits(t.minute);
}

QString CriticalNewsText(const NewsRow& row)
{
    return u'(' + HotLineTimeText(row.moment) + u':' + TwoDigits(row.moment.second) + QStringLiteral(")  ") +
           row.subject;
}

std::int32_t NormalizeStackAdmin(std::int32_t value) { return value <= 0 ? 1 : value; }

// Reads the rows of the cache, so the caller holds the data lock, as Apply does. An admin message
// hides news until it is dismissed, but both are counted: two admin messages and three rows show
// "5", and an empty strip shows no number.
HotLineView ComputeHotLineView(const HotLineAdminStack& admin, HotLineNewsCache& news, const QString& lastSource)
{
    HotLineView view;
    // The last news source is carried over while no row is shown. An admin message has kind 1, so
    // its text colour still depends on that source.
    view.newsSource = lastSource;
    const std::int32_t rows = news.GetRowCount();
    if (!admin.Empty()) {
        view.mode = 1;
        view.message = admin.Front().text;
        view.time = HotLineTimeText(admin.Front().time);
        view.kind = 1;
        view.button = QStringLiteral("Admin");
    } else if (rows > 0 && news.SelectRow(0)) {
        const NewsRow& row = *news.CurrentRow();
        view.mode = 2;
        view.time = row.GetColumnText(0);
        view.message = row.GetColumnText(2);
        view.kind = row.important ? 1 : 2;
        view.button = row.source_id;
        view.newsId = row.id;
        view.newsSource = row.source_id;
    }
    const std::size_t count = admin.Size() + static_cast<std::size_t>(rows);
    view.count = count ? QString::number(count) : QString();
    // The blank sets the text off from the frame and is added even to an empty message; whether
    // there is something to show is told by the mode, not by this text.
    view.message = u' ' + view.message;
    return view;
}

// Kind 2, ordinary news, takes item 5 whatever its source. Kind 1, an important row or an admin
// message, takes 15 for QEL and 16 otherwise.
int HotLineTextColorItem(const QString& source, std::int32_t kind)
{
    if (kind != 1) return 5;
    return source == u"QEL" ? 15 : 16;
}

// The order is count, time, text, first button, second button, with b as the row unit. For cx =
// 1000 and b = 20 they start at 0, 40, 140, 880 and 980 with widths 40, 100, 734, 96 and 20. The
// text takes what is left over, and the max calls keep a narrow strip from giving negative widths.
std::array<QRect, 5> HotLineLayout(int cx, int b)
{
    const int h = b - 2;
    return {QRect(0, 2, 2 * b, h), QRect(2 * b, 2, 5 * b, h), QRect(7 * b, 2, std::max(0, cx - 13 * b - 6), h),
            QRect(cx - 6 * b, 2, std::max(0, 5 * b - 4), h), QRect(cx - b, 2, b, h)};
}

// ---- CHotLineWnd ------------------------------------------------------------------------------

CHotLineWnd::CHotLineWnd(DSConnectionManager* manager, std::function<PackedTime()> now)
    : CFECurWnd(0), manager_(ManagerOf(manager)),
      now_(now ? std::move(now) : std::function<PackedTime()>(vorna::detail::ServerTimeNow))
{
    HandleMessage(UM_HOTLINEREFRESH, [this](FeMessage&) -> std::intptr_t {
        OnRefresh();
        return 0;
    });
    HandleMessage(UM_ADMINMESSAGE, [this](FeMessage& m) -> std::intptr_t {
        OnAdminMessage(m);
        return 0;
    });
    // Answered with 0 and nothing else done, so a login does not change the strip.
    HandleMessage(UM_LOGINOK, [](FeMessage&) -> std::intptr_t { return 0; });
    HandleMessage(UM_OPTIONSCHANGED, [this](FeMessage& m) -> std::intptr_t {
        if (m.wparam == kAllColorsChanged) {
            ApplyColors();
            update();
        }
        return 0;
    });
}

CHotLineWnd::~CHotLineWnd()
{
    // The listener goes first, so closing the cache in reset() below posts nothing more to this
    // window. The window lists are left only if CreateHotLine joined them.
    if (news_) news_->RemoveListener(ContextOfWindow(Id()));
    if (joined_) {
        CommConnection::RemoveCommandersWindow(Id());
        CommConnection::RemoveStateWindow(Id());
    }
    news_.reset();
}

int CHotLineWnd::RowUnit() const { return HotLineRowUnit(fontMetrics()); }

// A font 16 pixels high gives a unit of 20. The host uses the same formula, so the height it
// reserves agrees with the layout.
int HotLineRowUnit(const QFontMetrics& metrics) { return metrics.height() + 4; }

// Called once after construction. Until then news_ and the labels are null, which is why the
// handlers test them.
void CHotLineWnd::CreateHotLine(QWidget* parent, int controlId)
{
    if (parent) setParent(parent);
    SetControlId(this, controlId);
    // 1. The children.
    button1_ = new QPushButton(this);
    button2_ = new QPushButton(QStringLiteral("X"), this);
    SetControlId(button1_, kButton1);
    SetControlId(button2_, kButton2);
    text_ = new QLabel(this);
    time_ = new QLabel(this);
    count_ = new QLabel(this);
    SetControlId(text_, kTextId);
    SetControlId(time_, kTimeId);
    SetControlId(count_, kCountId);
    text_->setTextFormat(Qt::PlainText);
    text_->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    time_->setAlignment(Qt::AlignCenter);
    count_->setAlignment(Qt::AlignCenter);
    for (QLabel* label : {text_, time_, count_}) {
        label->setFrameStyle(QFrame::Panel | QFrame::Sunken);
        label->setAutoFillBackground(true);
    }
    // A click on the strip must not take the keyboard focus from the window being worked in.
    for (QPushButton* b : {button1_, button2_}) b->setFocusPolicy(Qt::NoFocus);
    connect(button1_, &QPushButton::clicked, this, [this] { OnButton(kButton1); });
    connect(button2_, &QPushButton::clicked, this, [this] { OnButton(kButton2); });

    // 2. The profile values, written back.
    const ProfileFile profile = AppProfile();
    stackAdmin_ = NormalizeStackAdmin(profile.GetInt(kHotLineSection, kStackAdminKey, 1));
    stackNews_ = profile.GetInt(kHotLineSection, kStackNewsKey, 2);
    ProfileWriteGuard& guard = WindowProfileWriteGuard();
    // The guard is asked again before the second write, because the first one may have failed.
    if (!guard.IsFailed()) guard.WriteInt(kHotLineSection, kStackAdminKey, stackAdmin_);
    if (!guard.IsFailed()) guard.WriteInt(kHotLineSection, kStackNewsKey, stackNews_);

    // 3, 4. Start time, the news, the window lists; nothing shown yet.
    news_ = std::make_unique<HotLineNewsCache>(now_(), stackNews_, manager_);
    // Listening starts before the cache opens, so no notice from the opening is missed.
    news_->AddListener(&kRefreshListener, ContextOfWindow(Id()));
    news_->OpenDynamic();
    CommConnection::AddCommandersWindow(Id());
    CommConnection::AddStateWindow(Id());
    joined_ = true;
    for (QWidget* w : std::initializer_list<QWidget*>{button1_, button2_, text_, time_, count_}) w->hide();
    Create();
    // If the window already has a size, no resize event may follow to place the new children. The
    // null event makes resizeEvent skip the base class.
    if (width() > 0) resizeEvent(nullptr);
}

// Many requests in one pass of the event loop lead to one Apply: the first queues the timer, later
// ones only find applyQueued_ set. With this as the timer's context, the call is dropped if the
// window is destroyed first.
void CHotLineWnd::RequestRedraw()
{
    dirty_ = true;
    if (applyQueued_) return;
    applyQueued_ = true;
    QTimer::singleShot(0, this, [this] {
        applyQueued_ = false;
        Apply();
    });
}

void CHotLineWnd::ApplyPending()
{
    // Does the work without waiting for the timer. The queued call then finds dirty_ cleared and
    // returns.
    Apply();
}

void CHotLineWnd::Apply()
{
    if (!dirty_ || !news_) return;
    dirty_ = false;
    {
        // Held only while the rows are read; the view has its own copies of the texts, so the
        // controls are filled without blocking the messaging thread.
        DSLockGuard lock(manager_, "CHotLineWnd::Paint");
        view_ = ComputeHotLineView(admin_, *news_, view_.newsSource);
    }
    const bool shown = view_.visible();
    count_->setText(view_.count);
    time_->setText(view_.time);
    text_->setText(view_.message);
    if (view_.mode != 0) button1_->setText(view_.button);
    button1_->setEnabled(shown);
    button2_->setEnabled(shown);
    ApplyColors();
    for (QWidget* w : std::initializer_list<QWidget*>{button1_, button2_, text_, time_, count_}) w->setVisible(shown);
}

void CHotLineWnd::ApplyColors()
{
    // A colour change can be announced before the controls exist.
    if (!text_) return;
    QPalette palette = text_->palette();
    if (view_.visible()) {
        ColorSource& colors = GetColorSource();
        palette.setColor(QPalette::Window, ToQColor(colors.GetColor(kColorGroup, 2)));
        palette.setColor(QPalette::WindowText,
                         ToQColor(colors.GetColor(kColorGroup, HotLineTextColorItem(view_.newsSource, view_.kind))));
    } else {
        // An empty strip goes back to the default palette, so no news colour stays behind.
        palette = QPalette();
    }
    text_->setPalette(palette);
    time_->setPalette(palette);
}

void CHotLineWnd::OnRefresh()
{
    if (!news_) return;
    QString critical;
    {
        DSLockGuard lock(manager_, "CHotLineWnd::Refresh");
        if (news_->GetRowCount() > 0) {
            const NewsRow& row = news_->RowAt(0);
            if (row.critical) {
                // The text is built before the deletion, since row refers into the cache.
                critical = CriticalNewsText(row);
                news_->DeleteRowById(row.id); // tells the listeners: the next one follows
            }
        }
    }
    // The box only after the lock is released.
    if (!critical.isEmpty())
        GetNotifier().MessageBox(critical.toStdU16String(), u"Critical Message", BoxButtons::Ok, BoxIcon::Warning);
    else
        RequestRedraw();
}

// A message that is invalid or has no text is ignored. The time shown is when the strip received
// it, not a time taken from the message.
void CHotLineWnd::OnAdminMessage(FeMessage& m)
{
    // The copy is freed with the payload in every case.
    auto copy = m.TakePayload<CommServMsgPayload>();
    if (!copy || !copy->valid) return;
    const char* text = nullptr;
    if (!CommServMsgParse(&copy->message, "c", &text) || !text) return;
    admin_.Push(now_(), QStringView(NarrowToWide(text)).toString());
    RequestRedraw();
}

// Either button dismisses an admin message or removes the shown news row; only the first also asks
// the parent to open that news. The id comes from the view, so the row the user saw is the one
// removed even if a newer one has arrived. No redraw is asked for after a removal, as the cache's
// notice brings it.
void CHotLineWnd::OnButton(int id)
{
    if (view_.mode == 1) {
        admin_.PopFront();
        RequestRedraw();
        return;
    }
    if (view_.mode != 2 || !news_) return;
    const std::uint32_t newsId = view_.newsId;
    {
        DSLockGuard lock(manager_, "CHotLineWnd::OnButton");
        news_->DeleteRowById(newsId);
    }
    if (id == kButton1)
        if (QWidget* parent = parentWidget())
            if (FeWindow* fe = AsFeWindow(parent)) PostFeMessage(fe->Id(), UM_SHOWNEWS, 0, static_cast<std::intptr_t>(newsId));
}

void CHotLineWnd::resizeEvent(QResizeEvent* e)
{
    // CreateHotLine passes null to place the children without a real event.
    if (e) CFECurWnd::resizeEvent(e);
    if (!text_) return;
    const std::array<QRect, 5> r = HotLineLayout(width(), RowUnit());
    count_->setGeometry(r[0]);
    time_->setGeometry(r[1]);
    text_->setGeometry(r[2]);
    button1_->setGeometry(r[3]);
    button2_->setGeometry(r[4]);
}

void CHotLineWnd::mousePressEvent(QMouseEvent* e)
{
    if (e->button() == Qt::LeftButton && view_.mode == 2 && news_) {
        std::int32_t index = -1;
        {
            DSLockGuard lock(manager_, "CHotLineWnd::Drag");
            // The position is looked up at the time of the press, because arriving and removed
            // rows shift the indexes. A row that has gone gives a negative index and starts no
            // drag.
            index = news_->IndexOfId(view_.newsId);
        }
        if (index >= 0) news_->StartRowDrag(index, nullptr);
    }
    CFECurWnd::mousePressEvent(e);
}

// ---- HotLineWndHost ---------------------------------------------------------------------------

QWidget* HotLineWndHost::Create(QWidget* parent, int controlId)
{
    auto* window = new CHotLineWnd(manager_);
    window->CreateHotLine(parent, controlId);
    window->show();
    window_ = window;
    return window;
}

QWidget* HotLineWndHost::Window() { return window_; }

int HotLineWndHost::Height()
{
    if (window_) return window_->RowUnit();
    // Before the strip exists its height is worked out from the application font, so a parent can
    // reserve the space early.
    return HotLineRowUnit(QFontMetrics(QApplication::font()));
}
