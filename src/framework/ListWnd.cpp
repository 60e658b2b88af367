#include "ListWnd.h"

#include "Clock.h"
#include "ColorTable.h"
#include "ColumnSet.h"
#include "DSConnectionManager.h"
#include "DSTableBase.h"
#include "InfoLabel.h"
#include "ListAutomation.h"
#include "ListPrint.h"
#include "Notifier.h"
#include "ResourceIds.h"
#include "TextMeasurer.h"
#include "UiGuard.h"

#include <QApplication>
#include <QBackingStore>
#include <QCursor>
#include <QFocusEvent>
#include <QFontMetrics>
#include <QGlyphRun>
#include <QHash>
#include <QImage>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPaintEngine>
#include <QPaintEvent>
#include <QPainter>
#include <QResizeEvent>
#include <QScrollBar>
#include <QSignalBlocker>
#include <QStyleOptionSlider>
#include <QTextLayout>
#include <QThread>
#include <QTimer>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>
#include <memory>
#include <optional>
#include <string_view>
#include <utility>

namespace {

// The coalesced refresh a listener posts to its list (repaint and scroll bars).
constexpr unsigned kListRefresh = kListRefreshMessage;
static_assert(kListRefresh > QEvent::User && kListRefresh < QEvent::MaxUser);

// Colour items of a list's colour group.
enum ListColorItem : std::int32_t {
    kBk = 2,
    kStripe = 3,
    kGrid = 4,
    kHighlightText = 6,
    kSelectionAct = 7,
    kSelectionInact = 8,
};

// Horizontal scroll step of the arrow keys and the scroll bar's arrows, in pixels.
constexpr int kHorzLine = 30;

// A display's frame (60 a second): changes from other threads reach the screen at most this often,
// however fast they come (a busy table sends thousands a second).
constexpr qint64 kFrameNs = 1000000000 / 60;

std::function<void(int)>& SearchBeep()
{
    static std::function<void(int)> beep = [](int) { GetNotifier().Beep(); };
    return beep;
}

// The two program-wide scroll tips (user-interface thread only).
QPointer<QLabel>& TipOf(bool vertical)
{
    static QPointer<QLabel> tips[2];
    return tips[vertical ? 1 : 0];
}

// A scroll bar that repaints only when what it shows changes, and when only its thumb moved, only
// where the thumb was and is. A list whose rows come and go many times a second sets a new range or
// position every frame, which mostly leaves the thumb where it was painted or moves it a pixel; the
// whole bar (its groove a gradient) costs far more to paint than the thumb's strip.
class ListScrollBar final : public QScrollBar {
public:
    using QScrollBar::QScrollBar;

protected:
    void sliderChange(SliderChange change) override
    {
        if (change == SliderOrientationChange || !painted_) {
            QScrollBar::sliderChange(change);
            return;
        }
        const Look now = Current();
        if (now == *painted_)
            return;
        if (now.atMinimum != painted_->atMinimum || now.atMaximum != painted_->atMaximum || now.thumb.isEmpty() ||
            painted_->thumb.isEmpty()) {
            QScrollBar::sliderChange(change);
            return;
        }
        // The strip across the bar from the old thumb to the new one (a pixel more either way for
        // the thumb's edges).
        const QRect moved = now.thumb.united(painted_->thumb);
        update(orientation() == Qt::Vertical ? QRect(0, moved.top() - 1, width(), moved.height() + 2)
                                             : QRect(moved.left() - 1, 0, moved.width() + 2, height()));
    }
    void paintEvent(QPaintEvent* e) override
    {
        painted_ = Current();
        QScrollBar::paintEvent(e);
    }

private:
    struct Look {
        QRect thumb;
        bool atMinimum = false;
        bool atMaximum = false;
        bool operator==(const Look&) const = default;
    };
    Look Current() const
    {
        QStyleOptionSlider option;
        initStyleOption(&option);
        return {style()->subControlRect(QStyle::CC_ScrollBar, &option, QStyle::SC_ScrollBarSlider, this),
                value() == minimum(), value() == maximum()};
    }
    std::optional<Look> painted_;
};

} // namespace

void SetListSearchBeep(std::function<void(int)> beep)
{
    SearchBeep() = beep ? std::move(beep) : [](int) { GetNotifier().Beep(); };
}

QString ListCellShownText(const QFontMetrics& metrics, const LogFont& font, const QString& text, int room)
{
    // The fit is decided by the measurer the column widths come from, so a text as wide as the
    // sample its column was sized by always shows whole.
    if (GetTextMeasurer().TextWidth(font, text) <= room)
        return text;
    return metrics.elidedText(text, Qt::ElideRight, std::max(0, room));
}

namespace {

// A text the painter's own rectangle form would draw as one plain line: no tabs, breaks or other
// control characters to expand, and no blank at its end (which that form lays out differently).
bool IsPlainLine(const QString& text)
{
    for (const QChar c : text)
        if (c.unicode() < 0x20 || c.unicode() == 0x2028 || c.unicode() == 0x2029)
            return false;
    return !text.isEmpty() && text.back() != QLatin1Char(' ');
}

// One plain line of text laid out once in a font, kept as its placed glyphs: drawn again and again
// without a new layout, where QPainter::drawText(cell, flags, text) would place that line.
class CellLine {
public:
    // Lays the text out; false (and not valid) when it is no plain line.
    bool Lay(const QString& text, const QFont& font, Qt::LayoutDirection direction)
    {
        valid_ = false;
        runs_.clear();
        if (!IsPlainLine(text))
            return false;
        QTextLayout layout(text, font);
        QTextOption option;
        option.setTextDirection(direction);
        option.setAlignment(Qt::AlignLeft);
        layout.setTextOption(option);
        layout.beginLayout();
        QTextLine line = layout.createLine();
        if (!line.isValid()) {
            layout.endLayout();
            return false;
        }
        line.setLineWidth(0x01000000);
        line.setPosition(QPointF(0, 0));
        layout.endLayout();
        naturalWidth_ = line.naturalTextWidth();
        width_ = int(std::ceil(naturalWidth_ - 1e-6));
        height_ = line.ascent() + line.descent();
        advance_ = line.horizontalAdvance();
        runs_ = line.glyphRuns();
        valid_ = true;
        return true;
    }
    // Takes a line laid out elsewhere: its glyphs and their measures.
    void Set(QGlyphRun run, qreal naturalWidth, qreal height, qreal advance)
    {
        runs_ = {std::move(run)};
        naturalWidth_ = naturalWidth;
        width_ = int(std::ceil(naturalWidth_ - 1e-6));
        height_ = height;
        advance_ = advance;
        valid_ = true;
    }
    const QList<QGlyphRun>& Runs() const { return runs_; }
    bool Valid() const { return valid_; }
    qreal NaturalWidth() const { return naturalWidth_; }
    qreal Height() const { return height_; }
    qreal Advance() const { return advance_; }
    // A plain line no wider (in whole pixels) than the cell.
    bool FitsIn(const QRect& cell) const { return valid_ && width_ <= cell.width(); }
    // Draws the line `copies` times one pixel apart to the right.
    void Draw(QPainter& painter, const QRect& cell, int flags, int copies) const
    {
        DrawLine(painter, cell, flags, copies, runs_, naturalWidth_, height_, advance_);
    }
    // Draws glyph runs making a line of those measures as QPainter::drawText(cell, flags, text)
    // places it.
    static void DrawLine(QPainter& painter, const QRect& cell, int flags, int copies, const QList<QGlyphRun>& runs,
                         qreal naturalWidth, qreal height, qreal advance)
    {
        qreal dy = 0;
        if (flags & Qt::AlignBottom)
            dy = cell.height() - height;
        else if (flags & Qt::AlignVCenter)
            dy = (cell.height() - height) / 2;
        qreal dx = 0;
        if (flags & Qt::AlignRight)
            dx = cell.width() - advance;
        else if (flags & Qt::AlignHCenter)
            dx = (cell.width() - advance) / 2;
        const QRectF bounds(cell.x() + dx, cell.y() + dy, naturalWidth, height);
        const bool clip = !QRectF(cell).contains(bounds);
        for (int i = 0; i < copies; ++i) {
            const QRect room = cell.translated(i, 0);
            if (clip) {
                painter.save();
                painter.setClipRect(room, Qt::IntersectClip);
            }
            const QPointF at(room.x() + dx, room.y() + dy);
            for (const QGlyphRun& run : runs)
                painter.drawGlyphRun(at, run);
            if (clip)
                painter.restore();
        }
    }

private:
    QList<QGlyphRun> runs_;
    qreal naturalWidth_ = 0;
    qreal height_ = 0;
    qreal advance_ = 0;
    int width_ = 0;
    bool valid_ = false;
};

// The characters numbers, prices, moments and signs are written with, laid out without the text
// shaper: in a font where each of them stands as it does alone, one after the other (no kerning,
// ligature or other shaping between any two of them, as a layout of every pair shows), a line of
// them is its characters' glyphs at their advances. Most cells of a busy list are such lines, each
// new one laid out once: the shaper costs several times what this does.
class PlainGlyphs {
public:
    PlainGlyphs(const QFont& font, Qt::LayoutDirection direction)
    {
        // With the ellipsis a cut number is laid out alike; a font that takes it from another
        // font (or shapes it with its neighbours) does without.
        if (direction == Qt::LeftToRight && !Build(font, direction, u"0123456789.,:+-/ %()\u2026"))
            Build(font, direction, u"0123456789.,:+-/ %()");
        else if (usable_)
            CheckElide(font);
    }
    // A text of those characters that is wider than `room` pixels, cut with an ellipsis as
    // QFontMetrics::elidedText cuts it: the characters before the one that leaves the ellipsis
    // no room, or nothing when the ellipsis alone is too wide. False (nothing done) for any other
    // text, or when the font's ellipsis is not laid out alike.
    bool Elide(const QString& text, int room, QString& cut) const
    {
        if (!elides_ || text.size() < 2) // one character is shown whole, cut by its cell
            return false;
        for (const QChar c : text)
            if (const int at = Slot(c.unicode()); at < 0 || !glyphs_[at].known)
                return false;
        const qreal available = room - ellipsisWidth_;
        if (available < 0) {
            cut.clear();
            return true;
        }
        qsizetype kept = 0;
        qreal width = 0;
        do
            width += glyphs_[Slot(text[kept++].unicode())].advance;
        while (kept < text.size() && width < available);
        cut = text.first(kept - 1) + QChar(u'\u2026');
        return true;
    }
    // Draws a text of those characters only, whole in its cell, as CellLine::Draw draws it laid
    // out; false (nothing drawn) for any other text. A number new to the list is drawn so, with
    // nothing laid out and kept.
    bool Draw(QPainter& painter, const QRect& cell, int flags, const QString& text, int copies)
    {
        constexpr qsizetype kLongest = 64;
        if (!usable_ || text.isEmpty() || text.size() > kLongest || text.back() == QLatin1Char(' '))
            return false;
        quint32 indexes[kLongest];
        QPointF positions[kLongest];
        qreal x = 0;
        qreal overhang = 0;
        if (!Place(text, indexes, positions, x, overhang))
            return false;
        const qreal naturalWidth = x + overhang;
        if (int(std::ceil(naturalWidth - 1e-6)) > cell.width())
            return false; // cut: laid out and kept with its cut form
        // One run, its data borrowed for the draw.
        scratch_[0].setRawData(indexes, positions, static_cast<int>(text.size()));
        CellLine::DrawLine(painter, cell, flags, copies, scratch_, naturalWidth, height_, x);
        return true;
    }
    // Lays out a text of those characters only; false (nothing done) for any other text.
    bool Lay(CellLine& line, const QString& text) const
    {
        if (!usable_ || text.isEmpty() || text.back() == QLatin1Char(' '))
            return false;
        QList<quint32> indexes(text.size());
        QList<QPointF> positions(text.size());
        qreal x = 0;
        qreal overhang = 0;
        if (!Place(text, indexes.data(), positions.data(), x, overhang))
            return false;
        QGlyphRun run = model_;
        run.setGlyphIndexes(indexes);
        run.setPositions(positions);
        line.Set(std::move(run), x + overhang, height_, x);
        return true;
    }

private:
    struct Glyph {
        quint32 index = 0;
        qreal advance = 0;
        qreal overhang = 0; // what the glyph's ink adds past its advance at the end of a line
        bool known = false;
    };
    // Glyph indexes and pen positions of a non-empty text of the table's characters, its advance and
    // its last glyph's overhang; false for a text with any other character.
    bool Place(const QString& text, quint32* indexes, QPointF* positions, qreal& advance, qreal& overhang) const
    {
        qreal x = 0;
        const Glyph* last = nullptr;
        for (qsizetype i = 0; i < text.size(); ++i) {
            const int at = Slot(text[i].unicode());
            if (at < 0 || !glyphs_[at].known)
                return false;
            last = &glyphs_[at];
            indexes[i] = last->index;
            positions[i] = QPointF(x, baseline_);
            x += last->advance;
        }
        advance = x;
        overhang = last->overhang;
        return true;
    }
    // The table's place of a character: the ellipsis takes the place of the delete control.
    static int Slot(char16_t c) { return c < 0x7F ? c : c == u'\u2026' ? 0x7F : -1; }
    bool Build(const QFont& font, Qt::LayoutDirection direction, std::u16string_view chars)
    {
        usable_ = false;
        for (Glyph& g : glyphs_)
            g = Glyph{};
        model_ = QGlyphRun();
        CellLine line;
        for (const char16_t c : chars) {
            // A blank alone is no plain line; it is measured between two zeros.
            const QString alone = c == u' ' ? QStringLiteral("0 0") : QString(QChar(c));
            if (!line.Lay(alone, font, direction) || line.Runs().size() != 1)
                return false;
            const QGlyphRun& run = line.Runs().front();
            if (run.glyphIndexes().size() != alone.size())
                return false;
            Glyph& g = glyphs_[Slot(c)];
            g.index = run.glyphIndexes()[c == u' ' ? 1 : 0];
            g.advance = c == u' ' ? run.positions()[2].x() - run.positions()[1].x() : line.Advance();
            g.overhang = c == u' ' ? 0 : line.NaturalWidth() - line.Advance();
            g.known = true;
            if (!model_.rawFont().isValid()) {
                model_ = run;
                baseline_ = run.positions()[0].y();
                height_ = line.Height();
            } else if (run.rawFont() != model_.rawFont() || run.positions()[0].y() != baseline_ ||
                       line.Height() != height_)
                return false;
        }
        // Every pair laid out by the shaper as this lays it out.
        QString pairs;
        for (const char16_t a : chars)
            for (const char16_t b : chars)
                pairs += QChar(a), pairs += QChar(b);
        pairs += QLatin1Char('0'); // no blank at the end
        CellLine made;
        usable_ = true;
        usable_ = Lay(made, pairs) && line.Lay(pairs, font, direction) && line.Runs().size() == 1 &&
                  line.Runs().front() == made.Runs().front() && line.NaturalWidth() == made.NaturalWidth() &&
                  line.Advance() == made.Advance() && line.Height() == made.Height();
        scratch_ = {model_};
        return usable_;
    }

