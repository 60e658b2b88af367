/*
 * Finds certificate and packet checks by name and runs them on a shared context. A rule passes by
 * returning true; a failing one goes through Fail, which stores its status and returns false, so
 * the status has a meaning only after a false result. Some rules read the certificate at the
 * context's current index, while the two that compare the expected signer read the chain's first
 * entry. Text comes out of the fixed-position record through CertRecordField, and dates are
 * compared as yyyymmdd numbers.
 */
#include "CertificateRules.h"

#include <ctime>

namespace {

// A field's byte range in the record. The eleven fixed ranges adjoin and end at 114 + 6 = 120,
// where field 11 begins.
struct FieldPos
{
    std::size_t offset;
    std::size_t length;
};

// Fields 0 to 10; 11 and 12 depend on field 0.
constexpr FieldPos kFixedFields[11] = {
    {0, 3}, {3, 6}, {9, 12}, {21, 1}, {22, 32}, {54, 32}, {86, 4}, {90, 8}, {98, 8}, {106, 8}, {114, 6},
};

// Plain ASCII ranges, so the result does not depend on the locale.
bool IsNameChar(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
}

// The certificate under check; null when the index is out of range.
const CertChainEntry* Current(const CertCheckContext& ctx)
{
    return ctx.current < ctx.chain.size() ? &ctx.chain[ctx.current] : nullptr;
}

bool Fail(CertCheckContext& ctx, std::uint32_t status)
{
    ctx.status = status;
    return false;
}

// Whether date lies within the valid-from and valid-until fields of the record. A certificate
// without a record, or with unreadable dates, does not pass: a check with nothing to check fails.
bool WithinValidity(const CertChainEntry* entry, std::uint32_t date)
{
    if (!entry || !entry->hasRecord) return false;
    std::string from, until;
    std::uint32_t lo = 0, hi = 0;
    if (!CertRecordField(entry->record, 7, from) || !CertRecordField(entry->record, 8, until)) return false;
    if (!CertFieldDate(from, lo) || !CertFieldDate(until, hi)) return false;
    // Both ends count, so a certificate passes on its first and its last day. Numbers of the form
    // yyyymmdd sort as their dates do.
    return lo <= date && date <= hi;
}

bool SelfSigned(CertCheckContext& ctx)
{
    const CertChainEntry* e = Current(ctx);
    if (!e) return Fail(ctx, CERT_SELF_SIGNED);
    // Only a level 1 certificate is compared; one of another level passes here.
    if (e->level != 1) return true;
    // 120 bytes cover both ranges compared below; compare would throw if a range started beyond
    // the record's end.
    if (!e->hasRecord || e->record.size() < 120) return Fail(ctx, CERT_SELF_SIGNED);
    // Fields 1 and 10 as raw bytes: equal means refused. Unlike CertRecordField, this does not
    // stop at a NUL.
    if (e->record.compare(3, 6, e->record, 114, 6) == 0) return Fail(ctx, CERT_SELF_SIGNED);
    return true;
}

bool CertActive(CertCheckContext& ctx)
{
    const std::uint32_t today = ctx.today ? ctx.today : LocalDateNumber();
    return WithinValidity(Current(ctx), today) || Fail(ctx, CERT_NOT_ACTIVE);
}

bool LevelTime(CertCheckContext& ctx)
{
    const CertChainEntry* e = Current(ctx);
    // Judged by the signing date, not by today, so a certificate that has expired since still
    // passes if it was valid when the packet was signed.
    return (e && WithinValidity(e, e->signingDate)) || Fail(ctx, CERT_LEVEL_TIME);
}

bool TrustedPacket(CertCheckContext&)
{
    return true;
}

bool SimplePacket(CertCheckContext& ctx)
{
    return ctx.packetFlag == 0 || Fail(ctx, CERT_NOT_SIMPLE_PACKET);
}

bool SimpleLevel(CertCheckContext& ctx)
{
    const CertChainEntry* e = Current(ctx);
    return (e && e->level != 4) || Fail(ctx, CERT_LEVEL_REFUSED);
}

bool FirstSigner(const CertCheckContext& ctx, std::string& signer)
{
    // Field 9 of the first chain entry, whichever certificate is current.
    return !ctx.chain.empty() && ctx.chain[0].hasRecord && CertRecordField(ctx.chain[0].record, 9, signer);
}

bool FromSigner(CertCheckContext& ctx)
{
    std::string signer;
    return (FirstSigner(ctx, signer) && signer == ctx.expectedSigner) || Fail(ctx, CERT_WRONG_SIGNER);
}

bool FromOwner(CertCheckContext& ctx)
{
    const CertChainEntry* e = Current(ctx);
    if (!e) return Fail(ctx, CERT_WRONG_OWNER);
    if (e->level != 1) return true;
    std::string signer, owner;
    if (!e->hasRecord || !CertRecordField(e->record, 9, signer) || !CertRecordField(e->record, 5, owner))
        return Fail(ctx, CERT_WRONG_OWNER);
    return signer == owner || Fail(ctx, CERT_WRONG_OWNER);
}

bool FromSignerSGK(CertCheckContext& ctx)
{
    std::string signer, rebuilt;
    // The whole names are compared, so a longer expected signer never matches a shorter prefix.
    return (FirstSigner(ctx, signer) && RebuildSignerName(signer, rebuilt) && rebuilt == ctx.expectedSigner) ||
           Fail(ctx, CERT_WRONG_SIGNER);
}

} // namespace

