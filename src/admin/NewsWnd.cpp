/*
 * Shows a news list above a body pane, under a bar that filters by instrument and source. A
 * selected row's id goes into fetch_; once the selection has rested, source_ reads the body and
 * posts a notice, and the window moves the text into the pane and marks instrument names. The bar
 * sends its filter pair to the window, which filters the list's cache and empties the pane. An
 * item asked for by id waits on a second timer for the list to load. Child widgets use the
 * window's caches, so they are destroyed before them.
 */
#include "NewsWnd.h"

#include "MarketMinder.h"
#include "CFEDataObject.h"
#include "ClipboardTarget.h"
#include "Clock.h"
#include "ColorRef.h"
#include "ColumnSets.h"
#include "CommServ.h"
#include "Controls.h"
#include "DataPorts.h"
#include "DropAcceptTable.h"
#include "IssueNameCache.h"
#include "ListVariants.h"
#include "ListPrint.h"
#include "LookupControls.h"
#include "OptionPagesPrint.h"
#include "ResourceIds.h"
#include "RowReader.h"
#include "SchemeWrapper.h"
#include "TradeSupport.h"
#include "UiServices.h"
#include "ViewRate.h"

#include "VoiceNotices.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPrinter>
#include <QPushButton>
#include <QResizeEvent>
#include <QScrollBar>
#include <QSplitter>
#include <QTextBlock>
#include <QTextCharFormat>
#include <QTextCursor>
#include <QTextDocument>
#include <QTimer>

#include <algorithm>
#include <stdexcept>

using vorna::detail::ReadNarrow;

namespace {

constexpr int kNewsColorGroup = 48;
constexpr unsigned kFontCommand = 1081;
constexpr int kBodyLineChars = 256;
const QString kNewsFontKey = QStringLiteral("NewsEdit");

// The splitter of the window is a framework window so the list's selection notices reach the window.
class NewsSplitter final : public FeWindowOf<QSplitter> {
public:
    explicit NewsSplitter(QWidget* parent) : FeWindowOf<QSplitter>(Qt::Vertical, parent)
    {
        HandleMessage(UM_ITEMACTIVATED, [this](FeMessage& m) -> std::intptr_t {
            // The notice is passed on by posting, so the window handles it later, when the rows
            // may have changed; its handler therefore checks the row number again.
            if (FeWindow* window = AsFeWindow(parentWidget()))
                PostFeMessage(window->Id(), UM_ITEMACTIVATED, m.wparam, m.lparam);
            return 1;
        });
    }
};

} // namespace

// ---- widget-free -------------------------------------------------------------------------------

std::optional<std::int32_t> NewsBodyFetch::Idle()
{
    // A changed selection is handed out once the idle count reaches 2: counting from 0, the first
    // call returns nothing and the second returns the id. After that shown_ equals selected_, and
    // further calls return nothing until another id is selected.
    if (selected_ == shown_) return std::nullopt;
    if (++idle_ < 2) return std::nullopt;
    shown_ = selected_;
    return shown_;
}

// Takes the texts that end in a line feed, in order and without duplicates, and keeps those the
// callback accepts. With "A", "B", "A" each ended by a line feed and a last "C" without one, the
// result is A and B if both are instruments.
QStringList NewsKeywordInstruments(const QString& keywords, const std::function<bool(const QString&)>& isInstrument)
{
    QStringList names;
    qsizetype begin = 0;
    for (;;) {
        const qsizetype lf = keywords.indexOf(QChar(10), begin);
        if (lf < 0) break; // a last text without a line feed is no candidate
        const QString candidate = keywords.mid(begin, lf - begin);
        begin = lf + 1;
        // The callback is tested before it is called, because calling an empty std::function
        // throws; ClearBody passes an empty one. Looking for duplicates first also spares a second
        // lookup of the same name.
        if (!candidate.isEmpty() && !names.contains(candidate) && isInstrument && isInstrument(candidate))
            names.push_back(candidate);
    }
    return names;
}