    // Whether Elide cuts as the font's metrics do: tried on a sample of texts and rooms.
    void CheckElide(const QFont& font)
    {
        if (!glyphs_[Slot(u'\u2026')].known)
            return;
        const QFontMetrics metrics(font);
        ellipsisWidth_ = QFontMetricsF(font).horizontalAdvance(QChar(u'\u2026'));
        elides_ = true;
        const QString samples[] = {QStringLiteral("0123456789.,:+-/ %()0"), QStringLiteral("-1234.56789"),
                                   QStringLiteral("16/12/26 09:41:07"), QStringLiteral("(99.5 %)")};
        QString cut;
        for (const QString& text : samples)
            for (int room = 0; elides_; ++room) {
                const QString cutByMetrics = metrics.elidedText(text, Qt::ElideRight, room);
                if (cutByMetrics == text) // fits: never asked of Elide
                    break;
                elides_ = Elide(text, room, cut) && cut == cutByMetrics;
            }
    }

    Glyph glyphs_[0x80];
    QGlyphRun model_;
    qreal ellipsisWidth_ = 0;
    bool elides_ = false;
    QList<QGlyphRun> scratch_; // one run of the font, not shared: its data is set for each draw
    qreal baseline_ = 0;
    qreal height_ = 0;
    bool usable_ = false;
};

} // namespace

bool DrawListCellText(QPainter& painter, const QRect& cell, int flags, const QString& text, int copies)
{
    // Whole or not at all: a text wider than its room is cut with an ellipsis by the caller.
    CellLine line;
    if (!line.Lay(text, painter.font(), painter.layoutDirection()) || !line.FitsIn(cell))
        return false;
    line.Draw(painter, cell, flags, copies);
    return true;
}

namespace {

// The cell texts the lists drew lately, laid out, per font (user-interface thread only). A busy
// list repaints the same texts frame after frame as its rows move past and under each other; each
// is laid out once and a cut one is cut once for its room. Two generations keep what is in use: a
// full one becomes the older, and a text found there moves back to the new one.
class CellTextCache {
public:
    struct Entry {
        CellLine whole;
        int cutRoom = -1; // the room `cut` was made for (-1: none yet)
        QString cut;      // the text as shown in that room (cut with an ellipsis, or whole)
        CellLine cutLine;
    };

    CellTextCache(const QFont& font, Qt::LayoutDirection direction)
        : font_(font), direction_(direction), plain_(font, direction)
    {
    }
    bool IsFor(const QFont& font, Qt::LayoutDirection direction) const
    {
        return direction_ == direction && font_ == font;
    }
    // The text's entry, laid out on first use. Valid until the next call.
    Entry& Find(const QString& text)
    {
        if (auto it = recent_.find(text); it != recent_.end())
            return *it;
        if (recent_.size() >= kGeneration) {
            older_ = std::move(recent_);
            recent_ = {};
        }
        if (auto it = older_.find(text); it != older_.end()) {
            Entry& moved = recent_[text] = std::move(*it);
            older_.erase(it);
            return moved;
        }
        Entry& made = recent_[text];
        if (!plain_.Lay(made.whole, text))
            made.whole.Lay(text, font_, direction_);
        return made;
    }
    // Draws a text of digits, signs and the like that fits its cell; false (nothing drawn) else.
    bool DrawPlain(QPainter& painter, const QRect& cell, int flags, const QString& text, int copies)
    {
        return plain_.Draw(painter, cell, flags, text, copies);
    }
    // The text as shown in a room of `room` pixels (see ListCellShownText), laid out.
    void Shown(Entry& e, const QString& text, const QFontMetrics& metrics, const LogFont& font, int room)
    {
        if (e.cutRoom == room)
            return;
        // A plain line's layout measured it as the measurer does (its advance, rounded up).
        if (e.whole.Valid()) {
            if (int(std::ceil(e.whole.Advance() - 1e-6)) <= room)
                e.cut = text;
            else if (!plain_.Elide(text, std::max(0, room), e.cut))
                e.cut = metrics.elidedText(text, Qt::ElideRight, std::max(0, room));
        }
        else
            e.cut = ListCellShownText(metrics, font, text, room);
        if (!plain_.Lay(e.cutLine, e.cut))
            e.cutLine.Lay(e.cut, font_, direction_);
        e.cutRoom = room;
    }
private:
    static constexpr qsizetype kGeneration = 4096;
    QFont font_;
    Qt::LayoutDirection direction_;
    PlainGlyphs plain_;
    QHash<QString, Entry> recent_, older_;
};

// One object of a kind made on first use and deleted with the application object (painting
// resources outlive no application; a test may make the application again).
template <class T>
T& KeptWithTheApplication()
{
    static T* kept = nullptr;
    if (!kept) {
        kept = new T;
        qAddPostRoutine([] {
            delete kept;
            kept = nullptr;
        });
    }
    return *kept;
}

// The caches of the last few fonts painted. They hold font engines, so they go with the
// application object (which may be made again).
CellTextCache& CellTextCacheFor(const QFont& font, Qt::LayoutDirection direction)
{
    auto* caches = &KeptWithTheApplication<std::vector<std::unique_ptr<CellTextCache>>>();
    for (std::size_t i = 0; i < caches->size(); ++i)
        if ((*caches)[i]->IsFor(font, direction)) {
            if (i > 0) // the latest first
                std::rotate(caches->begin(), caches->begin() + static_cast<std::ptrdiff_t>(i),
                            caches->begin() + static_cast<std::ptrdiff_t>(i) + 1);
            return *caches->front();
        }
    constexpr std::size_t kFonts = 4;
    if (caches->size() >= kFonts)
        caches->pop_back();
    caches->insert(caches->begin(), std::make_unique<CellTextCache>(font, direction));
    return *caches->front();
}

} // namespace

