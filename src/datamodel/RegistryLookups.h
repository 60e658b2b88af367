#pragma once
// Look-ups in Registry lists that other code leans on: the default price precision (the "price"
// item of the digits-per-row list) and the depository letter codes.
#include <QChar>
#include <QString>

class DepoCache;
class DigitsInRowCache;

// The number of decimals of prices when an instrument has none of its own: the value of the item
// "price" of the digits-per-row list (theDigitsInRowCache, made at start) when it exists and is
// 2 or more, else 4.
int DefaultPricePrecision();
// The same over a given list (null: 4).
int DefaultPricePrecisionOf(DigitsInRowCache* digits);
// Makes DefaultPricePrecision the precision the number formatting uses for instruments without one.
void InstallDefaultPricePrecision();

// The item name of the first row of the depository list, in list order, whose item name begins
// with the letter (an empty item name counts as a blank); empty when there is none.
QString DepoNameByCode(DepoCache& depo, QChar letter);
// The item value, read as a decimal number, of the first such row (the settlement days of a
// letter code); 0 when there is none.
int DepoValueByCode(DepoCache& depo, QChar letter);

// A decimal number as the Registry values are read: blanks, an optional sign, the leading digits;
// 0 when there are none.
int RegistryNumber(const QString& text);
