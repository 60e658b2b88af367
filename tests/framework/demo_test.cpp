// A small window made of the framework's parts, drawn offscreen and kept as a picture under the
// build folder: the main menu from the resource library over rows painted in the table's colours.
#include "ColorTable.h"
#include "FeFrame.h"
#include "FontRecord.h"
#include "Menus.h"
#include "ResourceIds.h"
#include "ResourceLibrary.h"
#include "TestSupport.h"

#include <QImage>
#include <QPainter>

#include <gtest/gtest.h>

namespace {

constexpr std::int32_t kQuoteGroup = 42;

// Rows striped in the colours of a colour group, each with a currency chip.
class ColourRows final : public FeWidget {
public:
    ColourRows(const CColorTableBase& table, QWidget* parent) : FeWidget(parent), table_(table) {}

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setFont(ToQFont(ListLogFont()));
        const char* const codes[] = {"USD", "RUR", "PCT", "EUR"};
        const int h = 24;
        for (int row = 0; row * h < height(); ++row) {
            const QRect r(0, row * h, width(), h);
            p.fillRect(r, ToQColor(table_.GetColor(kQuoteGroup, row % 2 ? 3 : 2)));
            p.setPen(ToQColor(table_.GetColor(kQuoteGroup, 4)));
            p.drawLine(r.bottomLeft(), r.bottomRight());
            const QString code = QString::fromLatin1(codes[row % 4]);
            const QRect chip(8, r.top() + 3, 48, h - 6);
            p.fillRect(chip, ToQColor(table_.GetColor(kCurrencyGroupId, table_.FindItemIndex(code))));
            p.setPen(ToQColor(table_.GetColor(kQuoteGroup, row % 3 ? 13 : 14)));
            p.drawText(chip, Qt::AlignCenter, code);
            p.setPen(ToQColor(table_.GetColor(kQuoteGroup, 5)));
            p.drawText(r.adjusted(70, 0, 0, 0), Qt::AlignVCenter, QStringLiteral("Row %1").arg(row + 1));
        }
    }

private:
    const CColorTableBase& table_;
};

TEST(Demo, MainWindowWithResourceMenuAndTableColours)
{
    TempWorkDir work;
    ASSERT_TRUE(LoadResourceFile(QStringLiteral(VORNA_RESOURCE_FILE)));
    {
        CColorTable table;
        FeFrame frame;
        frame.setWindowTitle(LoadResString(IDS_MAINFRAME_TITLE).value_or(QString()));
        frame.setWindowIcon(LoadResIcon(IDR_MAINFRAME));
        ASSERT_TRUE(LoadMenuBar(frame.menuBar(), IDR_MAINFRAME));
        BindMenu(frame.menuBar(), frame);
        frame.setCentralWidget(new ColourRows(table, &frame));
        frame.resize(420, 260);
        frame.show();

        const QImage image = frame.grab().toImage();
        ASSERT_FALSE(image.isNull());
        const QString png = QStringLiteral(TEST_OUTPUT_DIR "/demo-window.png");
        EXPECT_TRUE(image.save(png));

        QStringList titles;
        for (QAction* a : frame.menuBar()->actions())
            titles << a->text();
        EXPECT_EQ(titles, (QStringList{"&File", "&Edit", "&Admin", "&View", "&Window", "&Help"}));

        // The first row's chip shows the USD colour, the second row's background the stripe.
        const QWidget* rows = frame.centralWidget();
        const QPoint origin = rows->mapTo(&frame, QPoint(0, 0));
        const qreal dpr = image.devicePixelRatio();
        const auto pixel = [&](int x, int y) {
            return ToColorRef(image.pixelColor(int((origin.x() + x) * dpr), int((origin.y() + y) * dpr)));
        };
        EXPECT_EQ(pixel(10, 5), 0xCEDFCEu);
        EXPECT_EQ(pixel(300, 24 + 12), table.GetColor(kQuoteGroup, 3));

        // The Edit menu as it opens: copy has a handler, paste is disabled by its update handler,
        // cut has no handler at all.
        frame.HandleCommand(ID_EDIT_COPY, [] {});
        frame.HandleUpdate(ID_EDIT_PASTE, [](CmdUI& ui) { ui.Enable(false); });
        frame.HandleUpdate(ID_REMOVE_ROW, [](CmdUI& ui) { ui.SetCheck(1); });
        QMenu* edit = SubMenuAt(frame.menuBar(), 1);
        edit->popup(frame.mapToGlobal(QPoint(40, 20)));
        EXPECT_TRUE(edit->grab().save(QStringLiteral(TEST_OUTPUT_DIR "/demo-edit-menu.png")));
        EXPECT_FALSE(FindMenuItem(edit, ID_EDIT_PASTE)->isEnabled());
        edit->hide();
        frame.hide();
    }
    FreeResourceLibrary();
}

} // namespace