namespace {

// How a row's band looks besides its cells, and the texts' colour.
struct RowLook {
    QRgb fill = 0;
    bool grid = false;        // the grid line along its top
    bool highlighted = false; // the cell texts in the highlight colour
    bool focusRect = false;
    bool bandless = false;    // a picture of the cells alone (see RowPictures)
    bool operator==(const RowLook&) const = default;
    // What a picture of the cells alone depends on: only the texts' colour.
    RowLook Cells() const { return {0, false, highlighted, false, true}; }
};

// Least-recently used pictures kept for each slot are dropped after this long without a copy.
constexpr qint64 kPicturesIdleMs = 10000;

// Paints a row's band in its look: the fill, the grid line along its top or the focus rectangle.
void PaintBand(QPainter& painter, const QRect& at, const RowLook& look, const QColor& grid, const QColor& focus,
               int right)
{
    painter.fillRect(at, QColor::fromRgba(look.fill));
    if (look.focusRect) {
        painter.setPen(QPen(focus, 1, Qt::DotLine));
        painter.drawRect(at.adjusted(0, 0, -1, -1));
    }
    if (look.grid) // a row of pixels, as a line draws it
        painter.fillRect(QRect(0, at.top(), right + 1, 1), grid);
}

// Whether a painter paints device pixels one for one on a raster image, where a layer of rows
// drawn on it lands pixel on pixel.
bool LayersDrawExactly(const QPainter& painter)
{
    const QPaintEngine* engine = painter.paintEngine();
    const QPaintDevice* device = painter.device();
    const QTransform t = painter.deviceTransform();
    return engine && engine->type() == QPaintEngine::Raster && device && device->devicePixelRatio() == 1 &&
           t.type() <= QTransform::TxTranslate && t.dx() == std::floor(t.dx()) && t.dy() == std::floor(t.dy());
}

// Whether texts drawn on a transparent layer and the layer then drawn over a band look as the
// texts drawn on the band: so with grey anti-aliasing, which blends each glyph's coverage alike
// on either (two glyphs' edges on one pixel may round a level apart); not with coloured
// (sub-pixel) anti-aliasing or blending corrected for gamma, which need the band beneath. Tried
// once for each font and setting of the painter, on a sample of texts and colours.
bool CellsBlendAsDrawn(const QPainter& painter)
{
    struct Tried {
        QFont font;
        QPainter::RenderHints hints;
        Qt::LayoutDirection direction;
        bool alike;
    };
    auto* tried = &KeptWithTheApplication<std::vector<Tried>>(); // fonts go with the application object
    const QFont font = painter.font();
    for (const Tried& t : *tried)
        if (t.hints == painter.renderHints() && t.direction == painter.layoutDirection() && t.font == font)
            return t.alike;
    const QString sample = QStringLiteral("0123456789 +-.,:/%() AaBgMWjy\u00C5\u00E9\u2026");
    const QFontMetrics metrics(font);
    const QSize size(metrics.horizontalAdvance(sample) + 8, metrics.height() + 4);
    bool alike = !size.isEmpty();
    const QColor pens[] = {QColor(0, 0, 0), QColor(200, 30, 90), QColor(255, 255, 255)};
    const QColor bands[] = {QColor(255, 255, 255), QColor(224, 240, 224), QColor(10, 36, 106)};
    for (int i = 0; alike && i < 3; ++i) {
        const auto draw = [&](QImage& on) {
            QPainter p(&on);
            p.setFont(font);
            p.setRenderHints(painter.renderHints());
            p.setLayoutDirection(painter.layoutDirection());
            p.setPen(pens[i]);
            p.drawText(QRect(QPoint(2, 1), size), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, sample);
        };
        QImage direct(size, QImage::Format_RGB32);
        direct.fill(bands[i]);
        draw(direct);
        QImage layer(size, QImage::Format_ARGB32_Premultiplied);
        layer.fill(Qt::transparent);
        draw(layer);
        QImage blended(size, QImage::Format_RGB32);
        blended.fill(bands[i]);
        QPainter(&blended).drawImage(0, 0, layer);
        constexpr int kRounding = 2;
        for (int y = 0; alike && y < size.height(); ++y) {
            const auto* a = reinterpret_cast<const QRgb*>(direct.constScanLine(y));
            const auto* b = reinterpret_cast<const QRgb*>(blended.constScanLine(y));
            for (int x = 0; alike && x < size.width(); ++x)
                alike = std::abs(qRed(a[x]) - qRed(b[x])) <= kRounding &&
                        std::abs(qGreen(a[x]) - qGreen(b[x])) <= kRounding &&
                        std::abs(qBlue(a[x]) - qBlue(b[x])) <= kRounding;
        }
    }
    tried->push_back({font, painter.renderHints(), painter.layoutDirection(), alike});
    return alike;
}

// The layer the lists paint their rows on when they keep no pictures of them, at least that large
// (user-interface thread only).
QImage& SharedRowLayer(int width, int height)
{
    QImage* layer = &KeptWithTheApplication<QImage>();
    if (layer->width() < width || layer->height() < height)
        *layer = QImage(std::max(width, layer->width()), std::max(height, layer->height()),
                        QImage::Format_ARGB32_Premultiplied);
    return *layer;
}

} // namespace

// Pictures of the rows on the screen, painted once and copied while only their place changes. A
// busy list's rows come and go within the view many times a second, and each time the rows below
// move by one place: painting them again costs far more than copying them.
//
// A picture holds a row's cells on a transparent band when they are texts alone (see PaintRows):
// copied, it is drawn over the band of the place it goes to (the stripes follow the place, not
// the row), so one picture serves the row in any stripe, marked or not. A row whose model draws a
// cell itself is kept with its band, and copied only to a place that gives it the same look; there
// is room for two pictures of each row shown.
//
// A picture is kept only while its row stays on the screen with no notice of a change: the
// refresh drops the pictures of the rows changed, and of those no longer shown.
struct CFEListWnd::RowPictures {
    struct Picture {
        std::uint32_t id = 0; // 0: free
        RowLook look;
        std::uint64_t used = 0;
    };
    QImage image; // the pictures one band above the other
    int rowHeight = 1;
    std::vector<Picture> kept;
    std::vector<qint64> setting; // what every row was painted with (columns, widths, colours)
    QFont font;
    std::uint64_t paints = 0;
    QElapsedTimer lastCopy;

    RowPictures(int width, int rowHeight_, int count)
        : image(width, rowHeight_ * count, QImage::Format_ARGB32_Premultiplied), rowHeight(rowHeight_),
          kept(static_cast<std::size_t>(count))
    {
        lastCopy.start();
    }
    bool Fits(int width, int height, int count) const
    {
        return image.width() == width && rowHeight == height && kept.size() == static_cast<std::size_t>(count);
    }
    QRect Band(int slot) const { return QRect(0, slot * rowHeight, image.width(), rowHeight); }
    // The row's picture for a place of that look: of its cells alone, else with that band.
    int Find(std::uint32_t id, const RowLook& look)
    {
        const RowLook cells = look.Cells();
        for (std::size_t i = 0; i < kept.size(); ++i)
            if (kept[i].id == id && (kept[i].look == cells || kept[i].look == look)) {
                kept[i].used = paints;
                return static_cast<int>(i);
            }
        return -1;
    }
    // A slot to paint the row in that look: its picture there, else a free one or the least
    // recently used. Without `keepOthers` the row's other pictures go (a row painted afresh).
    int Take(std::uint32_t id, const RowLook& look, bool keepOthers)
    {
        std::size_t best = kept.size();
        for (std::size_t i = 0; i < kept.size(); ++i) {
            Picture& p = kept[i];
            if (p.id == id && p.look == look) {
                best = i;
                continue;
            }
            if (p.id == id && !keepOthers)
                p.id = 0;
        }
        if (best == kept.size()) {
            best = 0;
            for (std::size_t i = 0; i < kept.size(); ++i) {
                if (kept[i].id == 0) {
                    best = i;
                    break;
                }
                if (kept[i].used < kept[best].used)
                    best = i;
            }
        }
        kept[best] = {id, look, paints};
        return static_cast<int>(best);
    }
    void Drop(std::uint32_t id)
    {
        for (Picture& p : kept)
            if (p.id == id)
                p.id = 0;
    }
    // Drops the pictures of the rows not among `shown`.
    void KeepOnly(const std::vector<std::uint32_t>& shown)
    {
        for (Picture& p : kept)
            if (p.id != 0 && std::find(shown.begin(), shown.end(), p.id) == shown.end())
                p.id = 0;
    }
    void Clear()
    {
        for (Picture& p : kept)
            p.id = 0;
    }
};

// ---- lock ----------------------------------------------------------------------------------

CFEListWnd::ModelLock::ModelLock(CFEListWnd& list, const char* source) : model_(list.model_)
{
    if (model_)
        model_->GetManager().Lock(source);
}

CFEListWnd::ModelLock::~ModelLock()
{
    if (model_)
        model_->GetManager().Unlock();
}

// ---- listener --------------------------------------------------------------------------------

const TableListener CFEListWnd::kListener = {
    [](void* c) { static_cast<CFEListWnd*>(c)->OnModelReset(); },
    [](void* c, std::int32_t a, std::int32_t b) { static_cast<CFEListWnd*>(c)->OnModelMove(a, b); },
    [](void* c, std::int32_t r) { static_cast<CFEListWnd*>(c)->OnModelInsert(r); },
    [](void* c, std::int32_t r) { static_cast<CFEListWnd*>(c)->OnModelDelete(r); },
    [](void* c, std::int32_t r) { static_cast<CFEListWnd*>(c)->OnModelUpdate(r); },
};

// ---- construction ----------------------------------------------------------------------------

CFEListWnd::CFEListWnd(std::uint32_t flags, QWidget* parent)
    : CFEListWnd(flags, parent, ListState::Policy::Standard)
{
}

CFEListWnd::CFEListWnd(std::uint32_t flags, QWidget* parent, ListState::Policy policy)
    : CFECurWnd(flags, parent), state_((flags & FEW_MULTISELECT) != 0, policy)
{
    Init();
}

CFEListWnd::~CFEListWnd()
{
    DetachModel();
    HideScrollTip(true);
    HideScrollTip(false);
}

