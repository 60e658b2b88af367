#include "RowReader.h"

#include "DSConnectionManager.h"

std::u16string RowReader::GetNextString16()
{
    // The mark FE FF (0xFFFE read little-endian) means little-endian units; FF FE means the other
    // order, whose units are swapped while they are copied. Any other mark is taken as it is.
    if (Remaining() >= 4) {
        const std::uint8_t* p = body_ + pos_;
        const bool swap = p[0] == 0xFF && p[1] == 0xFE;
        std::uint32_t i = pos_ + 2;
        for (; i + 1 < length_; i += 2)
            if (body_[i] == 0 && body_[i + 1] == 0) break;
        if (i + 1 < length_) {
            std::u16string text;
            text.resize((i - pos_ - 2) / 2);
            const std::uint8_t* q = p + 2;
            for (auto& unit : text) {
                unit = swap ? static_cast<char16_t>((q[0] << 8) | q[1]) : static_cast<char16_t>(q[0] | (q[1] << 8));
                q += 2;
            }
            pos_ = i + 2;
            return text;
        }
    }
    Fail("GetNextString16");
    return {};
}

void RowReader::Fail(const char* op)
{
    failed_ = true;
    DSOnlineError("%s", op);
}
