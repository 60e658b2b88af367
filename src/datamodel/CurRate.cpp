#include "CurRate.h"

#include "XHandle.h"

#include <charconv>
#include <cmath>
#include <cstring>
#include <string>

namespace {

[[noreturn]] void ThrowUndefined(const QString& currency)
{
    // The code as UTF-16 text with its 0 unit.
    std::u16string data = currency.toStdU16String();
    data.push_back(u'\0');
    throw XHandle(2, data.data(), static_cast<std::uint32_t>(data.size() * sizeof(char16_t)), "CurRate", 20);
}

// A decimal number at the start of the text, as strtod reads one in the C locale.
bool ReadNumber(const QString& text, double& value)
{
    const std::string s = text.toStdString();
    const char* p = s.c_str();
    const char* end = p + s.size();
    while (p < end && (*p == ' ' || *p == '\t' || *p == '\n' || *p == '\r' || *p == '\f' || *p == '\v')) ++p;
    if (p < end && *p == '+') ++p;
    const auto r = std::from_chars(p, end, value, std::chars_format::general);
    return r.ec == std::errc();
}

} // namespace

void CurRate::Check() const
{
    if (undefined_) ThrowUndefined(currency_);
}

bool CurRate::RateValue(double& value) const
{
    value = 0;
    if (undefined_) return false;
    double v = 0;
    if (!ReadNumber(rate_, v) || !std::isfinite(v) || v <= 0) return false;
    value = v;
    return true;
}

Result ConvertCurrency(const std::uint8_t* amount, std::uint8_t* result, const CurRate& source, const CurRate& target,
                       BcdFormat format)
{
    if (!amount || !result || !BcdFormatIsValid(format)) return R_BAD_VALUE;
    if (source.GetCurrency() == target.GetCurrency()) {
        std::memmove(result, amount, BcdByteCount(format));
        return R_SUCCESS;
    }
    source.Check();
    target.Check();
    // A rate that reads as zero, negative or no number is as unusable as an undefined one.
    double from = 0, to = 0;
    if (!source.RateValue(from)) ThrowUndefined(source.GetCurrency());
    if (!target.RateValue(to)) ThrowUndefined(target.GetCurrency());
    double value = 0;
    if (Result r = BcdToDouble(&value, amount, format)) return r;
    std::uint8_t out[BCD_MAX_BYTES] = {};
    if (Result r = BcdFromDouble(out, format, value * to / from)) return r;
    std::memcpy(result, out, BcdByteCount(format));
    return R_SUCCESS;
}