bool NewsBodyWantsNoWrap(const QString& body)
{
    // Three hyphens or equals signs in a row, anywhere in the text, are enough to turn wrapping
    // off for the whole body; wrapping would break up ruled lines and the columns under them.
    return body.contains(QStringLiteral("---")) || body.contains(QStringLiteral("==="));
}

NewsDropRequest NewsDropFor(const CFEDataObject& data)
{
    NewsDropRequest request;
    // An alert row is judged by its id alone. When the id is absent or unreadable the request goes
    // back as constructed, and the row is not tried as an instrument.
    if (data.tableName == u"News" && data.classTag == u"Alert") {
        const int column = data.FindColumn(QStringLiteral("id"));
        std::uint32_t id = 0;
        if (column >= 0 && data.GetInt(column, -1, id)) {
            request.kind = NewsDropRequest::ShowItem;
            request.id = id;
        }
        return request;
    }
    const int column = data.FindColumn(QStringLiteral("issue_name"));
    QString name;
    if (column >= 0 && data.GetText(column, -1, name)) {
        request.kind = NewsDropRequest::FilterInstrument;
        request.instrument = name;
    }
    return request;
}

// ---- NewsBodySource ----------------------------------------------------------------------------

NewsBodySource::NewsBodySource(DSConnectionManager& manager, WindowId owner, bool wideBody)
    : DSDataSource(manager), owner_(owner), wideBody_(wideBody)
{
}

// Closing here ends the read while the text members and the overrides of this class still exist;
// by the time the base destructor runs, both are gone.
NewsBodySource::~NewsBodySource() { Close(); }

void NewsBodySource::Fetch(std::int32_t id)
{
    const std::string key = std::to_string(id);
    Open(vorna::detail::DataServerAddress().c_str(), Static, "News", "body,keywords", "id", key.c_str(), key.c_str(), 0);
}

// Moves the texts out and leaves both members empty; the explicit clear is needed because a
// moved-from string has no specified content. Callers hold the manager's lock around this call.
void NewsBodySource::Take(QString& body, QString& keywords)
{
    body = std::move(body_);
    keywords = std::move(keywords_);
    body_.clear();
    keywords_.clear();
}

void NewsBodySource::OnBegin()
{
    // Cleared at the start of each load, so that an id matching no row ends in empty texts and not
    // in those of the item before.
    body_.clear();
    keywords_.clear();
}

void NewsBodySource::OnAddRow(RowReader& reader)
{
    // The reader hands out fields one after another, so these two reads must keep the order of the
    // column list in Fetch: body, then keywords. A wrong wideBody_ would misread the body.
    body_ = wideBody_ ? QStringView(reader.GetNextString16()).toString() : ReadNarrow(reader);
    keywords_ = ReadNarrow(reader);
}

// The notice carries no text; the owner collects it with Take when it handles the message.
void NewsBodySource::OnSynchronized() { PostFeMessage(owner_, UM_POSTOBJECT, 0, 0); }

// The pane keeps its text; the user hears the failure.
void NewsBodySource::OnError(const char*) { VoiceBeep(kVoiceBeepError); }

// ---- NewsTextCtrl ------------------------------------------------------------------------------

NewsTextCtrl::NewsTextCtrl(QWidget* parent) : FeWindowOf<QTextEdit>(parent)
{
    setReadOnly(true);
    setAcceptRichText(false);
    // This has to follow setReadOnly, which sets interaction flags of its own. Keyboard selection
    // is included so that text can be marked and copied without the mouse.
    setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    if (!ReadFontEntry(kNewsFontKey, font_)) font_ = ToLogFont(QApplication::font());
    // These four fields are zeroed here and in SetNewsFont, the two places where a font comes in,
    // so the entry written by the destructor holds zeros for them.
    font_.outPrecision = font_.clipPrecision = font_.quality = font_.pitchAndFamily = 0;

    HandleUpdate(ID_EDIT_COPY, [this](CmdUI& ui) { ui.Enable(textCursor().hasSelection()); });
    HandleCommand(ID_EDIT_COPY, [this] { copy(); });
    HandleUpdate(ID_FILE_PRINT, [this](CmdUI& ui) { ui.Enable(!document()->isEmpty()); });
    HandleCommand(ID_FILE_PRINT, [this] { Print(); });
    HandleCommand(kFontCommand, [this] { OnFontDialog(); });
    ApplyFontAndColor();
}

