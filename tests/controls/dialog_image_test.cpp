// A small dialog with the controls, grabbed offscreen to an image (controls-dialog.png in the build
// folder) and sampled where the colours are known.
#include "CacheTestSupport.h"
#include "ControlsTestSupport.h"
#include "DateTimePicker.h"
#include "ItemLists.h"
#include "LookupControls.h"
#include "NumericEdit.h"

#include <QFormLayout>
#include <QImage>

#include <gtest/gtest.h>

namespace {

using cachetest::FakeLink;
using cachetest::Feed;
using cachetest::KeyRow;

// Builds a dialog of edit, date, combo and list controls, grabs it as an image and checks one
// pixel and two texts. A small table cache, filled through scripted feed calls before the controls
// exist, supplies the rows for the firm combo and the check list. The dialog is laid out and its
// events drained before the grab, since the sampled point comes from the price field's final
// geometry.
class NameCache final : public DSTableCache<KeyRow, RowStorage::Pointer> {
public:
    explicit NameCache(DSConnectionManager& m) : DSTableCache<KeyRow, RowStorage::Pointer>(false, m) {}
    // Closes while this class's overrides can still be reached; once the base destructor runs,
    // virtual calls no longer get to them.
    ~NameCache() override { Close(); }

protected:
    const char* GetTableName() const override { return "Firm"; }
    const char* GetFieldList() const override { return "key,name"; }
    const char* GetKeyList() const override { return "key"; }
    // Gives -1, 0 or 1: for equal keys the second comparison is false and converts to 0.
    int CompareKeys(const KeyRow& a, const KeyRow& b) const override { return a.key < b.key ? -1 : a.key > b.key; }
    void FormatCell(const KeyRow& row, std::int32_t, QString& text) const override { text = row.name; }
};

TEST(ControlsDialog, GrabbedImageShowsTheControlsWithTheirColours)
{
    // Locals are destroyed in reverse order, so the dialog and its child controls, which were
    // given the cache's address, go before the cache, the manager and the link.
    FakeLink link;
    DSConnectionManager manager(&link);
    NameCache firms(manager);
    firms.OpenDynamic();
    Feed feed(manager, firms);
    feed.Begin();
    std::uint32_t id = 1;
    for (const char* name : {"ALFA", "BETA", "GAMMA", "OMEGA"}) {
        feed.Add(id, cachetest::Fields(id, name));
        ++id;
    }
    feed.ReplEnd();
    feed.Sync();

    FeWidget dialog;
    auto* form = new QFormLayout(&dialog);
    auto* price = new NumericEdit(QLocale(QLocale::English, QLocale::UnitedStates), &dialog);
    price->SetDecimals(2);
    price->SetValueText(QStringLiteral("1234567.25"));
    const QColor yellow(255, 255, 192);
    price->SetColour(yellow);
    form->addRow(QStringLiteral("Price"), price);
    auto* date = new CDTPicker(&dialog, QStringLiteral("dd/MM/yyyy HH:mm"));
    DTPickerSetText(*date, QStringLiteral("14/12/26 14:30"));
    form->addRow(QStringLiteral("Settlement"), date);
    auto* noDate = new CDTPicker(&dialog);
    form->addRow(QStringLiteral("Expiry"), noDate);
    auto* validity = new QComboBox(&dialog);
    // The base list shows the same fixed text for its items, so the override is needed to show
    // their names.
    struct Named : CComboList {
        QString ItemText(const ComboItem& item) const override { return item.name; }
    } list;
    list.AddItem(QStringLiteral("Day"), 1);
    list.AddItem(QStringLiteral("GTC"), 65000);
    list.Attach(validity);
    list.SelectByValue(65000);
    form->addRow(QStringLiteral("Validity"), validity);
    auto* firm = new ColoredLookupComboBox(&firms, 0, 0, &dialog);
    firm->SetColour(QColor(192, 255, 192));
    firm->SelectExact(-1, QStringLiteral("BETA"));
    form->addRow(QStringLiteral("Firm"), firm);
    auto* checks = new CDSCheckListBox(&firms, 0, 0, &dialog);
    // The list must have its rows before the next line, because item(1) is null when there is no
    // second row.
    checks->Refill();
    checks->item(1)->setCheckState(Qt::Checked);
    checks->setMaximumHeight(90);
    form->addRow(QStringLiteral("Firms"), checks);
    dialog.resize(360, 300);
    dialog.show();
    // Layout requests are posted events, so they are handled before the geometry is used.
    controlstest::Drain();

    const QImage image = dialog.grab().toImage();
    ASSERT_FALSE(image.isNull());
    EXPECT_TRUE(image.save(QStringLiteral(TEST_OUTPUT_DIR "/controls-dialog.png")));

    EXPECT_EQ(price->text(), QStringLiteral("1,234,567.25"));
    EXPECT_EQ(noDate->text().trimmed(), QString());
    // Inside the edit, left of its text, the background is the edit's own colour.
    const QPoint inside = price->geometry().topLeft() + QPoint(3, price->height() / 2);
    // Widget positions are logical while the image is in device pixels: at a ratio of 2 the point
    // (10, 20) is read at (20, 40).
    EXPECT_EQ(image.pixelColor(inside * image.devicePixelRatio()), yellow);
}

} // namespace
