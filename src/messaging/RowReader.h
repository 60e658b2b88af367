#pragma once
// Cursor over the fields of one row event. The row class calls the getters in the order of its
// field list. A getter that finds no field of its kind returns the empty value, writes an error
// trace and marks the reader failed; the caller must not apply a failed row.
//
// Narrow texts point into the message and live until the event handler returns. UTF-16 texts are
// copied out (they may sit at an odd address in the body, and may come in either byte order).
#include "BcdNumber.h"
#include "PackedTime.h"

#include <cstdint>
#include <cstring>
#include <string>

class RowReader {
public:
    // Reads from body[pos..length); the row id is read by ReadRowId.
    RowReader(const std::uint8_t* body, std::uint32_t length, std::uint32_t pos = 0)
        : body_(body), length_(length), pos_(pos)
    {
    }

    // Reads the row id that follows the connection id; false when the body ends first.
    bool ReadRowId()
    {
        if (Remaining() < 4) return false;
        rowId_ = Load32(body_ + pos_);
        pos_ += 4;
        return true;
    }
    // The row's id (all ones until read).
    std::uint32_t GetRowId() const { return rowId_; }

    // "c": a narrow text; null on failure.
    const char* GetNextString()
    {
        if (pos_ < length_) {
            const void* nul = std::memchr(body_ + pos_, 0, length_ - pos_);
            if (nul) {
                const char* text = reinterpret_cast<const char*>(body_ + pos_);
                pos_ = static_cast<std::uint32_t>(static_cast<const std::uint8_t*>(nul) - body_) + 1;
                return text;
            }
        }
        Fail("GetNextString");
        return nullptr;
    }
    // "o": a UTF-16 text; empty on failure (see Failed).
    std::u16string GetNextString16();
    // "1": a character; 0 on failure.
    char GetNextChar() { return static_cast<char>(Take8("GetNextChar")); }
    // "4", "2", "1": unsigned integers; 0 on failure.
    std::uint32_t GetNextUint32()
    {
        if (Remaining() < 4) return Fail("GetNextUint32"), 0;
        std::uint32_t v = Load32(body_ + pos_);
        pos_ += 4;
        return v;
    }
    std::uint16_t GetNextUint16()
    {
        if (Remaining() < 2) return Fail("GetNextUint16"), 0;
        std::uint16_t v = static_cast<std::uint16_t>(body_[pos_] | (body_[pos_ + 1] << 8));
        pos_ += 2;
        return v;
    }
    std::uint8_t GetNextUint8() { return Take8("GetNextUint8"); }
    // "%": a packed decimal of (digits + 1) / 2 bytes, digits being the high 16 bits of the format
    // code, copied into out; out holds the zero of the format on failure.
    void GetNextBCD(std::uint8_t* out, std::uint32_t format)
    {
        std::uint32_t n = ((format >> 16) + 1) / 2;
        if (Remaining() < n) {
            std::memset(out, 0, n);
            if ((format & 0x8000u) && n) out[0] = 0x80;
            Fail("GetNextBCD");
            return;
        }
        std::memcpy(out, body_ + pos_, n);
        pos_ += n;
    }
    // "2111111": a packed time (year, month, day, hour, minute, second, centisecond) into 8 bytes;
    // cleared on failure.
    void GetNextTime(void* out8)
    {
        if (Remaining() < 8) {
            std::memset(out8, 0, 8);
            Fail("GetNextTime");
            return;
        }
        std::memcpy(out8, body_ + pos_, 8);
        pos_ += 8;
    }

    // Typed forms.
    template <BcdFormat F> void GetNextBCD(BcdNumber<F>& out) { GetNextBCD(out.data(), F); }
    void GetNextTime(PackedTime& out)
    {
        std::uint8_t bytes[8];
        GetNextTime(bytes);
        out = PackedTime::FromBytes(bytes);
    }

    // True once any getter found no field of its kind.
    bool Failed() const { return failed_; }
    std::uint32_t Position() const { return pos_; }

private:
    std::uint32_t Remaining() const { return pos_ <= length_ ? length_ - pos_ : 0; }
    static std::uint32_t Load32(const std::uint8_t* p)
    {
        return static_cast<std::uint32_t>(p[0]) | (static_cast<std::uint32_t>(p[1]) << 8) |
               (static_cast<std::uint32_t>(p[2]) << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
    }
    std::uint8_t Take8(const char* op)
    {
        if (Remaining() < 1) return Fail(op), 0;
        return body_[pos_++];
    }
    void Fail(const char* op);

    const std::uint8_t* body_;
    std::uint32_t length_;
    std::uint32_t pos_;
    std::uint32_t rowId_ = 0xFFFFFFFFu;
    bool failed_ = false;
};