// The font is stored when the pane is destroyed, not when it is chosen. With several news windows
// open, the one closed last decides what the next one starts with.
NewsTextCtrl::~NewsTextCtrl() { WriteFontEntry(kNewsFontKey, font_); }

void NewsTextCtrl::SetNewsFont(const LogFont& font)
{
    font_ = font;
    font_.outPrecision = font_.clipPrecision = font_.quality = font_.pitchAndFamily = 0;
    ApplyFontAndColor();
}

// The colour is read from the colour source on each call, so calling this again after an options
// change is enough to take up a new one.
void NewsTextCtrl::ApplyFontAndColor()
{
    const QFont font = ToQFont(font_);
    setFont(font);
    document()->setDefaultFont(font);
    QPalette palette = this->palette();
    palette.setColor(QPalette::Text, ToQColor(GetColorSource().GetColor(kNewsColorGroup, 5)));
    setPalette(palette);
}

void NewsTextCtrl::ShowBody(const QString& body, const QString& keywords,
                            const std::function<bool(const QString&)>& isInstrument)
{
    // Painting is off while the text is replaced and marked, so the unmarked state does not show.
    // A return added before updates are turned on again would leave the pane frozen.
    setUpdatesEnabled(false);
    const bool noWrap = NewsBodyWantsNoWrap(body);
    setLineWrapMode(noWrap ? QTextEdit::NoWrap : QTextEdit::WidgetWidth);
    setHorizontalScrollBarPolicy(noWrap ? Qt::ScrollBarAsNeeded : Qt::ScrollBarAlwaysOff);
    // The new text takes the cursor's character format: a cursor left inside the last item's marked
    // name would make the whole next item bold and coloured. It starts plain.
    moveCursor(QTextCursor::Start);
    setCurrentCharFormat(QTextCharFormat());
    setPlainText(body);
    keywords_.clear();
    // The positions start at -1, meaning not found in the body. Highlight fills them in, and
    // DragAt skips a keyword that still has them.
    for (const QString& name : NewsKeywordInstruments(keywords, isInstrument)) keywords_.push_back({name, -1, -1});
    Highlight();
    moveCursor(QTextCursor::Start);
    verticalScrollBar()->setValue(0);
    horizontalScrollBar()->setValue(0);
    setUpdatesEnabled(true);
    viewport()->update();
}

void NewsTextCtrl::Highlight()
{
    QTextCharFormat marked;
    marked.setFontWeight(QFont::Bold);
    marked.setForeground(ToQColor(GetSysColor(COLOR_HIGHLIGHT)));
    for (Keyword& keyword : keywords_) {
        // The search starts at the top for each name, so just its first occurrence is marked. For
        // the name ABC in "ABC rises, ABC falls" the range is 0 to 3; the second ABC stays plain,
        // and ABCD or abc would not match.
        const QTextCursor found = document()->find(keyword.name, 0,
                                                   QTextDocument::FindWholeWords | QTextDocument::FindCaseSensitively);
        if (found.isNull()) continue;
        keyword.start = found.selectionStart();
        keyword.end = found.selectionEnd();
        QTextCursor cursor(found);
        cursor.mergeCharFormat(marked);
    }
}

bool NewsTextCtrl::DragAt(int position)
{
    for (const Keyword& keyword : keywords_) {
        // Both ends count as inside, since cursor positions lie between characters: for a name at
        // 0 to 3, a press on the right half of its last letter gives position 3.
        if (keyword.start < 0 || position < keyword.start || position > keyword.end) continue;
        QTextCursor cursor(document());
        cursor.setPosition(keyword.start);
        cursor.setPosition(keyword.end, QTextCursor::KeepAnchor);
        setTextCursor(cursor);
        StartIssueNameDrag(keyword.name);
        return true;
    }
    return false;
}

