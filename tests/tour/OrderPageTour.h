#pragma once
// What the order-page tours share: pressing the page's buttons as a user does, reading its status
// and fields back, sending an order, and the firm's own orders as the program reads them back from
// the simulator.
#include "TourSupport.h"

#include "Controls.h"
#include "DSConnectionManager.h"
#include "OrderDlg.h"
#include "UserInput.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include <cstdint>
#include <set>
#include <string>

namespace tour {

class OrderPageTour : public TourTest {
protected:
    // Clicks the page's button; it must be there and enabled (the status says why when it is not).
    void Press(QWidget* page, int id)
    {
        auto* b = GetDlgItemAs<QPushButton>(page, id);
        ASSERT_NE(b, nullptr) << id;
        ASSERT_TRUE(b->isEnabled()) << id << ": " << Status(page).toStdString();
        WhileWatching([&] { hands::Click(b); });
    }
    static QString Status(QWidget* page) { return GetDlgItemAs<QLabel>(page, 1035)->text(); }
    static QString Shown(QWidget* page, int id) { return GetDlgItemAs<QLineEdit>(page, id)->text().trimmed(); }

    // Types the price and the quantity and presses Send: the number of the accepted order, or 0
    // (with a failure) when the page did not say "Order accepted".
    std::uint32_t SendOrder(CStockOrderDlg* page, const QString& price, const QString& qty)
    {
        TypeInto(page, 5172, price);
        TypeInto(page, 5379, qty);
        Press(page, 5160);
        if (HasFatalFailure()) return 0;
        EXPECT_EQ(Status(page), QStringLiteral("Order accepted")) << price.toStdString() << " x " << qty.toStdString();
        if (Status(page) != QStringLiteral("Order accepted")) return 0;
        EXPECT_NE(page->EntrySide().currentNumber, 0u) << "an accepted order without a number";
        return page->EntrySide().currentNumber;
    }

    // The ids of the page's own orders as the simulator holds them (the program's copy).
    static std::set<std::uint32_t> OwnIds(CStockOrderDlg* page)
    {
        QuoteListCache& own = page->EntrySide().Source();
        DSLockGuard lock(own.GetManager(), "tour");
        std::set<std::uint32_t> ids;
        for (std::int32_t i = 0; i < own.GetRowCount(); ++i) ids.insert(own.RowAt(i).id);
        return ids;
    }
    // "price x qty" of the page's own order of that number once it is listed (and, with `qty`, once
    // it holds that quantity); empty when it never is.
    static std::string OwnOrder(CStockOrderDlg* page, std::uint32_t id, const char* qty = nullptr, int decimals = 2)
    {
        QuoteListCache& own = page->EntrySide().Source();
        std::string found;
        hands::SettleUntil(
            [&] {
                DSLockGuard lock(own.GetManager(), "tour");
                const std::int32_t i = own.IndexOfId(id);
                if (i < 0) return false;
                const CMyQuoteItem& row = own.RowAt(i);
                found = row.price.ToText(decimals) + " x " + row.qty.ToText(0);
                return !qty || row.qty.ToText(0) == qty;
            },
            10000);
        return found;
    }
};

} // namespace tour