void CFEListWnd::Init()
{
    setFocusPolicy(Qt::StrongFocus);
    setAttribute(Qt::WA_OpaquePaintEvent);
    vbar_ = new ListScrollBar(Qt::Vertical, this);
    hbar_ = new ListScrollBar(Qt::Horizontal, this);
    for (QScrollBar* bar : {vbar_, hbar_}) {
        bar->setFocusPolicy(Qt::NoFocus);
        // A bar fills its own background: moving its thumb does not paint the list beneath it
        // (the rows are clipped away from there anyway).
        bar->setAutoFillBackground(true);
        bar->setTracking(false); // the list scrolls when the thumb is released
    }
    vbar_->setEnabled(false);
    hbar_->setHidden(true);
    hbar_->setSingleStep(kHorzLine);
    connect(vbar_, &QScrollBar::actionTriggered, this, [this](int a) { OnVertAction(a); });
    connect(vbar_, &QScrollBar::valueChanged, this, [this](int v) { GuardUi([&] { OnVertValue(v); }); });
    connect(vbar_, &QScrollBar::sliderMoved, this, [this](int pos) {
        GuardUi([&] { ShowScrollTip(true, QStringLiteral("%1 of %2").arg(pos + 1).arg(GetRowCount())); });
    });
    connect(vbar_, &QScrollBar::sliderReleased, this, [this] { HideScrollTip(true); });
    connect(hbar_, &QScrollBar::actionTriggered, this, [this](int a) { OnHorzAction(a); });
    connect(hbar_, &QScrollBar::valueChanged, this, [this](int v) { GuardUi([&] { OnHorzValue(v); }); });
    connect(hbar_, &QScrollBar::sliderMoved, this, [this](int pos) {
        const int total = columns_ ? columns_->GetTotalWidth() : 0;
        const int page = std::max(1, clientWidth_);
        const int pages = (total + page - 1) / page;
        const int under = (pos + page - 1) / page + 1;
        ShowScrollTip(false, QStringLiteral("%1 of %2").arg(under).arg(pages));
    });
    connect(hbar_, &QScrollBar::sliderReleased, this, [this] { HideScrollTip(false); });

    frameTimer_ = new QTimer(this);
    frameTimer_->setSingleShot(true);
    frameTimer_->setTimerType(Qt::PreciseTimer);
    connect(frameTimer_, &QTimer::timeout, this, [this] { GuardUi([&] { ApplyRefresh(); }); });
    HandleMessage(kListRefresh, [this](FeMessage&) -> std::intptr_t {
        OnRefreshEvent();
        return 1;
    });
    HandleCommand(ID_EDIT_COPY, [this] {
        if (hasFocus_ && CanCopy())
            CopyRow(GetCurrentRow());
    });
    HandleUpdate(ID_EDIT_COPY, [this](CmdUI& ui) { ui.Enable(hasFocus_ && CanCopy()); });
    HandleCommand(ID_EDIT_CUT, [this] {
        if (!hasFocus_ || !CanCut())
            return;
        const std::int32_t current = GetCurrentRow();
        CutRow(current);
        {
            ModelLock lock(*this, "CFEListWnd::OnCut");
            state_.SetCurrentRow(std::max(current - 1, 0));
        }
        Redraw();
    });
    HandleUpdate(ID_EDIT_CUT, [this](CmdUI& ui) { ui.Enable(hasFocus_ && CanCut()); });
    HandleCommand(ID_EDIT_PASTE, [this] {
        if (!hasFocus_)
            return;
        PasteRow(GetCurrentRow());
        Redraw();
    });
    HandleUpdate(ID_EDIT_PASTE, [this](CmdUI& ui) { ui.Enable(hasFocus_ && CanPaste()); });
    HandleCommand(ID_REMOVE_ROW, [this] {
        if (hasFocus_ && CanRemove())
            RemoveRow(GetCurrentRow());
    });
    HandleUpdate(ID_REMOVE_ROW, [this](CmdUI& ui) { ui.Enable(hasFocus_ && CanRemove()); });
    InstallListOutputCommands(*this); // print or export, and the clipboard automation
    UpdateParentId();
}

void CFEListWnd::UpdateParentId()
{
    FeWindow* parent = AsFeWindow(parentWidget());
    parentId_ = parent ? parent->Id() : 0;
}

void CFEListWnd::AfterCreate()
{
    RecalcRowHeight();
    NotifySelection();
}

// ---- row actions ----------------------------------------------------------------------------

void CFEListWnd::CutRow(std::int32_t row)
{
    if (model_)
        model_->CutRow(row);
}

bool CFEListWnd::CopyRow(std::int32_t row)
{
    return model_ && model_->CopyRowToClipboard(row, const_cast<CurRate*>(&GetViewRate())) != 0;
}

void CFEListWnd::PasteRow(std::int32_t row)
{
    if (model_)
        model_->PasteFromClipboard(row);
}

void CFEListWnd::RemoveRow(std::int32_t row)
{
    if (model_)
        model_->RemoveRow(row);
}

bool CFEListWnd::CanCut() { return model_ && model_->CanCut() != 0; }
bool CFEListWnd::CanCopy() { return GetRowCount() > 0; }
bool CFEListWnd::CanPaste() { return MatchData(nullptr, 0, 0, 0) || (model_ && model_->CanPasteFromClipboard()); }
bool CFEListWnd::CanRemove() { return model_ && model_->CanRemove() != 0; }

void CFEListWnd::DragRow(std::int32_t row)
{
    if (model_)
        model_->StartRowDrag(row, const_cast<CurRate*>(&GetViewRate()));
}

void CFEListWnd::OnEnterKey() {}
void CFEListWnd::OnPlusKey() {}
void CFEListWnd::OnMinusKey() {}
bool CFEListWnd::OnEscapeKey() { return false; }
void CFEListWnd::PrintList() { PrintListWindow(*this); }
void CFEListWnd::ExportList() { ExportListWindow(*this); }

// ---- indices --------------------------------------------------------------------------------

std::int32_t CFEListWnd::ModelRowCount() { return model_ ? model_->GetRowCount() : 0; }

void CFEListWnd::ApplyEffects(const ListState::Effects& e)
{
    NoteTopRow();
    if (e.notify)
        NotifySelection();
    if (!e.repaint && !e.scroll)
        return;
    if (QThread::currentThread() == thread()) {
        if (e.scroll)
            UpdateVertScroll();
        if (e.repaint)
            RequestPaintAll();
        return;
    }
    // Another thread (the caller holds the model's lock): never touch the widget; what the refresh
    // must do is noted and one refresh event at a time is queued.
    pendingScroll_ = pendingScroll_ || e.scroll;
    pendingRepaint_ = pendingRepaint_ || e.repaint;
    PostRefresh();
}

void CFEListWnd::PostRefresh()
{
    if (!refreshPending_.exchange(true))
        if (!PostFeMessage(Id(), kListRefresh))
            refreshPending_ = false;
}

void CFEListWnd::OnRefreshEvent()
{
    // While the frame runs, the refresh stays pending: the listeners post nothing more and note
    // their changes for the refresh at the frame's end.
    if (lastRefresh_.isValid()) {
        const qint64 left = kFrameNs - lastRefresh_.nsecsElapsed();
        if (left > 0) {
            if (!frameTimer_->isActive())
                frameTimer_->start(static_cast<int>((left + 999999) / 1000000));
            return;
        }
    }
    ApplyRefresh();
}

void CFEListWnd::ApplyRefresh()
{
    lastRefresh_.start();
    bool scroll, repaint;
    QRegion rows;
    {
        ModelLock lock(*this, "CFEListWnd::OnRefreshEvent");
        refreshPending_ = false; // a change noted after this posts a refresh of its own
        scroll = std::exchange(pendingScroll_, false);
        repaint = std::exchange(pendingRepaint_, false);
        if (repaint) {
            changedIds_.clear();
            rowsShifted_ = false;
        } else if (rowsShifted_ || !changedIds_.empty())
            MatchShownRows(rows);
        const std::int32_t from = std::exchange(dirtyFrom_, kNoDirtyFrom);
        if (from != kNoDirtyFrom && !repaint)
            rows += QRect(0, from * rowHeight_, clientWidth_, std::max(0, clientHeight_ - from * rowHeight_));
        if (std::exchange(anyDirtyRow_, false)) {
            // Runs of changed rows, each one band.
            const auto n = static_cast<std::int32_t>(dirtyRows_.size());
            for (std::int32_t r = 0; r < n;) {
                if (!dirtyRows_[static_cast<std::size_t>(r)]) {
                    ++r;
                    continue;
                }
                std::int32_t end = r;
                while (end < n && dirtyRows_[static_cast<std::size_t>(end)])
                    dirtyRows_[static_cast<std::size_t>(end++)] = false;
                if (!repaint)
                    rows += QRect(0, r * rowHeight_, clientWidth_, (end - r) * rowHeight_);
                r = end;
            }
        }
    }
    if (scroll)
        UpdateVertScroll();
    if (repaint)
        RequestPaintAll();
    else if (!rows.isEmpty()) // only the changed rows on the screen
        RequestPaint(rows);
}

std::int32_t CFEListWnd::PlacesOnScreen() const { return (clientHeight_ + rowHeight_ - 1) / rowHeight_; }

bool CFEListWnd::NoteChangedId(std::int32_t row)
{
    const std::uint32_t id = model_ && row >= 0 && row < ModelRowCount() ? model_->GetRowId(row) : 0;
    if (id == 0)
        return false;
    // A refresh long held up (a list whose thread is busy elsewhere) repaints everything instead.
    constexpr std::size_t kMostNoted = 4096;
    if (changedIds_.size() >= kMostNoted) {
        changedIds_.clear();
        if (QThread::currentThread() == thread())
            forgetPictures_ = true; // its changes repaint their rows themselves
        else {
            pendingRepaint_ = true;
            PostRefresh();
        }
        return true;
    }
    changedIds_.push_back(id);
    return true;
}

void CFEListWnd::NoteRowsShifted(std::int32_t row, std::int32_t kind, std::int32_t other)
{
    const std::int32_t first = state_.FirstRow();
    const std::int32_t places = PlacesOnScreen();
    const std::int32_t from = other >= 0 ? std::min(row, other) : row;
    // The rows whose picture cannot be copied: the one that came (or moved, its content new), and
    // the one pushed out at the foot of the view (a row off the screen gets no notice of its
    // changes: should it come back before the refresh, its picture may be old). A row coming in
    // there from below was not shown at the last refresh or paint, which dropped its pictures.
    // A moved row is noted wherever it went: below the view it may come back before the refresh.
    bool byId = true;
    const auto note = [&](std::int32_t index) {
        if (index >= first && index < ModelRowCount())
            byId = NoteChangedId(index) && byId;
    };
    if (kind != 2)
        note(row);
    if (other >= 0)
        note(other);
    if (first + places < ModelRowCount())
        note(first + places);
    if (!byId || QThread::currentThread() == thread()) {
        RepaintFrom(from - first);
        return;
    }
    rowsShifted_ = true;
    PostRefresh();
}

void CFEListWnd::MatchShownRows(QRegion& rows)
{
    const std::int32_t places = PlacesOnScreen();
    if (static_cast<std::int32_t>(paintedIds_.size()) != places)
        paintedIds_.assign(static_cast<std::size_t>(places), 0);
    movedRows_.resize(static_cast<std::size_t>(places), false);
    std::sort(changedIds_.begin(), changedIds_.end());
    const std::int32_t first = state_.FirstRow();
    const std::int32_t count = ModelRowCount();
    std::vector<std::uint32_t> shown(static_cast<std::size_t>(places), 0);
    for (std::int32_t p = 0; p < places; ++p) {
        const auto at = static_cast<std::size_t>(p);
        const std::uint32_t id = first + p < count ? model_->GetRowId(first + p) : 0;
        shown[at] = id;
        const bool changed = id != 0 && std::binary_search(changedIds_.begin(), changedIds_.end(), id);
        if (changed && pictures_)
            pictures_->Drop(id);
        if (id == paintedIds_[at] && !changed)
            continue;
        rows += QRect(0, p * rowHeight_, clientWidth_, rowHeight_);
        movedRows_[at] = id != 0 && !changed;
    }
    if (pictures_)
        pictures_->KeepOnly(shown);
    changedIds_.clear();
    rowsShifted_ = false;
}