void NewsTextCtrl::mousePressEvent(QMouseEvent* e)
{
    // A press on a marked name is used up by the drag and does not reach the base class, so a
    // mouse selection cannot begin there. Elsewhere the press selects text as usual.
    if (e->button() == Qt::LeftButton && DragAt(cursorForPosition(e->position().toPoint()).position())) {
        e->accept();
        return;
    }
    FeWindowOf<QTextEdit>::mousePressEvent(e);
}

void NewsTextCtrl::contextMenuEvent(QContextMenuEvent* e)
{
    // The window's menu, routed through the main window.
    if (auto* window = dynamic_cast<CFECurWnd*>(parentWidget() ? parentWidget()->parentWidget() : nullptr))
        window->ShowContextMenu(e->globalPos());
    e->accept();
}

void NewsTextCtrl::OnFontDialog()
{
    const std::optional<QFont> chosen = GetDialogService().GetFont(this, ToQFont(font_));
    if (chosen) SetNewsFont(ToLogFont(*chosen, font_));
}

QStringList NewsTextCtrl::ExportLines() const
{
    QStringList lines;
    for (QTextBlock block = document()->begin(); block.isValid(); block = block.next()) {
        const QString text = block.text();
        // The control hands out at most 256 characters per line; the paragraph's end closes it.
        qsizetype at = 0;
        // A paragraph of 300 characters gives a line of 256 without an end and one of 44 with it;
        // one of exactly 256 gives a single closed line. The test stands at the bottom so that an
        // empty paragraph still yields its line end.
        do {
            QString line = text.mid(at, kBodyLineChars);
            at += kBodyLineChars;
            if (at >= text.size()) line += QStringLiteral("\r\n");
            lines.push_back(line);
        } while (at < text.size());
    }
    return lines;
}

bool NewsTextCtrl::PrintToFile()
{
    QString error;
    std::unique_ptr<QFile> file = OpenListExportFile(&error);
    if (!file) return false;
    for (const QString& line : ExportLines()) {
        // The text is written as raw UTF-16 units in the machine's byte order, two bytes each,
        // hence the doubled size. A short write ends the export and leaves what was already
        // written in the file.
        const QByteArray bytes(reinterpret_cast<const char*>(line.utf16()), line.size() * 2);
        if (file->write(bytes) != bytes.size()) return false;
    }
    return true;
}

bool NewsTextCtrl::PrintOn(QPrinter& printer)
{
    printer.setDocName(QStringLiteral("QEL News"));
    QPainter painter;
    try {
        // QPainter reports failure through its return value; throwing brings a failed begin, a
        // failed end and any exception between them to one handler, which logs, aborts the job and
        // returns false.
        if (!painter.begin(&printer)) throw std::runtime_error("no document");
        painter.setFont(CreatePrintFont(&printer));
        const QRect page(0, 0, printer.width(), printer.height());
        // The first page only.
        painter.drawText(page, Qt::TextWordWrap | Qt::TextExpandTabs, toPlainText());
        if (!painter.end()) throw std::runtime_error("no end");
        return true;
    } catch (...) {
        CommServPrint("News printing error\n");
        printer.abort();
        if (painter.isActive()) painter.end();
        return false;
    }
}

void NewsTextCtrl::Print()
{
    if (document()->isEmpty()) return;
    // The options are read anew for each print. File and paper are independent of each other:
    // both, one or neither may be done, the file first.
    const PrintOptions options = PrintOptions::Read();
    if (options.file) PrintToFile();
    if (options.hardcopy) {
        QPrinter& printer = ApplicationPrinter();
        ProposePrintFileName(printer, QStringLiteral("News"));
        if (GetDialogService().RunPrintDialog(this, printer)) PrintOn(printer);
    }
}

