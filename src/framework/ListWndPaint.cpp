// The list window's painting: rows painted on layers and kept as pictures (ListRowPictures.h),
// cell texts laid out once (ListCellText.h).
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

#include "ListCellText.h"
#include "ListRowPictures.h"

using namespace listcells;

namespace {

// Colour items of a list's colour group.
enum ListColorItem : std::int32_t {
    kBk = 2,
    kStripe = 3,
    kGrid = 4,
    kHighlightText = 6,
    kSelectionAct = 7,
    kSelectionInact = 8,
};

// A layer the rows of a paint are painted on (see PaintRows).
struct Layer {
    QImage* image = nullptr;
    std::optional<QPainter> painter;
    int clipTop = -1; // the band its painter is clipped to
};
// A cell's text, read under the lock and drawn after it.
struct CellText {
    QRect cell;
    int flags = 0;
    QColor pen;
    bool emphasized = false;
    Layer* layer = nullptr; // drawn there, else on the screen
    RowInk* ink = nullptr;  // where its row's layer holds ink
    QString text;
};
// A row's band of a layer drawn on its place.
struct Copy {
    Layer* layer;
    int top;
    int y;
    RowLook look;
    bool cellsAlone; // drawn over the place's band, else replacing what the place showed
    RowInk* ink;     // where the cells alone hold ink
};

// What a paint of the rows collects, kept from one paint to the next (user-interface thread): a
// busy list paints dozens of times a second, and building these afresh each time (a thousand cell
// texts for a wide list, their vector grown and moved again and again) cost about a fifth of the
// thread. The cell texts keep their strings: a model that writes a text into the one it is given
// reuses its memory. A paint that begins while another is under way (a model painting a list
// from within a paint) takes its own.
struct PaintScratch {
    std::vector<CellText> texts; // [0, used) hold this paint's texts, the others wait for the next
    std::size_t used = 0;
    std::vector<Copy> copies;
    std::vector<RowInk> inks; // of the rows painted on the shared layer, by place
    std::vector<std::size_t> composed;
    std::vector<qint64> setting;
    bool busy = false;