void CFEListWnd::RequestPaint(const QRegion& area)
{
    requested_ += area;
    update(area);
}

void CFEListWnd::RequestPaintAll()
{
    forgetPictures_ = true;
    requested_ = QRegion(rect());
    update();
}

void CFEListWnd::NoteDirtyRow(std::int32_t onScreen)
{
    if (onScreen < 0)
        return;
    const auto at = static_cast<std::size_t>(onScreen);
    if (at >= dirtyRows_.size())
        dirtyRows_.resize(at + 1, false);
    dirtyRows_[at] = true;
    anyDirtyRow_ = true;
}

void CFEListWnd::RecomputeIndices()
{
    ModelLock lock(*this, "CFEListWnd::Redraw");
    state_.SetGeometry(clientHeight_, rowHeight_);
    ApplyEffects(state_.Recompute(ModelRowCount()));
}

void CFEListWnd::Redraw()
{
    if (!listCreated_)
        return;
    RecomputeIndices();
    RequestPaintAll();
}

void CFEListWnd::OnRowInsertedOrDeleted(std::int32_t row, std::int32_t kind)
{
    ModelLock lock(*this, "CFEListWnd::OnRowInsertedOrDeleted");
    const auto change = kind == 0 ? ListState::Inserted : ListState::Deleted;
    const std::int32_t step = kind == 0 ? 1 : -1;
    const std::int32_t first = state_.FirstRow();
    ListState::Effects e = state_.OnRowInsertedOrDeleted(row, change, ModelRowCount());
    if (row < first) {
        // Every row on the screen took a new index; the stripes move with the indices, so the rows
        // keep their stripes and, when the view kept them where they were, nothing changes on the
        // screen: a busy table's changes above the view cost no paint. A view that had to move
        // (clamped at the list's end) shows other rows: repaint.
        stripePhase_ += static_cast<std::uint32_t>(step); // wraps: only its parity counts
        if (state_.FirstRow() != first + step)
            e.repaint = true;
        ApplyEffects(e);
        return;
    }
    if (state_.FirstRow() != first)
        e.repaint = true; // the view moved
    else if (e.repaint && !e.notify) {
        // A row in the view came or went: the rows above it stay as they are painted, those
        // below moved by a place.
        e.repaint = false;
        ApplyEffects(e);
        NoteRowsShifted(row, kind);
        return;
    }
    ApplyEffects(e);
}

void CFEListWnd::RepaintFrom(std::int32_t onScreen)
{
    const int top = std::max(0, onScreen) * rowHeight_;
    if (QThread::currentThread() == thread()) {
        RequestPaint(QRect(0, top, clientWidth_, std::max(0, clientHeight_ - top)));
        return;
    }
    dirtyFrom_ = std::min(dirtyFrom_, std::max(0, onScreen));
    PostRefresh();
}

void CFEListWnd::OnModelReset() { RecomputeIndices(); }

void CFEListWnd::NoteTopRow()
{
    const std::int32_t top = state_.FirstRow();
    topKnown_ = model_ && top >= 0 && top < ModelRowCount();
    if (topKnown_)
        topId_ = model_->GetRowId(top);
}

void CFEListWnd::OnModelMove(std::int32_t first, std::int32_t last)
{
    // A row moved between `first` and `last` (a busy table's rows change places all the time): a
    // row went from one end to the other and the rows between took the index next to their own.
    // When the row shown at the top is among them, it is found one place up or down, which tells
    // the way; the move is then a row going and one coming, each handled as such: the rows shown
    // stay where they are and only the rows from a place in the view where one went or came are
    // repainted. The current row is followed only when it is one of the rows shown.
    const std::int32_t top = state_.FirstRow();
    const std::int32_t current = state_.CurrentRow();
    if (model_ && topKnown_ && first < top && last >= top && (current < 0 || state_.IsInView(current))) {
        if (model_->GetRowId(top - 1) == topId_) { // the row at `first` went down to `last`
            CFEListWnd::OnRowInsertedOrDeleted(first, 2);
            CFEListWnd::OnRowInsertedOrDeleted(last, 0);
            return;
        }
        if (top + 1 < ModelRowCount() && model_->GetRowId(top + 1) == topId_) { // from `last` up to `first`
            CFEListWnd::OnRowInsertedOrDeleted(last, 2);
            CFEListWnd::OnRowInsertedOrDeleted(first, 0);
            return;
        }
    }
    ListState::Effects e = state_.OnMove(first, last, ModelRowCount());
    if (e.repaint && !e.notify && first >= top && state_.FirstRow() == top) {
        // The rows above the move's place on the screen are as they were.
        e.repaint = false;
        ApplyEffects(e);
        NoteRowsShifted(first, 1, last);
        return;
    }
    ApplyEffects(e);
}

void CFEListWnd::OnModelInsert(std::int32_t row) { OnRowInsertedOrDeleted(row, 0); }
void CFEListWnd::OnModelDelete(std::int32_t row) { OnRowInsertedOrDeleted(row, 2); }
void CFEListWnd::OnModelUpdate(std::int32_t row)
{
    if (!state_.OnUpdate(row).repaint)
        return;
    // Only the row's band is repainted. Noted as a place on the screen: a row inserted or deleted
    // above the view before the refresh keeps the same rows on the screen.
    const std::int32_t onScreen = row - state_.FirstRow();
    // Noted by its id too: its picture, if any, no longer shows it.
    const bool byId = NoteChangedId(row);
    if (QThread::currentThread() == thread()) {
        RequestPaint(QRect(0, onScreen * rowHeight_, clientWidth_, rowHeight_));
        return;
    }
    if (!byId)
        NoteDirtyRow(onScreen);
    PostRefresh();
}

void CFEListWnd::SelectRow(std::int32_t row, bool notify)
{
    ModelLock lock(*this, "CFEListWnd::SelectRow");
    ListState::Effects e = state_.Select(row, ModelRowCount(), (inputModifiers_ & Qt::ShiftModifier) != 0,
                                         (inputModifiers_ & Qt::ControlModifier) != 0);
    if (!notify)
        e.notify = false;
    ApplyEffects(e);
}

void CFEListWnd::ScrollTo(std::int32_t first)
{
    ModelLock lock(*this, "CFEListWnd::ScrollTo");
    ApplyEffects(state_.ScrollTo(first, ModelRowCount()));
}

void CFEListWnd::SelectRowById(std::uint32_t id, bool notify)
{
    std::int32_t found = 0;
    if (model_) {
        ModelLock lock(*this, "CFEListWnd::SelectRowById");
        for (std::int32_t i = 0; model_->SelectRow(i); ++i)
            if (static_cast<std::uint32_t>(model_->GetCurrentId()) == id) {
                found = i;
                break;
            }
    }
    SelectRow(found, notify);
}

void CFEListWnd::NotifySelection()
{
    std::int32_t current;
    {
        ModelLock lock(*this, "CFEListWnd::NotifySelection");
        current = state_.CurrentRow();
    }
    const WindowId parent = parentId_;
    if (current >= 0 && parent != 0)
        PostFeMessage(parent, UM_ITEMACTIVATED, static_cast<std::uintptr_t>(current),
                      static_cast<std::intptr_t>(Id()));
}

void CFEListWnd::InvalidateRow(std::int32_t row)
{
    if (row < 0)
        return;
    const std::int32_t first = GetFirstRow();
    RequestPaint(QRect(0, (row - first) * rowHeight_, clientWidth_, rowHeight_));
}

std::int32_t CFEListWnd::GetCurrentRow()
{
    ModelLock lock(*this);
    return state_.CurrentRow();
}

std::int32_t CFEListWnd::GetFirstRow()
{
    ModelLock lock(*this);
    return state_.FirstRow();
}

std::int32_t CFEListWnd::GetRowCount()
{
    ModelLock lock(*this);
    return ModelRowCount();
}

std::int32_t CFEListWnd::GetVisibleRows()
{
    ModelLock lock(*this);
    return state_.VisibleRows();
}

std::set<std::int32_t> CFEListWnd::GetSelection()
{
    ModelLock lock(*this);
    return state_.Selection();
}

// ---- model and columns ----------------------------------------------------------------------

void CFEListWnd::SetColumns(ColumnSetBase* columns)
{
    columns_ = columns;
    if (listCreated_) {
        if (columns_)
            columns_->SetFont(WindowFont());
        LayoutScrollBars();
        UpdateHorzScroll();
        RequestPaintAll();
    }
}

void CFEListWnd::SetModel(DSTableBase* model)
{
    DetachModel();
    model_ = model;
    if (model_)
        model_->AddListener(&kListener, this); // takes the lock
    if (listCreated_)
        Redraw();
}

void CFEListWnd::DetachModel()
{
    if (model_)
        model_->RemoveListener(this); // under the lock: no notice reaches the list after this
}

int CFEListWnd::MaxCellWidth(std::int32_t modelColumn)
{
    if (!model_)
        return 0;
    const TextMeasurer& measure = GetTextMeasurer();
    int widest = 0;
    ModelLock lock(*this, "CFEListWnd::MaxCellWidth");
    QString text;
    for (std::int32_t r = 0; model_->SelectRow(r); ++r) {
        text.clear();
        model_->GetListCellText(modelColumn, text, &GetViewRate());
        if (!text.isEmpty())
            widest = std::max(widest, measure.TextWidth(WindowFont(), text));
    }
    return widest;
}