// ---- CNewsFilterDlg ----------------------------------------------------------------------------

CNewsFilterDlg::CNewsFilterDlg(DSTableBase* instruments, DSConnectionManager& manager, QWidget* parent)
    : CFECurDlg(FEW_DROPTARGET), sources_(std::make_unique<NewsSourceUniqueCache>(manager))
{
    // The window type Qt::Widget embeds the bar in its parent as an ordinary child; a dialog type
    // would make it a window of its own.
    if (parent) setParent(parent, Qt::Widget);
    instrumentCombo_ = new LiveLookupComboBox(instruments, 0, -1, this);
    sourceCombo_ = new LiveLookupComboBox(sources_.get(), 0, -1, this);
    SetControlId(instrumentCombo_, NewsBarIds::Instrument);
    SetControlId(sourceCombo_, NewsBarIds::Source);
    noFilter_ = new QPushButton(QStringLiteral("No filter"), this);
    noFilter_->setCheckable(true);
    SetControlId(noFilter_, NewsBarIds::NoFilter);
    for (QComboBox* combo : {static_cast<QComboBox*>(instrumentCombo_), static_cast<QComboBox*>(sourceCombo_)}) {
        combo->setMinimumContentsLength(10);
        combo->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    }

    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(4, 2, 4, 2);
    row->addWidget(new QLabel(QStringLiteral("Instrument"), this));
    row->addWidget(instrumentCombo_, 1);
    row->addWidget(new QLabel(QStringLiteral("Source"), this));
    row->addWidget(sourceCombo_, 1);
    row->addWidget(noFilter_);
    row->addStretch(1);

    instrumentCombo_->Refill();
    sourceCombo_->Refill();
    // A choice of the user (not a refill) sends the pair.
    for (LookupComboBox* combo : {instrumentCombo_, sourceCombo_})
        connect(combo, &QComboBox::activated, this, [this] {
            ReadCombos();
            SendPair();
        });
    connect(noFilter_, &QPushButton::clicked, this, [this] { ClearFilter(); });
    ShowTexts();
}

// The explicit deletes are needed because QWidget deletes its children in its own destructor,
// which runs after the member sources_ has already been destroyed.
CNewsFilterDlg::~CNewsFilterDlg()
{
    // The combos leave their tables' listeners before the source list goes.
    delete instrumentCombo_;
    delete sourceCombo_;
}

const DropAcceptEntry* CNewsFilterDlg::GetAcceptTable()
{
    return vorna::detail::MarketDropAccepts(); // every row that names an instrument
}

int CNewsFilterDlg::ConsumeData(CFEDataObject& data, int, int)
{
    const int column = data.FindColumn(QStringLiteral("issue_name"));
    QString name;
    if (column < 0 || !data.GetText(column, -1, name)) return 0;
    // A dropped instrument replaces the whole pair, so a source chosen before is cleared too.
    SetFilter(name, QString());
    return 1;
}

void CNewsFilterDlg::ReadCombos()
{
    QString instrument;
    QString source;
    DDX_LookupCombo(true, *instrumentCombo_, instrument);
    DDX_LookupCombo(true, *sourceCombo_, source);
    instrument_ = instrument;
    source_ = source;
}

// With false the texts go into the combos, with true, as in ReadCombos, they come out. The button
// is derived from the pair: it is down exactly when both texts are empty.
void CNewsFilterDlg::ShowTexts()
{
    DDX_LookupCombo(false, *instrumentCombo_, instrument_);
    DDX_LookupCombo(false, *sourceCombo_, source_);
    noFilter_->setChecked(instrument_.isEmpty() && source_.isEmpty());
}

void CNewsFilterDlg::SetFilter(const QString& instrument, const QString& source)
{
    instrument_ = instrument;
    source_ = source;
    SendPair();
    ShowTexts();
}