bool CertRecordField(const std::string& record, int index, std::string& out)
{
    out.clear();
    if (index < 0 || index > 12) return false;
    FieldPos pos;
    if (index <= 10) {
        pos = kFixedFields[index];
    } else {
        if (record.empty()) return false;
        // The record's first character sets the length of field 11 and so the place of field 12:
        // with '1' field 12 covers bytes 360 to 457, otherwise 424 to 521.
        const std::size_t len11 = record[0] == '1' ? 240 : 304;
        pos = index == 11 ? FieldPos{120, len11} : FieldPos{120 + len11, 98};
    }
    // Only the end of the wanted field counts, so a short record still gives its early fields.
    if (record.size() < pos.offset + pos.length) return false;
    out = record.substr(pos.offset, pos.length);
    // Fields 11 and 12 keep their full length, NUL bytes included.
    if (index <= 10) {
        const auto nul = out.find('\0');
        if (nul != std::string::npos) out.resize(nul);
    }
    if (index == 2 || index == 4 || index == 5) {
        const auto blank = out.find(' ');
        if (blank != std::string::npos) out.resize(blank);
    }
    return true;
}

bool CertFieldDate(const std::string& field, std::uint32_t& date)
{
    std::uint32_t value = 0;
    int digits = 0;
    for (char c : field) {
        if (c == '/') continue;
        // A ninth digit is refused before it is added, so the value stays below 100000000 and
        // cannot overflow. The calendar is not checked: "2024/03/15" gives 20240315, but 20241399
        // would pass too.
        if (c < '0' || c > '9' || digits == 8) return false;
        value = value * 10 + std::uint32_t(c - '0');
        ++digits;
    }
    if (digits != 8) return false;
    date = value;
    return true;
}

bool RebuildSignerName(const std::string& text, std::string& rebuilt)
{
    const auto at = text.find('@');
    if (at == std::string::npos) return false;
    // The first dot after the "@" splits the rest. A second dot lands in the last part, where
    // IsNameChar refuses it.
    const auto dot = text.find('.', at + 1);
    if (dot == std::string::npos) return false;
    const std::string parts[3] = {text.substr(0, at), text.substr(at + 1, dot - at - 1), text.substr(dot + 1)};
    for (const auto& p : parts) {
        if (p.empty()) return false;
        for (char c : p)
            if (!IsNameChar(c)) return false;
    }
    rebuilt = parts[1] + "@" + parts[2];
    return true;
}

std::uint32_t LocalDateNumber()
{
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    // tm_year counts from 1900 and tm_mon from 0, so 15 March 2024 gives 20240000 + 300 + 15 =
    // 20240315.
    return std::uint32_t(local.tm_year + 1900) * 10000 + std::uint32_t(local.tm_mon + 1) * 100 + std::uint32_t(local.tm_mday);
}

const std::vector<CertRuleEntry>& CertRuleTable()
{
    // Built at the first call and kept until the program ends, so the pointers FindCertRule
    // returns stay valid.
    static const std::vector<CertRuleEntry> table = {
        {"SelfSigned", SelfSigned, 2},     {"CertActive", CertActive, 2},   {"LevelTime", LevelTime, 2},
        {"TrustedPacket", TrustedPacket, 1}, {"SimplePacket", SimplePacket, 1}, {"SimpleLevel", SimpleLevel, 2},
        {"FromSigner", FromSigner, 1},     {"FromOwner", FromOwner, 1},     {"FromSignerSGK", FromSignerSGK, 1},
    };
    return table;
}

const CertRuleEntry* FindCertRule(const std::string& name)
{
    for (const auto& entry : CertRuleTable())
        if (name == entry.name) return &entry;
    return nullptr;
}