std::vector<CutListCell> CFEListWnd::FindCutCells()
{
    std::vector<CutListCell> cut;
    if (!model_ || !columns_)
        return cut;
    const TextMeasurer& measure = GetTextMeasurer();
    // Cells a model draws itself are drawn on a scratch picture only to learn which they are.
    QImage scratch(std::max(1, columns_->GetTotalWidth()), std::max(1, rowHeight_), QImage::Format_RGB32);
    QPainter painter(&scratch);
    painter.setFont(ToQFont(WindowFont()));
    ModelLock lock(*this, "CFEListWnd::FindCutCells");
    const std::int32_t count = model_->GetRowCount();
    const std::int32_t first = state_.FirstRow();
    // The rows painted: the last may show in part.
    const int onScreen = (ClientRect().height() + rowHeight_ - 1) / std::max(1, rowHeight_);
    const std::int32_t last = std::min<std::int32_t>(count, first + std::max(0, onScreen));
    QString text;
    for (std::int32_t r = first; r < last; ++r) {
        if (!model_->SelectRow(r))
            continue;
        int x = 0;
        for (int j = 0; j < columns_->GetCount(); ++j) {
            const int m = columns_->GetDefinitionIndex(j);
            const int w = columns_->GetWidth(j);
            const QRect cell(x + kCellTextPadding, 0, CellTextRoom(w), rowHeight_);
            x += w;
            text.clear();
            model_->GetListCellText(m, text, &GetViewRate());
            if (text.isEmpty() || model_->DrawCell(&painter, &cell, m))
                continue;
            const int width = measure.TextWidth(WindowFont(), text);
            if (width > cell.width())
                cut.push_back({r, j, columns_->GetName(j), text, width, cell.width()});
        }
    }
    return cut;
}

void CFEListWnd::RecalcRowHeight()
{
    measuredFont_ = WindowFont();
    const int height = std::max(1, GetTextMeasurer().TextHeight(WindowFont(), QStringLiteral("X")) + 2);
    if (columns_)
        columns_->SetFont(WindowFont());
    {
        // The listeners read the row height too.
        ModelLock lock(*this, "CFEListWnd::RecalcRowHeight");
        rowHeight_ = height;
        state_.SetGeometry(clientHeight_, rowHeight_);
    }
    Redraw();
}

// ---- scroll bars ----------------------------------------------------------------------------

QRect CFEListWnd::ClientRect() const { return QRect(0, 0, clientWidth_, clientHeight_); }

void CFEListWnd::LayoutScrollBars()
{
    const int vbw = vbar_->sizeHint().width();
    const int hbh = hbar_->sizeHint().height();
    const int total = columns_ ? columns_->GetTotalWidth() : 0;
    const bool needH = total > width() - vbw;
    hbar_->setHidden(!needH);
    const int w = std::max(0, width() - vbw);
    const int h = std::max(0, height() - (needH ? hbh : 0));
    vbar_->setGeometry(w, 0, vbw, h);
    if (needH)
        hbar_->setGeometry(0, h, w, hbh);
    ModelLock lock(*this, "CFEListWnd::OnSize");
    clientWidth_ = w;
    clientHeight_ = h;
}

void CFEListWnd::UpdateVertScroll()
{
    std::int32_t count, visible, first;
    {
        ModelLock lock(*this, "CFEListWnd::UpdateVertScroll");
        count = state_.RowCount();
        visible = state_.VisibleRows();
        first = state_.FirstRow();
    }
    const QSignalBlocker block(vbar_);
    vbar_->setRange(0, std::max(0, count - visible));
    vbar_->setPageStep(std::max(1, visible));
    vbar_->setValue(first);
    vbar_->setEnabled(count > visible); // kept, disabled, when nothing scrolls
}

void CFEListWnd::UpdateHorzScroll()
{
    const int total = columns_ ? columns_->GetTotalWidth() : 0;
    const bool needH = total > clientWidth_;
    if (needH == hbar_->isHidden())
        LayoutScrollBars();
    const QSignalBlocker block(hbar_);
    hbar_->setRange(0, std::max(0, total - clientWidth_));
    hbar_->setPageStep(std::max(1, clientWidth_));
    hbar_->setValue(columns_ ? -columns_->GetScrollOffset() : 0);
}

void CFEListWnd::OnVertAction(int action)
{
    // Page steps move by one row less than a page; the arrows by one row.
    const std::int32_t visible = GetVisibleRows();
    const int step = std::max(1, visible - 1);
    if (action == QAbstractSlider::SliderPageStepAdd)
        vbar_->setSliderPosition(vbar_->value() + step);
    else if (action == QAbstractSlider::SliderPageStepSub)
        vbar_->setSliderPosition(vbar_->value() - step);
}

void CFEListWnd::OnVertValue(int value)
{
    HideScrollTip(true);
    ScrollTo(value);
    EndVertScroll();
}

void CFEListWnd::EndVertScroll()
{
    if (hasFocus_)
        InvalidateRow(GetCurrentRow());
    NotifySelection();
}

void CFEListWnd::OnHorzAction(int) {}

void CFEListWnd::OnHorzValue(int value)
{
    HideScrollTip(false);
    SetHorzOffset(-value);
    EndHorzScroll();
}

void CFEListWnd::EndHorzScroll()
{
    RequestPaintAll();
    if (QWidget* p = parentWidget())
        p->update();
}

void CFEListWnd::SetHorzOffset(int offset)
{
    if (!columns_)
        return;
    const int total = columns_->GetTotalWidth();
    offset = std::min(offset, 0);
    offset = std::max(offset, std::min(0, clientWidth_ - total));
    columns_->SetScrollOffset(offset);
    if ((GetFlags() & FEW_HSCROLLNOTICE) && parentId_ != 0)
        PostFeMessage(parentId_, UM_HSCROLLED);
    UpdateHorzScroll();
    RequestPaintAll();
    if (QWidget* p = parentWidget())
        p->update();
}

void CFEListWnd::ShowScrollTip(bool vertical, const QString& text)
{
    QPointer<QLabel>& tip = TipOf(vertical);
    if (!tip) {
        // An info label in the tip colours, as a top-most tool window of its own.
        tip = new CInfoLabel;
        tip->setWindowFlags(Qt::ToolTip | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint);
        tip->setAttribute(Qt::WA_ShowWithoutActivating);
        tip->setFrameStyle(QFrame::Box | QFrame::Plain);
        tip->setAlignment(Qt::AlignCenter);
        tip->setAutoFillBackground(true);
    }
    tip->setFont(font());
    tip->setText(text);
    const QPoint cursor = QCursor::pos();
    const int h = rowHeight_;
    int x;
    if (vertical)
        x = cursor.x() - 7 * h;
    else // left of the cursor when it is nearer the right edge, else right of it
        x = mapFromGlobal(cursor).x() > width() / 2 ? cursor.x() - 7 * h : cursor.x() + h;
    tip->setGeometry(x, cursor.y() - 8, 6 * h, h + 2);
    tip->show();
}

void CFEListWnd::HideScrollTip(bool vertical)
{
    QPointer<QLabel>& tip = TipOf(vertical);
    delete tip.data();
    tip = nullptr;
}

// ---- painting -------------------------------------------------------------------------------

COLORREF CFEListWnd::ListColor(std::int32_t item)
{
    const std::int32_t group = model_ ? model_->GetColorGroup() : kNoColorGroup;
    if (theColorTable)
        return theColorTable->GetColor(group, item);
    switch (item) {
    case kStripe: return 0xF4F4F4;
    case kGrid: return 0xDFDFDF;
    case kHighlightText: return GetSysColor(COLOR_HIGHLIGHTTEXT);
    case kSelectionAct: return GetSysColor(COLOR_HIGHLIGHT);
    case kSelectionInact: return 0xC0C0C0;
    default: return 0xFFFFFF;
    }
}

void CFEListWnd::paintEvent(QPaintEvent* e)
{
    paintRegion_ = e->region();
    screenPaint_ = false;
    rowsPainted_ = false;
    CFECurWnd::paintEvent(e);
    paintRegion_ = QRegion();
    if (screenPaint_ || !rowsPainted_) {
        // What was asked is on the screen now.
        requested_ = QRegion();
        forgetPictures_ = false;
        std::fill(movedRows_.begin(), movedRows_.end(), false);
    }
}

void CFEListWnd::PaintContent(QPainter& painter)
{
    painter.setClipRect(ClientRect());
    if (!model_ || !columns_) {
        painter.fillRect(ClientRect(), ToQColor(ListColor(kBk)));
        return;
    }
    PaintRows(painter);
}

QImage* CFEListWnd::ScreenImage(QPainter& painter)
{
    // The window's own backing store, painted on directly and at one device pixel a pixel; a
    // grab, a print or a scaled screen paints the rows themselves.
    QPaintEngine* engine = painter.paintEngine();
    QBackingStore* store = window()->backingStore();
    if (!engine || !store || engine->paintDevice() != store->paintDevice() ||
        store->paintDevice()->devType() != QInternal::Image || devicePixelRatio() != 1 ||
        !painter.transform().isIdentity())
        return nullptr;
    return static_cast<QImage*>(store->paintDevice());
}