// The click has already toggled the checkable button when this runs. ShowTexts sets it again from
// the emptied pair, so clicking it while no filter is set leaves it down.
void CNewsFilterDlg::ClearFilter()
{
    instrument_.clear();
    source_.clear();
    ShowTexts();
    SendPair();
}

bool CNewsFilterDlg::IsNoFilterChecked() const { return noFilter_->isChecked(); }

void CNewsFilterDlg::SendPair()
{
    noFilter_->setChecked(instrument_.isEmpty() && source_.isEmpty());
    if (!HasParentWindow()) return;
    // The pair lives in this stack frame and travels as an address. It must therefore be sent and
    // not posted, and the receiver must copy what it needs before it returns.
    const TextPairFilter pair{instrument_, source_};
    SendFeMessage(parentWidget(), UM_NOTIFY, NOTIFY_NEWS_FILTER, reinterpret_cast<std::intptr_t>(&pair));
}

// ---- NewsListWnd -------------------------------------------------------------------------------

NewsListWnd::NewsListWnd(DSConnectionManager& manager, QWidget* parent)
    : HeaderedListWnd(0, new NewsColumnSet, parent, new CFEListRAWnd(0)),
      cache_(new NewsFilterCache(true, true, manager))
{
    GetList()->SetModel(cache_);
}

NewsListWnd::~NewsListWnd()
{
    // The list widget is still alive here and goes later with the base class, so it has to let go
    // of the cache before the cache is deleted.
    GetList()->SetModel(nullptr);
    delete cache_;
}

// ---- CNewsWnd ----------------------------------------------------------------------------------

CNewsWnd::CNewsWnd(DSConnectionManager* manager)
    : CFECurWnd(FEW_DROPTARGET), manager_(ManagerOf(manager))
{
    // Made before the bar, whose instrument combo is given a plain pointer to it. IsInstrument
    // looks up a body's keywords in the same cache.
    instruments_ = std::make_unique<IssueNameCache>(false, manager_);
    instruments_->OpenDynamic();

    // The body's column type decides how it is read (UTF-16 unless the scheme says otherwise).
    bool wide = true;
    // Before a login (a cancelled one) the scheme is not read yet: the default holds.
    if (const SchemeWrapper* scheme = manager_.GetScheme(); scheme && scheme->GetScheme()) {
        const char type = scheme->FieldType("News", "body");
        // Type 0 leaves the default in place; otherwise only 'o' is read as UTF-16 and every other
        // type as narrow text.
        if (type) wide = type == 'o';
    }
    source_ = std::make_unique<NewsBodySource>(manager_, Id(), wide);

    splitter_ = new NewsSplitter(this);
    list_ = new NewsListWnd(manager_, splitter_);
    body_ = new NewsTextCtrl(splitter_);
    splitter_->addWidget(list_);
    splitter_->addWidget(body_);
    splitter_->setChildrenCollapsible(true);
    splitter_->setSizes({200, 100});
    list_->Create();

    bar_ = new CNewsFilterDlg(instruments_.get(), manager_, this);
    bar_->Create();
    barHeight_ = bar_->sizeHint().height();

    idle_ = new QTimer(this);
    // NewsBodyFetch needs two idle calls, so counting from 0 on a freshly started timer a body is
    // fetched after about 80 ms. Rows passed over faster than that cost no read.
    idle_->setInterval(40);
    connect(idle_, &QTimer::timeout, this, [this] { OnIdle(); });
    showTimer_ = new QTimer(this);
    showTimer_->setInterval(20);
    connect(showTimer_, &QTimer::timeout, this, [this] { CheckPendingShow(); });

    HandleMessage(UM_NEWSSELECT, [this](FeMessage& m) -> std::intptr_t {
        fetch_.Select(static_cast<std::int32_t>(m.wparam));
        if (!idle_->isActive()) idle_->start();
        return 0;
    });
    HandleMessage(UM_ITEMACTIVATED, [this](FeMessage& m) -> std::intptr_t {
        std::uint32_t id = 0;
        {
            // The range check and the id lookup share one lock, so the row cannot vanish between
            // them. The inner block ends before the message is sent, so its handler runs without
            // this guard.
            DSLockGuard lock(manager_, "CNewsWnd::Select");
            const auto row = static_cast<std::int32_t>(m.wparam);
            if (row < 0 || row >= list_->Cache()->GetRowCount()) return 0;
            id = list_->Cache()->GetRowId(row);
        }
        return SendFeMessage(this, UM_NEWSSELECT, id, 0);
    });
    HandleMessage(UM_POSTOBJECT, [this](FeMessage&) -> std::intptr_t {
        ShowFetchedBody();
        return 0;
    });
    HandleMessage(UM_SHOWNEWS, [this](FeMessage& m) -> std::intptr_t {
        ShowItem(static_cast<std::uint32_t>(m.lparam));
        return 0;
    });
    // This handler and the pane must exist before the constructor's closing SendPair, which runs
    // through here at once and ends in ClearBody.
    HandleMessage(UM_NOTIFY, [this](FeMessage& m) -> std::intptr_t {
        if (m.wparam != NOTIFY_NEWS_FILTER || !m.lparam) return 0;
        const auto* pair = reinterpret_cast<const TextPairFilter*>(m.lparam);
        list_->Cache()->SetFilter(pair->first, pair->second);
        // The list loads anew with no row selected: the pane shows nothing until a row is.
        ClearBody();
        return 1;
    });
    HandleMessage(UM_OPTIONSCHANGED, [this](FeMessage&) -> std::intptr_t {
        body_->ApplyFontAndColor();
        return 1;
    });

    // The filter bar tells the window its first pair once both are made.
    bar_->SendPair();
    Layout();
}

