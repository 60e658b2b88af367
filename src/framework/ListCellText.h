// Cell texts of the lists: one plain line laid out once and drawn again and again, and the cache of
// the texts lately drawn, per font (user-interface thread only). The list window paints its cells
// through these; nothing here knows a list.
#pragma once

#include "ListWnd.h"
#include "ListWndGlyphs.h"

#include <QCoreApplication>
#include <QFont>
#include <QFontMetrics>
#include <QGlyphRun>
#include <QHash>
#include <QPainter>
#include <QRect>
#include <QString>
#include <QTextLayout>
#include <QtGlobal>

#include <algorithm>
#include <cmath>
#include <memory>
#include <optional>
#include <vector>

namespace listcells {

// A text the painter's own rectangle form would draw as one plain line: no tabs, breaks or other
// control characters to expand, and no blank at its end (which that form lays out differently).
inline bool IsPlainLine(const QString& text)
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
    // Draws the line `copies` times one pixel apart to the right (its glyphs blended on a row's
    // layer where `blend` can).
    void Draw(QPainter& painter, const QRect& cell, int flags, int copies, const GlyphBlendTarget* blend = nullptr) const
    {
        DrawLine(painter, cell, flags, copies, runs_, naturalWidth_, height_, advance_, blend);
    }
    // Draws glyph runs making a line of those measures as QPainter::drawText(cell, flags, text)
    // places it. A single run's glyphs may be given as well (`raw`: its data, borrowed).
    struct RawRun {
        const quint32* indexes = nullptr;
        const QPointF* positions = nullptr;
        int count = 0;
    };
    static void DrawLine(QPainter& painter, const QRect& cell, int flags, int copies, const QList<QGlyphRun>& runs,
                         qreal naturalWidth, qreal height, qreal advance, const GlyphBlendTarget* blend = nullptr,
                         const RawRun* raw = nullptr)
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
            const QPointF at(room.x() + dx, room.y() + dy);
            bool clipped = false;
            for (const QGlyphRun& run : runs) {
                if (blend && run.rawFont() == blend->blender->Font()) {
                    const QRect within = clip ? blend->clip & room : blend->clip;
                    if (raw && runs.size() == 1) {
                        if (blend->Blend(within, raw->indexes, raw->positions, raw->count, at))
                            continue;
                    } else {
                        const QList<quint32> indexes = run.glyphIndexes();
                        const QList<QPointF> positions = run.positions();
                        if (indexes.size() == positions.size() &&
                            blend->Blend(within, indexes.constData(), positions.constData(),
                                         static_cast<int>(indexes.size()), at))
                            continue;
                    }
                }
                if (blend)
                    blend->painted = true;
                if (clip && !clipped) {
                    painter.save();
                    painter.setClipRect(room, Qt::IntersectClip);
                    clipped = true;
                }
                painter.drawGlyphRun(at, run);
            }
            if (clipped)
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
        // Written into `cut` (its memory kept where it has room).
        cut.resize(kept);
        QChar* to = cut.data();
        std::copy(text.constData(), text.constData() + kept - 1, to);
        to[kept - 1] = QChar(u'\u2026');
        return true;
    }
    // What Draw does with a text too wide for its cell.
    enum class Cut {
        Never,  // nothing: such a text is laid out and kept with its cut form
        IfWide, // cut as below; a text that fits is drawn whole
        Only,   // cut as below; a text that fits is not drawn
    };
    // Draws a text of those characters only, whole in its cell, as CellLine::Draw draws it laid
    // out; false (nothing drawn) for any other text. A number new to the list is drawn so, with
    // nothing laid out and kept. A text too wide for its cell is, with `cut`, cut by Elide to the
    // cell's width and drawn as CellLine::Draw draws that cut laid out (the figures of a busy list
    // change all the time, and a cut one would be laid out twice and kept for nothing); false for a
    // text whose advance fits the cell (whole, its ink past the cell), or when the cut does not fit
    // either.
    bool Draw(QPainter& painter, const QRect& cell, int flags, const QString& text, int copies,
              const GlyphBlendTarget* blend = nullptr, Cut cut = Cut::Never)
    {
        if (!usable_ || text.isEmpty() || text.size() > kLongest || text.back() == QLatin1Char(' '))
            return false;
        // Placed in the kept arrays (a cut text drawn below places its own there only once these
        // are no longer used).
        quint32* indexes = indexes_;
        QPointF* positions = positions_;
        qreal x = 0;
        qreal overhang = 0;
        if (!Place(text, indexes, positions, x, overhang))
            return false;
        const qreal naturalWidth = x + overhang;
        if (int(std::ceil(naturalWidth - 1e-6)) > cell.width()) {
            if (cut == Cut::Never || !elides_ || text.size() < 2)
                return false;
            const int room = std::max(0, cell.width());
            if (int(std::ceil(x - 1e-6)) <= room || !Elide(text, room, cut_))
                return false;
            return Draw(painter, cell, flags, cut_, copies, blend);
        }
        if (cut == Cut::Only)
            return false;
        // One run, its data borrowed for the draw.
        scratch_[0].setRawData(indexes, positions, static_cast<int>(text.size()));
        const CellLine::RawRun raw{indexes, positions, static_cast<int>(text.size())};
        CellLine::DrawLine(painter, cell, flags, copies, scratch_, naturalWidth, height_, x, blend, &raw);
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
    static constexpr qsizetype kLongest = 64; // the longest text Draw draws
    // The glyphs and positions of the text Draw draws: kept, not made (and zeroed) for each text.
    quint32 indexes_[kLongest] = {};
    QPointF positions_[kLongest];
    QList<QGlyphRun> scratch_; // one run of the font, not shared: its data is set for each draw
    QString cut_;              // the cut text DrawCut draws, its memory kept
    qreal baseline_ = 0;
    qreal height_ = 0;
    bool usable_ = false;
};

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
        : font_(font), direction_(direction), plain_(font, direction), raw_(QRawFont::fromFont(font))
    {
    }
    // What blends the font's glyphs on a row's layer painted with those hints; null where the
    // engine draws them (see GlyphBlender).
    GlyphBlender* Blender(QPainter::RenderHints hints)
    {
        auto it = std::find_if(blenders_.begin(), blenders_.end(), [&](const auto& b) { return b->IsFor(raw_, hints); });
        if (it == blenders_.end()) {
            constexpr std::size_t kHintSets = 4;
            if (blenders_.size() >= kHintSets)
                blenders_.erase(blenders_.begin());
            blenders_.push_back(std::make_unique<GlyphBlender>(raw_, hints));
            it = blenders_.end() - 1;
        }
        return (*it)->Usable() ? it->get() : nullptr;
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
    // Draws a text of digits, signs and the like that fits its cell, and with `cut` one too wide
    // for it cut as Shown cuts it (see PlainGlyphs::Draw); false (nothing drawn) else.
    bool DrawPlain(QPainter& painter, const QRect& cell, int flags, const QString& text, int copies,
                   const GlyphBlendTarget* blend = nullptr, PlainGlyphs::Cut cut = PlainGlyphs::Cut::Never)
    {
        return plain_.Draw(painter, cell, flags, text, copies, blend, cut);
    }
    // Draws such a text only when it is too wide for its cell, cut as Shown cuts it.
    bool DrawPlainCut(QPainter& painter, const QRect& cell, int flags, const QString& text, int copies,
                      const GlyphBlendTarget* blend = nullptr)
    {
        return plain_.Draw(painter, cell, flags, text, copies, blend, PlainGlyphs::Cut::Only);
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
    QRawFont raw_;
    std::vector<std::unique_ptr<GlyphBlender>> blenders_; // one for each set of render hints painted with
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

// The cache of the texts drawn lately in that font and direction.
CellTextCache& CellTextCacheFor(const QFont& font, Qt::LayoutDirection direction);

} // namespace listcells
