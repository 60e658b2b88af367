#pragma once
// Rules the order pages share (the buy and sell page, the two-sided quote page): the price step,
// the delivery choices of an instrument, the pay condition of a currency and the default customer.
#include "TradeSupport.h"

#include <QString>
#include <QStringList>

#include <utility>
#include <vector>

// One price step (+-1, +-5, +-10 units) on a price text at the instrument's precision. The unit is
// 10^-(precision - c) where c counts the powers of ten (1, 10, ...) below the value (one equal to it
// counts only upwards), at least 1. A value not above 0 is returned as it was.
QString StepPriceText(const QString& text, int precision, int step);

// The delivery choices of an instrument: a blank, then for a repo the days 0 to 99; otherwise the
// first letters of the settlement codes offered (codes B, C, E and V only on the "BONDE" listing),
// then the days 0 to 10.
QStringList DeliveryChoices(bool repo, const QString& lstg, const QStringList& depoNames);

// The pay-condition letter of a currency: the first letter of the first (name, value) item whose
// value is the currency (a blank for an empty name). Empty when no item has that currency: an
// order must never go with the pay condition of another currency.
QString PayConditionLetter(const QString& currency, const std::vector<std::pair<QString, QString>>& items);
// The same over the full pay-condition list ("bl_pay_condition") of the data model.
QString PayConditionForCurrency(const QString& currency);

// The customer filter's default settlement pair for the instrument; empty without the filter.
QString DefaultCustomerFor(const QString& depoAccounts, const QString& issue);

// A price with the instrument's precision (significant digits); when that precision would change
// the value, the value itself with at least two decimals. Empty for zero.
QString OrderPriceText(const BcdPrice16& value, int precision);
// A price rounded half up to the instrument's number of decimals, as its lists show it; a zero or
// unset price as it is.
BcdPrice16 RoundedOrderPrice(const BcdPrice16& value, int decimals);