CNewsWnd::~CNewsWnd()
{
    // The timers are children of the window and outlive this destructor's body, while their
    // handlers use the members deleted below.
    idle_->stop();
    showTimer_->stop();
    // The children that follow the window's caches go before the caches.
    delete bar_;
    // The list and the body pane are children of the splitter and go with it, so neither is
    // deleted separately.
    delete splitter_;
    source_.reset();
    instruments_.reset();
}

CFEListWnd* CNewsWnd::List() const { return list_ ? list_->GetList() : nullptr; }

// The cast relies on NewsListWnd, which builds its list as a CFEListRAWnd; changing that there
// would break it here.
CFEListRAWnd* CNewsWnd::RaList() const { return static_cast<CFEListRAWnd*>(List()); }

// A bar that asks for 520 by 30 gives 520 by 330; a narrower one still gets the width of 400.
QSize CNewsWnd::GetPreferredSize() { return {std::max(400, bar_->sizeHint().width()), 300 + barHeight_}; }

LogFont CNewsWnd::GetLogFont() { return list_ ? list_->GetLogFont() : CFECurWnd::GetLogFont(); }

const DropAcceptEntry* CNewsWnd::GetAcceptTable()
{
    static const DropAcceptEntry table[] = {
        {1, "Issue", ""},
        {1, "Issue", "ONLY_ISSUE"},
        {1, "Issue", "class_CQuoteDetailDlg"},
        {1, "Issue", "class_CMVItem"},
        {1, "Issue", "class_CMMItem"},
        {1, "News", "Alert"},
        {0, nullptr, nullptr},
    };
    return table;
}

int CNewsWnd::ConsumeData(CFEDataObject& data, int, int)
{
    const NewsDropRequest request = NewsDropFor(data);
    switch (request.kind) {
    case NewsDropRequest::ShowItem:
        // Posted, so that the drop is finished before the filter and the selection change.
        PostFeMessage(Id(), UM_SHOWNEWS, 0, static_cast<std::intptr_t>(request.id));
        return 1;
    case NewsDropRequest::FilterInstrument:
        bar_->SetFilter(request.instrument, QString());
        return 1;
    case NewsDropRequest::None: break;
    }
    return 0;
}

