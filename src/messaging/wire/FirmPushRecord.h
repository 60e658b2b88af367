#pragma once
// The pushed per-firm record: 65 fields, the firm's name (field 0), a kind letter (field 1) and
// characters, 32-bit words, decimals and times whose meanings no part of the program names. It is
// read whole and every field is checked before anything is kept.
#include "BcdNumber.h"
#include "MsgRecord.h"
#include "PackedTime.h"
#include "ResultCodes.h"

#include <array>
#include <cstddef>
#include <cstdint>

struct FirmPushRecord
{
    static constexpr const char* kLetters = "c11%%44441%%444411%%44%%441%%44%%4411%44%441%44%441%%t%44%%t4%%tt";
    static constexpr std::size_t kFieldCount = 65;
    static constexpr std::size_t kMaxFieldBytes = 13; // the widest field, a signed 26.2 decimal

    char name[8] = {}; // field 0, printable, NUL-padded
    // Fields 1 to 64 as their wire bytes, zero-padded to kMaxFieldBytes; field 0 is in name.
    std::array<std::array<std::uint8_t, kMaxFieldBytes>, kFieldCount> fields{};

    // Field 1: "R" files the record in one table, any other letter in the other.
    char Kind() const { return static_cast<char>(fields[1][0]); }
    // The field read by its letter; the field must have that letter.
    std::uint8_t Char(std::size_t field) const { return fields[field][0]; }
    std::uint32_t Word(std::size_t field) const;
    const std::uint8_t* Decimal(std::size_t field) const { return fields[field].data(); }
    PackedTime Time(std::size_t field) const { return PackedTime::FromBytes(fields[field].data()); }

    // The field's letter ('c', '1', '4', '%', 't').
    static char LetterOf(std::size_t field) { return kLetters[field]; }
    // The format of a decimal field (16.5, 8.4 or signed 26.2); 0 for any other field.
    static BcdFormat DecimalFormat(std::size_t field);
    // The bytes the field takes in the body.
    static std::size_t WidthOf(std::size_t field);
};

// Reads all 65 fields from the record's read position, then checks them in order. 0; the code of
// the unpack (R_BODY_TOO_SHORT for a short body); or FieldError(n) (0x80000700 + n) for the first
// field n that fails its check: a name or character that is not printable, a decimal that is not
// valid in its format, an impossible time. On failure the record is left unchanged.
Result UnpackFirmPushRecord(FirmPushRecord& record, MsgRecord& rec);
Result UnpackFirmPushRecord(FirmPushRecord& record, const std::uint8_t* body, std::uint32_t length);