    // The next cell text's slot, its text emptied with its memory kept.
    CellText& NextText()
    {
        if (used == texts.size())
            texts.emplace_back();
        CellText& t = texts[used];
        if (t.text.isDetached())
            t.text.resize(0); // its memory kept
        else
            t.text = QString(); // shared (the text cache keeps it): left to its other holders
        return t;
    }
};

// Takes the kept scratch for the paint, else (a paint within a paint) one of its own; gives it
// back at the end of the paint.
class PaintScratchUse {
public:
    PaintScratchUse()
    {
        static PaintScratch kept;
        scratch_ = kept.busy ? &own_.emplace() : &kept;
        scratch_->busy = true;
        scratch_->used = 0;
        scratch_->copies.clear();
        scratch_->composed.clear();
    }
    ~PaintScratchUse()
    {
        scratch_->busy = false;
        scratch_->used = 0;
        scratch_->copies.clear();
        // A list much larger than usual painted once leaves no large memory behind.
        if (scratch_->texts.size() > kKeptTexts) {
            scratch_->texts.resize(kKeptTexts);
            scratch_->texts.shrink_to_fit();
        }
    }
    PaintScratchUse(const PaintScratchUse&) = delete;
    PaintScratchUse& operator=(const PaintScratchUse&) = delete;
    PaintScratch& operator*() const { return *scratch_; }
    PaintScratch* operator->() const { return scratch_; }

private:
    static constexpr std::size_t kKeptTexts = 8192;
    std::optional<PaintScratch> own_;
    PaintScratch* scratch_ = nullptr;
};

} // namespace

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
        if (pictures_)
            pictures_->shown.Forget();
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
    PaintScratchUse scratch;
    std::vector<Copy>& copies = scratch->copies;
    std::vector<std::size_t>& composed = scratch->composed; // the places ComposeRow painted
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
    // On the window's own image the cells alone are painted there with their band by the list,
    // blending only where they hold ink (see ComposeRow); the painter paints there from the
    // widget's place in the window.
    QPoint origin;
    bool compose = false;
    if (screen && layered) {
        const QTransform t = painter.deviceTransform();
        origin = mapTo(window(), QPoint(0, 0));
        compose = t.type() <= QTransform::TxTranslate && t.dx() == origin.x() && t.dy() == origin.y();
    }
    // What the image shows at each place, known for a paint of what the list asked for (the image
    // may have lost its pixels otherwise) with no child window over the rows.
    CFEListWnd::RowPictures::Shown* shown = pictures ? &pictures->shown : nullptr;
    if (shown && !compose) {
        shown->Forget(); // painted otherwise
        shown = nullptr;
    }
    if (shown) {
        shown->For(*screen, origin, static_cast<std::size_t>(places));
        bool trusted = (paintRegion_ - requested_).isEmpty();
        for (const QObject* child : children())
            if (const auto* w = qobject_cast<const QWidget*>(child); w && w->isVisible() && w->geometry().intersects(client))
                trusted = false;
        if (!trusted)
            shown->Forget();
    }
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
        if (pictures) {
            ++pictures->paints;
            // Everything else a row's look depends on: a change of any of it makes every picture old.
            std::vector<qint64>& setting = scratch->setting;
            setting.assign({client.width(),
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
                            layered});
            for (int j = 0; j < columns_->GetCount(); ++j) {
                setting.push_back(columns_->GetDefinitionIndex(j));
                setting.push_back(columns_->GetWidth(j));
                setting.push_back(static_cast<qint64>(columns_->GetAlignment(j)));
            }
            if (forgetPictures_ || setting != pictures->setting || painter.font() != pictures->font) {
                pictures->Clear();
                pictures->setting = setting; // the scratch keeps its memory for the next paint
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
            RowInk* ink = nullptr;
            int top = y;
            int slot = -1;
            if (pictures && id != 0) {
                const bool moved = mayCopy && movedRows_[static_cast<std::size_t>(place)] &&
                                   std::find(changedIds_.begin(), changedIds_.end(), id) == changedIds_.end();
                if (moved) {
                    if (const int found = pictures->Find(id, look); found >= 0) {
                        CFEListWnd::RowPictures::Picture& kept = pictures->kept[static_cast<std::size_t>(found)];
                        copies.push_back({&onPictures, pictures->Band(found).top(), y, look, kept.look.bandless,
                                          &kept.ink});
                        reused = true;
                        continue;
                    }
                }
                slot = pictures->Take(id, layered ? look.Cells() : look, moved);
                layer = &onPictures;
                ink = &pictures->kept[static_cast<std::size_t>(slot)].ink; // what it held till now
                top = pictures->Band(slot).top();
            } else if (layered) {
                layer = &onShared;
                if (scratch->inks.size() < static_cast<std::size_t>(places))
                    scratch->inks.resize(static_cast<std::size_t>(places));
                ink = &scratch->inks[static_cast<std::size_t>(place)];
                top = place * rowHeight_;
            }
            QPainter* target = &painter;
            if (layer) {
                target = &begin(*layer);
                target->setClipRect(QRect(0, top, client.width(), rowHeight_));
                layer->clipTop = top;
                copies.push_back({layer, top, y, look, layered, ink});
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
                if (slot >= 0)
                    pictures->kept[static_cast<std::size_t>(slot)].clear = false;
            };
            if (cellsAlone) {
                // A picture's band of cells alone is cleared where its ink was; any other band whole.
                if (slot >= 0 && pictures->kept[static_cast<std::size_t>(slot)].clear)
                    ClearInk(*layer->image, top, rowHeight_, *ink);
                else {
                    target->setCompositionMode(QPainter::CompositionMode_Source);
                    target->fillRect(at, Qt::transparent);
                    target->setCompositionMode(QPainter::CompositionMode_SourceOver);
                }
                if (slot >= 0)
                    pictures->kept[static_cast<std::size_t>(slot)].clear = true;
            } else
                takeBand();
            if (ink)
                ink->Clear(); // the row's texts note theirs
            int x = 0;
            for (int j = 0; j < columns_->GetCount(); ++j) {
                const int m = columns_->GetDefinitionIndex(j);
                const int w = columns_->GetWidth(j);
                QRect cell(x + kCellTextPadding, top, CellTextRoom(w), rowHeight_);
                columns_->ShiftRect(cell, false);
                x += w;
                if (cell.right() < 0 || cell.left() > right)
                    continue;
                // The text goes to the next kept slot; it is taken (used) only when it is drawn.
                CellText& slot = scratch->NextText();
                QString& text = slot.text;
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
                slot.cell = cell;
                slot.flags = int(columns_->GetAlignment(j) | Qt::AlignVCenter | Qt::TextSingleLine);
                slot.pen = look.highlighted ? highlightText : ToQColor(model_->GetCellTextColor(m));
                slot.emphasized = model_->IsCellEmphasized(m) != 0;
                slot.layer = layer;
                slot.ink = ink;
                ++scratch->used;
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
    // The pen each painter was given last by this loop (nothing else here changes a pen): setting
    // a pen makes a new one whether or not it differs, and most texts keep their neighbour's colour.
    struct PenSet {
        const QPainter* painter = nullptr;
        QRgb rgba = 0;
    };
    PenSet pens[3];
    const auto setPen = [&pens](QPainter& target, const QColor& pen) {
        for (PenSet& p : pens) {
            if (p.painter == &target) {
                if (p.rgba == pen.rgba() && pen.spec() == QColor::Rgb)
                    return;
                p.rgba = pen.rgba();
                target.setPen(pen);
                return;
            }
        }
        for (PenSet& p : pens)
            if (!p.painter) {
                p = {&target, pen.rgba()};
                break;
            }
        target.setPen(pen);
    };
    // The glyphs of a text on a layer are blended there by the list where it matches the engine.
    GlyphBlender* blender = cache && layered ? cache->Blender(painter.renderHints()) : nullptr;
    for (std::size_t k = 0; k < scratch->used; ++k) {
        const CellText& t = scratch->texts[k];
        QPainter& target = t.layer ? *t.layer->painter : painter;
        if (t.layer && t.cell.top() != t.layer->clipTop) {
            // A text stays within its row's band.
            t.layer->clipTop = t.cell.top();
            target.setClipRect(QRect(0, t.cell.top(), client.width(), rowHeight_));
        }
        setPen(target, t.pen);
        const int copies = t.emphasized ? 2 : 1; // the second one pixel to the right: a bold look
        GlyphBlendTarget blendTo;
        const GlyphBlendTarget* blend = nullptr;
        if (blender && t.layer) {
            blendTo = {blender, t.layer->image, QRect(0, t.layer->clipTop, client.width(), rowHeight_), t.pen.rgba(), {},
                       false};
            blend = &blendTo;
        }
        // Where the text left ink on its layer: where its glyphs were blended, else anywhere.
        const auto noteInk = [&](bool blendedAll) {
            if (!t.ink)
                return;
            if (blendedAll && blend && !blend->painted)
                t.ink->Add(blend->inked.translated(0, -t.layer->clipTop));
            else
                t.ink->AddWhole();
        };
        if (cache) {
            if (cache->DrawPlain(target, t.cell, t.flags, t.text, copies, blend, PlainGlyphs::Cut::IfWide)) {
                noteInk(true);
                continue;
            }
            CellTextCache::Entry& e = cache->Find(t.text);
            const CellLine* line = &e.whole;
            if (!line->FitsIn(t.cell)) { // cut, or a line the painter's rectangle form draws
                cache->Shown(e, t.text, metrics, WindowFont(), t.cell.width());
                line = &e.cutLine;
            }
            if (line->FitsIn(t.cell)) {
                line->Draw(target, t.cell, t.flags, copies, blend);
                noteInk(true);
            } else {
                for (int i = 0; i < copies; ++i)
                    target.drawText(t.cell.translated(i, 0), t.flags, e.cut);
                noteInk(false);
            }
            continue;
        }
        noteInk(false);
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
            if (compose && c.cellsAlone && c.ink) {
                // Only where the paint may paint: within the client area and the region painted.
                const QRect band = QRect(0, c.y, client.width(), rowHeight_) & client;
                const auto within = std::find_if(paintRegion_.begin(), paintRegion_.end(),
                                                 [&](const QRect& r) { return r.contains(band); });
                const auto place = static_cast<std::size_t>(c.y / rowHeight_);
                ShownBand* before = shown && place < shown->bands.size() ? &shown->bands[place] : nullptr;
                if (within != paintRegion_.end() &&
                    ComposeRow(*screen, origin + QPoint(0, c.y), band.translated(origin), *c.layer->image, c.top,
                               client.width(), rowHeight_, c.look, grid.rgba(), *c.ink, before)) {
                    if (before)
                        composed.push_back(place);
                    continue;
                }
            }
            if (c.cellsAlone)
                PaintBand(painter, QRect(0, c.y, client.width(), rowHeight_), c.look, grid, highlightText, right);
            painter.setCompositionMode(c.cellsAlone ? QPainter::CompositionMode_SourceOver
                                                    : QPainter::CompositionMode_Source);
            painter.drawImage(QPoint(0, c.y), *c.layer->image, QRect(0, c.top, client.width(), rowHeight_));
        }
        painter.setCompositionMode(mode);
    }
    if (shown) {
        // The places painted otherwise show what the records do not say.
        std::sort(composed.begin(), composed.end());
        for (std::size_t place = 0; place < shown->bands.size(); ++place) {
            const QRect band(0, static_cast<int>(place) * rowHeight_, client.width(), rowHeight_);
            if (paintRegion_.intersects(band) && !std::binary_search(composed.begin(), composed.end(), place))
                shown->bands[place].known = false;
        }
    }
    if (reused)
        pictures->lastCopy.start();
    if (pictures)
        pictures->KeepOnly(paintedIds_); // rows no longer shown may change unnoticed
}
