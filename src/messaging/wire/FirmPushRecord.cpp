/*
 * Turns one wire body into a FirmPushRecord in two passes. The first pass slices the body into
 * fields by the letter table, and the second validates the slices in the same order. Both work on
 * a local copy that is assigned to the caller's record only after the last check. The overload for
 * raw bytes wraps them in a temporary MsgRecord and takes the same path.
 */
#include "FirmPushRecord.h"

#include <cstring>
#include <string_view>

static_assert(std::string_view(FirmPushRecord::kLetters).size() == FirmPushRecord::kFieldCount);

std::uint32_t FirmPushRecord::Word(std::size_t field) const
{
    const auto& b = fields[field];
    // Low byte first: 78 56 34 12 gives 0x12345678. The top byte is widened before its shift
    // because a promoted int would overflow from 0x80 up.
    return b[0] | b[1] << 8 | b[2] << 16 | static_cast<std::uint32_t>(b[3]) << 24;
}

BcdFormat FirmPushRecord::DecimalFormat(std::size_t field)
{
    if (field >= kFieldCount || LetterOf(field) != '%') return 0;
    if (field == 54) return BCD_AMOUNT;
    if (field >= 51) return BCD_FIRM_CHECK;
    return BCD_PRICE;
}

std::size_t FirmPushRecord::WidthOf(std::size_t field)
{
    switch (LetterOf(field)) {
    case '1': return 1;
    case '4': return 4;
    case 't': return PackedTime::kBytes;
    case '%': return BcdByteCount(DecimalFormat(field));
    default: return 0; // 'c': up to its NUL
    }
}

Result UnpackFirmPushRecord(FirmPushRecord& record, MsgRecord& rec)
{
    MsgCursor cursor = rec.Cursor();
    FirmPushRecord read;
    const char* name = TakeText(cursor.pos, cursor.body, cursor.length);
    if (!name) return R_BODY_TOO_SHORT;
    CopyFixedText(read.name, name, sizeof read.name);
    for (std::size_t i = 1; i < FirmPushRecord::kFieldCount; ++i) {
        const std::size_t width = FirmPushRecord::WidthOf(i);
        const std::uint8_t* p = TakeBytes(cursor.pos, cursor.body, cursor.length, static_cast<std::uint32_t>(width));
        if (!p) return R_BODY_TOO_SHORT;
        std::memcpy(read.fields[i].data(), p, width);
    }
    // The read position moves before the checks, so a FieldError leaves rec already past this
    // record.
    rec.readPos = cursor.pos;

    // The checks, in field order.
    if (ValidatePrintableText(read.name, sizeof read.name) != 0) return FieldError(0);
    for (std::size_t i = 1; i < FirmPushRecord::kFieldCount; ++i) {
        bool ok = true;
        switch (FirmPushRecord::LetterOf(i)) {
        case '1': ok = IsPrintableChar(read.Char(i)); break;
        case '%': ok = BcdValidate(read.Decimal(i), FirmPushRecord::DecimalFormat(i)) == 0; break;
        case 't': ok = PackedTimeValidate(read.Time(i)) == 0; break;
        // Words come here unchecked, since any 32-bit value is acceptable.
        default: break;
        }
        if (!ok) return FieldError(static_cast<unsigned>(i));
    }
    record = read;
    return 0;
}

Result UnpackFirmPushRecord(FirmPushRecord& record, const std::uint8_t* body, std::uint32_t length)
{
    MsgRecord rec;
    if (length > 0 && rec.SetBody(body, length) != 0) return R_NO_MEMORY;
    return UnpackFirmPushRecord(record, rec);
}