std::intptr_t CNewsWnd::OnMessage(FeMessage& m) { return CFECurWnd::OnMessage(m); }

bool CNewsWnd::IsInstrument(const QString& name) const { return instruments_ && instruments_->IndexOfName(name) >= 0; }

void CNewsWnd::OnIdle()
{
    const std::optional<std::int32_t> id = fetch_.Idle();
    // Asked after Idle, which may just have caught up with the selection. Once nothing is pending
    // the timer rests until the next UM_NEWSSELECT starts it.
    if (!fetch_.Pending()) idle_->stop();
    if (id && *id >= 0) source_->Fetch(*id);
}

void CNewsWnd::ShowFetchedBody()
{
    QString body;
    QString keywords;
    {
        // The lock covers just the handover; marking the names and laying out the text happen
        // outside it. The texts are taken even if they are then dropped, so none stay behind in
        // the source.
        DSLockGuard lock(manager_, "CNewsWnd::ShowBody");
        source_->Take(body, keywords);
    }
    // A body fetched for a row the list no longer selects (the filter changed meanwhile) is dropped.
    if (fetch_.Shown() < 0) return;
    body_->ShowBody(body, keywords, [this](const QString& name) { return IsInstrument(name); });
}

void CNewsWnd::ClearBody()
{
    // A fresh fetch state forgets both the selected and the shown id, which is how ShowFetchedBody
    // recognises a body that arrives after the filter changed.
    fetch_ = NewsBodyFetch();
    body_->ShowBody(QString(), QString(), {});
}

void CNewsWnd::ShowItem(std::uint32_t id)
{
    // An item asked for by id is not replaced by the first row when the tab then takes the focus.
    firstFocus_ = false;
    // A second request before the first is served replaces it and gets a full waiting time of its
    // own.
    pendingShow_ = id;
    showDeadline_ = GetClock().NowMs() + kShowWaitMs;
    // A filter could hide the item, so it is cleared first. That starts a new load, and the check
    // below then waits for it; the timer is needed only if this first check leaves the request
    // pending.
    if (!list_->Cache()->GetFilter().IsEmpty()) bar_->ClearFilter();
    CheckPendingShow();
    if (pendingShow_) showTimer_->start();
}

void CNewsWnd::CheckPendingShow()
{
    if (!pendingShow_) {
        showTimer_->stop();
        return;
    }
    // The list must hold its complete load (after a cleared filter: the new one); waiting is bounded.
    const bool loaded = list_->Cache()->WaitReplEnd(0) != 0;
    // Once the deadline has passed the list is used as it stands, so the request ends even if the
    // load never does.
    if (!loaded && GetClock().NowMs() < showDeadline_) return;
    const std::uint32_t id = *pendingShow_;
    // The request is withdrawn and the timer stopped before the selection changes, so a call back
    // into this method from there finds nothing left to do.
    pendingShow_.reset();
    showTimer_->stop();
    // The item, else the first row; the list keeps it across later reloads.
    const std::int32_t row = std::max(0, list_->Cache()->IndexOfId(id));
    RaList()->SelectAndAnchor(row);
}

void CNewsWnd::Layout()
{
    bar_->setGeometry(0, 0, width(), barHeight_);
    // In a window lower than the bar the difference is negative: a height of 20 under a bar of 30
    // gives 0 here, not -10.
    splitter_->setGeometry(0, barHeight_, width(), std::max(0, height() - barHeight_));
}

void CNewsWnd::resizeEvent(QResizeEvent* e)
{
    CFECurWnd::resizeEvent(e);
    Layout();
}

void CNewsWnd::focusInEvent(QFocusEvent* e)
{
    CFECurWnd::focusInEvent(e);
    // Only the first focus selects the top row; later ones keep the user's selection. The focus
    // then moves on to the list, so that the keys work on its rows.
    if (firstFocus_) {
        firstFocus_ = false;
        RaList()->SelectAndAnchor(0);
    }
    List()->setFocus(Qt::OtherFocusReason);
}