void CFEListWnd::PaintRows(QPainter& painter)
{
    // Under the lock the rows are read and their backgrounds filled (and the cells a model draws
    // itself drawn); their texts are laid out and drawn after the lock is given back, so the
    // messaging thread waits for a few reads, never for the whole paint.
    //
    // A row is painted on a layer, then drawn on its place: on its picture (see RowPictures),
    // else on a band of a layer shared by the lists. A row whose cells are texts alone is painted
    // on a transparent band and drawn over its place's band, whatever the paint, so a row looks
    // the same whether its picture was copied or it was painted afresh.
    struct Layer {
        QImage* image = nullptr;
        std::optional<QPainter> painter;
        int clipTop = -1; // the band its painter is clipped to
    };
    struct CellText {
        QRect cell;
        int flags;
        QColor pen;
        bool emphasized;
        Layer* layer; // drawn there, else on the screen
        QString text;
    };
    // A row's band of a layer drawn on its place.
    struct Copy {
        Layer* layer;
        int top;
        int y;
        RowLook look;
        bool cellsAlone; // drawn over the place's band, else replacing what the place showed
    };
    std::vector<CellText> texts;
    std::vector<Copy> copies;
    bool reused = false;
    rowsPainted_ = true;
    QImage* screen = ScreenImage(painter);
    screenPaint_ = screen != nullptr;
    const QRect client = ClientRect();
    const std::int32_t places = PlacesOnScreen();
    // Rows are painted on layers where a layer drawn over a band looks as the band painted on.
    const bool layered = !client.isEmpty() && LayersDrawExactly(painter) && CellsBlendAsDrawn(painter);
    if (screen) {
        if (static_cast<std::int32_t>(paintedIds_.size()) != places)
            paintedIds_.assign(static_cast<std::size_t>(places), 0);
        movedRows_.resize(static_cast<std::size_t>(places), false);
        if (pictures_ && pictures_->lastCopy.hasExpired(kPicturesIdleMs))
            pictures_.reset(); // a list whose rows stay where they are needs none
        // Pictures are made for a list whose rows moved on the screen: one for each row shown and
        // some for rows in two looks (highlighted or not), or two for each where they keep their
        // band.
        const bool wanted = pictures_ || std::find(movedRows_.begin(), movedRows_.end(), true) != movedRows_.end();
        const int slotCount = layered ? places + places / 4 + 2 : 2 * places + 2;
        if (wanted && (!pictures_ || !pictures_->Fits(client.width(), rowHeight_, slotCount)))
            pictures_ = client.isEmpty() ? nullptr : std::make_unique<RowPictures>(client.width(), rowHeight_, slotCount);
    }
    RowPictures* pictures = screen ? pictures_.get() : nullptr;
    // A picture is copied only for a paint of what the list asked for (another cause may have
    // changed the look of any row) and where its row only moved.
    const bool mayCopy = pictures && !forgetPictures_ && (paintRegion_ - requested_).isEmpty();
    Layer onPictures, onShared;
    if (pictures)
        onPictures.image = &pictures->image;
    const auto begin = [&](Layer& layer) -> QPainter& {
        if (!layer.painter) {
            if (!layer.image)
                layer.image = &SharedRowLayer(client.width(), places * rowHeight_);
            QPainter& p = layer.painter.emplace(layer.image);
            p.setFont(painter.font());
            p.setLayoutDirection(painter.layoutDirection());
            p.setRenderHints(painter.renderHints());
            p.setPen(painter.pen());
            p.setBrush(painter.brush());
            p.setBackground(painter.background());
            p.setBackgroundMode(painter.backgroundMode());
        }
        return *layer.painter;
    };
    QColor grid, highlightText;
    const int right = client.right();
    {
        ModelLock lock(*this, "CFEListWnd::PaintContent");
        grid = ToQColor(ListColor(kGrid));
        const COLORREF bk = ListColor(kBk);
        const COLORREF stripe = ListColor(kStripe);
        highlightText = ToQColor(ListColor(kHighlightText));
        const QColor selection = ToQColor(ListColor(hasFocus_ ? kSelectionAct : kSelectionInact));
        const bool showSelection = hasFocus_ || (GetFlags() & FEW_KEEPSELECTION);
        const std::int32_t count = model_->GetRowCount();
        QString text;
        if (pictures) {
            ++pictures->paints;
            // Everything else a row's look depends on: a change of any of it makes every picture old.
            std::vector<qint64> setting = {client.width(),
                                           rowHeight_,
                                           columns_->GetCount(),
                                           columns_->GetScrollOffset(),
                                           static_cast<qint64>(grid.rgba()),
                                           static_cast<qint64>(highlightText.rgba()),
                                           static_cast<qint64>(painter.layoutDirection()),
                                           static_cast<qint64>(painter.renderHints().toInt()),
                                           reinterpret_cast<qint64>(model_),
                                           reinterpret_cast<qint64>(columns_),
                                           reinterpret_cast<qint64>(&GetTextMeasurer()),
                                           reinterpret_cast<qint64>(&GetViewRate()),
                                           layered};
            for (int j = 0; j < columns_->GetCount(); ++j) {
                setting.push_back(columns_->GetDefinitionIndex(j));
                setting.push_back(columns_->GetWidth(j));
                setting.push_back(static_cast<qint64>(columns_->GetAlignment(j)));
            }
            if (forgetPictures_ || setting != pictures->setting || painter.font() != pictures->font) {
                pictures->Clear();
                pictures->setting = std::move(setting);
                pictures->font = painter.font();
            }
        }

        std::int32_t r = state_.FirstRow();
        int place = 0;
        for (int y = 0; y < client.height(); y += rowHeight_, ++r, ++place) {
            const QRect band(0, y, client.width(), rowHeight_);
            // A repaint of a few rows reads only their texts.
            if (!paintRegion_.isEmpty() && !paintRegion_.intersects(band))
                continue;
            const bool exists = r < count;
            const bool current = exists && r == state_.CurrentRow();
            const bool selected = exists && state_.IsSelected(r);
            RowLook look;
            std::int32_t color = -1;
            if ((current || selected) && showSelection) {
                look.fill = selection.rgba();
                look.focusRect = current && hasFocus_;
            } else {
                color = exists ? model_->GetRowColor(r) : -1;
                COLORREF fill;
                if (color != -1)
                    fill = static_cast<COLORREF>(color);
                else {
                    fill = ((static_cast<std::uint32_t>(r) - stripePhase_) & 1u) ? stripe : bk;
                    if (exists && model_->IsRowMarked(r))
                        fill ^= 0xFFFFFF;
                }
                look.fill = ToQColor(fill).rgba();
                look.grid = color == -1;
            }
            look.highlighted = hasFocus_ && (current || selected);
            const std::uint32_t id = exists && screen ? model_->GetRowId(r) : 0;
            if (screen)
                paintedIds_[static_cast<std::size_t>(place)] = id;
            if (!exists || !model_->SelectRow(r)) {
                PaintBand(painter, band, look, grid, highlightText, right);
                continue;
            }
            // Where the row is painted: on its picture, on the shared layer, or on the screen.
            Layer* layer = nullptr;
            int top = y;
            int slot = -1;
            if (pictures && id != 0) {
                const bool moved = mayCopy && movedRows_[static_cast<std::size_t>(place)] &&
                                   std::find(changedIds_.begin(), changedIds_.end(), id) == changedIds_.end();
                if (moved) {
                    if (const int found = pictures->Find(id, look); found >= 0) {
                        copies.push_back({&onPictures, pictures->Band(found).top(), y, look,
                                          pictures->kept[static_cast<std::size_t>(found)].look.bandless});
                        reused = true;
                        continue;
                    }
                }
                slot = pictures->Take(id, layered ? look.Cells() : look, moved);
                layer = &onPictures;
                top = pictures->Band(slot).top();
            } else if (layered) {
                layer = &onShared;
                top = place * rowHeight_;
            }
            QPainter* target = &painter;
            if (layer) {
                target = &begin(*layer);
                target->setClipRect(QRect(0, top, client.width(), rowHeight_));
                layer->clipTop = top;
                copies.push_back({layer, top, y, look, layered});
            }
            const QRect at(0, top, client.width(), rowHeight_);
            // The cells alone start on a transparent band; the row takes its band once it turns
            // out to need it (the texts are drawn later: nothing is painted over).
            bool cellsAlone = layer && layered;
            const auto takeBand = [&] {
                PaintBand(*target, at, look, grid, highlightText, right);
                if (std::exchange(cellsAlone, false)) {
                    copies.back().cellsAlone = false;
                    if (slot >= 0)
                        pictures->kept[static_cast<std::size_t>(slot)].look = look;
                }
            };
            if (cellsAlone) {
                target->setCompositionMode(QPainter::CompositionMode_Source);
                target->fillRect(at, Qt::transparent);
                target->setCompositionMode(QPainter::CompositionMode_SourceOver);
            } else
                takeBand();
            int x = 0;
            for (int j = 0; j < columns_->GetCount(); ++j) {
                const int m = columns_->GetDefinitionIndex(j);
                const int w = columns_->GetWidth(j);
                QRect cell(x + kCellTextPadding, top, CellTextRoom(w), rowHeight_);
                columns_->ShiftRect(cell, false);
                x += w;
                if (cell.right() < 0 || cell.left() > right)
                    continue;
                text.clear();
                model_->GetListCellText(m, text, &GetViewRate());
                // The model may draw the cell itself (painter: QPainter*, rectangle: QRect*): what
                // it draws may depend on the band beneath, so it is drawn again on it.
                if (model_->DrawCell(target, &cell, m)) {
                    if (cellsAlone) {
                        takeBand();
                        model_->DrawCell(target, &cell, m);
                    }
                    continue;
                }
                if (text.isEmpty())
                    continue;
                texts.push_back({cell, int(columns_->GetAlignment(j) | Qt::AlignVCenter | Qt::TextSingleLine),
                                 look.highlighted ? highlightText : ToQColor(model_->GetCellTextColor(m)),
                                 model_->IsCellEmphasized(m) != 0, layer, text});
            }
        }
    }
    const QFontMetrics metrics(painter.font());
    // With the Qt measurer in the painter's font, the layout that draws a text also decides whether
    // it fits (the two measure alike), and the layouts are kept for the next paints; any other
    // measurer decides by itself.
    const bool layoutMeasures =
        dynamic_cast<const QtTextMeasurer*>(&GetTextMeasurer()) && painter.font() == ToQFont(WindowFont());
    CellTextCache* cache = layoutMeasures ? &CellTextCacheFor(painter.font(), painter.layoutDirection()) : nullptr;
    for (const CellText& t : texts) {
        QPainter& target = t.layer ? *t.layer->painter : painter;
        if (t.layer && t.cell.top() != t.layer->clipTop) {
            // A text stays within its row's band.
            t.layer->clipTop = t.cell.top();
            target.setClipRect(QRect(0, t.cell.top(), client.width(), rowHeight_));
        }
        target.setPen(t.pen);
        const int copies = t.emphasized ? 2 : 1; // the second one pixel to the right: a bold look
        if (cache) {
            if (cache->DrawPlain(target, t.cell, t.flags, t.text, copies))
                continue;
            CellTextCache::Entry& e = cache->Find(t.text);
            const CellLine* line = &e.whole;
            if (!line->FitsIn(t.cell)) { // cut, or a line the painter's rectangle form draws
                cache->Shown(e, t.text, metrics, WindowFont(), t.cell.width());
                line = &e.cutLine;
            }
            if (line->FitsIn(t.cell))
                line->Draw(target, t.cell, t.flags, copies);
            else
                for (int i = 0; i < copies; ++i)
                    target.drawText(t.cell.translated(i, 0), t.flags, e.cut);
            continue;
        }
        const QString shown = ListCellShownText(metrics, WindowFont(), t.text, t.cell.width());
        if (shown.size() == t.text.size() && DrawListCellText(target, t.cell, t.flags, shown, copies))
            continue;
        for (int i = 0; i < copies; ++i)
            target.drawText(t.cell.translated(i, 0), t.flags, shown);
    }
    for (Layer* layer : {&onPictures, &onShared})
        if (layer->painter)
            layer->painter->end();
    if (!copies.empty()) {
        // A row with its band replaces what the place showed (a plain copy, whatever the image's
        // format); the cells alone are drawn over the place's band.
        const QPainter::CompositionMode mode = painter.compositionMode();
        for (const Copy& c : copies) {
            if (c.cellsAlone)
                PaintBand(painter, QRect(0, c.y, client.width(), rowHeight_), c.look, grid, highlightText, right);
            painter.setCompositionMode(c.cellsAlone ? QPainter::CompositionMode_SourceOver
                                                    : QPainter::CompositionMode_Source);
            painter.drawImage(QPoint(0, c.y), *c.layer->image, QRect(0, c.top, client.width(), rowHeight_));
        }
        painter.setCompositionMode(mode);
    }
    if (reused)
        pictures->lastCopy.start();
    if (pictures)
        pictures->KeepOnly(paintedIds_); // rows no longer shown may change unnoticed
}

// ---- events ---------------------------------------------------------------------------------

std::intptr_t CFEListWnd::OnMessage(FeMessage& m)
{
    if (m.message == UM_OPTIONSCHANGED && m.wparam == ID_ALL_COLORS_CHANGED && model_)
        model_->RefreshColors();
    return CFECurWnd::OnMessage(m);
}

bool CFEListWnd::event(QEvent* e)
{
    if (e->type() == QEvent::KeyPress && static_cast<QKeyEvent*>(e)->key() == Qt::Key_Tab) {
        // Tab goes to the next pane: the command is posted to the parent of the list's parent.
        QWidget* parent = parentWidget();
        if (FeWindow* host = AsFeWindow(parent ? parent->parentWidget() : nullptr))
            PostFeMessage(host->Id(), WM_COMMAND, ID_NEXT_PANE);
        return true;
    }
    // A deferred delete ends in `delete this` inside the base: nothing of the list may be touched after.
    if (e->type() == QEvent::DeferredDelete) return CFECurWnd::event(e);
    const bool handled = CFECurWnd::event(e);
    if (!listCreated_ && IsCreated()) {
        listCreated_ = true;
        LayoutScrollBars();
        AfterCreate();
    }
    switch (e->type()) {
    case QEvent::FontChange:
        if (listCreated_ && !(measuredFont_ == WindowFont())) {
            RecalcRowHeight();
            NotifySelection();
        }
        break;
    case QEvent::ParentChange:
        UpdateParentId();
        break;
    default:
        break;
    }
    return handled;
}

void CFEListWnd::resizeEvent(QResizeEvent*)
{
    LayoutScrollBars();
    if (columns_)
        columns_->FitToWidth(clientWidth_);
    {
        ModelLock lock(*this, "CFEListWnd::OnSize");
        state_.Resize(clientHeight_, rowHeight_);
        NoteTopRow();
    }
    UpdateVertScroll();
    UpdateHorzScroll();
    RequestPaintAll();
}

void CFEListWnd::keyPressEvent(QKeyEvent* e)
{
    inputModifiers_ = e->modifiers();
    HandleListKey(e);
    inputModifiers_ = Qt::NoModifier;
}

void CFEListWnd::HandleListKey(QKeyEvent* e)
{
    const Qt::KeyboardModifiers mods = e->modifiers();
    const bool ctrl = (mods & Qt::ControlModifier) != 0;
    const bool keypad = (mods & Qt::KeypadModifier) != 0;
    std::int32_t current, visible, count;
    {
        ModelLock lock(*this, "CFEListWnd::OnKeyDown");
        current = state_.CurrentRow();
        visible = state_.VisibleRows();
        count = ModelRowCount();
    }
    switch (e->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter: OnEnterKey(); return;
    case Qt::Key_Escape:
        // A key the list has no use for goes on to its dialog, which closes on it.
        if (!OnEscapeKey())
            e->ignore();
        return;
    case Qt::Key_PageUp:
        if (visible >= 2)
            SelectRow(current - visible + 1, true);
        return;
    case Qt::Key_PageDown:
        if (visible >= 2)
            SelectRow(current + visible - 1, true);
        return;
    case Qt::Key_End:
        if (count >= 2)
            SelectRow(count - 1, true);
        return;
    case Qt::Key_Home: SelectRow(0, true); return;
    case Qt::Key_Up: SelectRow(current - 1, true); return;
    case Qt::Key_Down: SelectRow(current + 1, true); return;
    case Qt::Key_Left:
    case Qt::Key_Right:
        if (columns_) {
            SetHorzOffset(columns_->GetScrollOffset() + (e->key() == Qt::Key_Left ? kHorzLine : -kHorzLine));
            EndHorzScroll();
        }
        return;
    case Qt::Key_Delete: ExecuteCommand(*this, (mods & Qt::ShiftModifier) ? ID_EDIT_CUT : ID_REMOVE_ROW); return;
    default: break;
    }
    if (keypad && e->key() == Qt::Key_Plus) {
        OnPlusKey();
        return;
    }
    if (keypad && e->key() == Qt::Key_Minus) {
        OnMinusKey();
        return;
    }
    if (ctrl) {
        if (e->key() == Qt::Key_C)
            ExecuteCommand(*this, ID_EDIT_COPY);
        else if (e->key() == Qt::Key_V)
            ExecuteCommand(*this, ID_EDIT_PASTE);
        else if (e->key() == Qt::Key_X)
            ExecuteCommand(*this, ID_EDIT_CUT);
        return;
    }
    TypeAhead(e);
}

void CFEListWnd::TypeAhead(QKeyEvent* e)
{
    QString typed = e->text();
    if (e->key() >= Qt::Key_A && e->key() <= Qt::Key_Z)
        typed = QChar(char16_t(e->key())); // the upper-case letter
    // Keys that give no single character (Shift, function keys) neither type nor search.
    if (typed.size() != 1 || !typed.at(0).isPrint())
        return;
    TypeAheadBuffer& buffer = TheTypeAheadBuffer();
    const std::optional<TypeAheadBuffer::Search> search = buffer.Add(typed, GetClock().NowMs(), GetCurrentRow());
    if (!search)
        return;
    const std::int32_t found = model_ ? model_->FindPrefix(search->text, search->start) : -1;
    if (found >= 0) {
        SelectRow(found, true);
        return;
    }
    SearchBeep()(16);
    buffer.Clear(); // the next keystroke starts a new search
}

void CFEListWnd::mousePressEvent(QMouseEvent* e)
{
    inputModifiers_ = e->modifiers();
    const QPoint pos = e->position().toPoint();
    std::int32_t row = 0, count = 0;
    {
        ModelLock lock(*this, "CFEListWnd::OnButtonDown");
        count = ModelRowCount();
        row = pos.y() / rowHeight_ + state_.FirstRow();
    }
    if (e->button() == Qt::LeftButton) {
        // A click in the band just below the last row selects the last row.
        if (count > 0 && row <= count) {
            SelectRow(row, true);
            TakeFocusByClick();
            PressedRow pressed;
            {
                ModelLock lock(*this, "CFEListWnd::OnButtonDown");
                pressed = CurrentPressedRow();
            }
            lastPress_ = pressed;
            const int column = columns_ ? columns_->ColumnAt(pos.x()) : -1;
            if (!(model_ && model_->OnCellClick(GetCurrentRow(), column))) {
                dragArmed_ = true;
                dragStart_ = pos;
                dragRow_ = pressed;
            }
        } else {
            TakeFocusByClick();
            lastPress_ = PressedRow{};
        }
    } else if (e->button() == Qt::RightButton) {
        TakeFocusByClick();
        if (count > 0)
            SelectRow(row, true);
        CFECurWnd::mousePressEvent(e); // the context menu follows
    }
    inputModifiers_ = Qt::NoModifier;
}

void CFEListWnd::mouseMoveEvent(QMouseEvent* e)
{
    // The row is dragged once the pointer leaves the press point with the button held.
    if (dragArmed_ && (e->buttons() & Qt::LeftButton) &&
        (e->position().toPoint() - dragStart_).manhattanLength() >= QApplication::startDragDistance()) {
        dragArmed_ = false;
        std::int32_t row;
        {
            ModelLock lock(*this, "CFEListWnd::OnMouseMove");
            row = IndexOfPressedRow(dragRow_);
        }
        if (row >= 0)
            DragRow(row);
    }
}

void CFEListWnd::TakeFocusByClick()
{
    setFocus(Qt::MouseFocusReason);
    // A list that kept the focus while a click elsewhere made another window the active working
    // window (a click on a page's label) gets no focus event: the click says it all the same.
    SetActiveFEWindow(this);
}

CFEListWnd::PressedRow CFEListWnd::CurrentPressedRow()
{
    const std::int32_t current = state_.CurrentRow();
    if (!model_ || current < 0 || current >= ModelRowCount())
        return {};
    return {current, model_->GetRowId(current)};
}

std::int32_t CFEListWnd::IndexOfPressedRow(const PressedRow& row)
{
    if (!model_ || row.index < 0)
        return -1;
    if (row.id == 0) // a model without row ids: the place is all there is
        return row.index < ModelRowCount() ? row.index : -1;
    // The place first: the row is mostly still there.
    if (row.index < ModelRowCount() && model_->GetRowId(row.index) == row.id)
        return row.index;
    return model_->IndexOfId(row.id);
}

bool CFEListWnd::SameRow(const PressedRow& a, const PressedRow& b)
{
    if (a.id != 0 || b.id != 0)
        return a.id == b.id;
    return a.index == b.index;
}

void CFEListWnd::mouseReleaseEvent(QMouseEvent*) { dragArmed_ = false; }

void CFEListWnd::mouseDoubleClickEvent(QMouseEvent* e)
{
    dragArmed_ = false;
    if (e->button() != Qt::LeftButton || !model_)
        return;
    // The double click stands for the second press: the row under the pointer is the one chosen.
    // It opens that row only when the first press chose it too. Rows come and go in a busy list,
    // and keys move the view, between two quick presses at one place: then the second press
    // lands on another row, and is a click on it, not a double click on a row nobody pressed twice.
    const std::optional<PressedRow> first = std::exchange(lastPress_, std::nullopt);
    mousePressEvent(e);
    dragArmed_ = false;
    const std::optional<PressedRow> second = std::exchange(lastPress_, std::nullopt);
    if (first && second && !SameRow(*first, *second))
        return;
    std::int32_t current, command = 0;
    {
        ModelLock lock(*this, "CFEListWnd::OnDoubleClick");
        current = state_.CurrentRow();
        if (current < 0 || current >= ModelRowCount())
            return;
        command = model_->GetRowCommand(current);
    }
    if (command == 0 || !CopyRow(current))
        return;
    // The main window opens the command's window, which then takes the copied row by paste.
    if (FeWindow* main = AsFeWindow(GetMainWidget())) {
        PostFeMessage(main->Id(), WM_COMMAND, static_cast<std::uintptr_t>(command));
        PostFeMessage(main->Id(), WM_COMMAND, ID_EDIT_PASTE);
    }
}

void CFEListWnd::wheelEvent(QWheelEvent* e)
{
    {
        ModelLock lock(*this, "CFEListWnd::OnMouseWheel");
        ApplyEffects(state_.Wheel(e->angleDelta().y(), ModelRowCount()));
    }
    e->accept();
}

void CFEListWnd::focusInEvent(QFocusEvent* e)
{
    if (!hasFocus_) {
        hasFocus_ = true;
        RequestPaintAll(); // the highlighted rows change colour
    }
    SetActiveFEWindow(this);
    CFECurWnd::focusInEvent(e);
    NotifySelection(); // every focus gain tells the parent
}

void CFEListWnd::focusOutEvent(QFocusEvent* e)
{
    hasFocus_ = false;
    RequestPaintAll();
    CFECurWnd::focusOutEvent(e);
}
