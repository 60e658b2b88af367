#pragma once
// Named rules that check a signed packet and the certificates of its signature chain.
#include <cstdint>
#include <string>
#include <vector>

// Statuses a failing rule writes into the context.
constexpr std::uint32_t CERT_SELF_SIGNED = 0xE0160009;
constexpr std::uint32_t CERT_NOT_ACTIVE = 0xE016000A;
constexpr std::uint32_t CERT_LEVEL_TIME = 0xE016000B;
constexpr std::uint32_t CERT_NOT_SIMPLE_PACKET = 0xE016000C;
constexpr std::uint32_t CERT_LEVEL_REFUSED = 0xE016000D;
constexpr std::uint32_t CERT_WRONG_SIGNER = 0xE016000E;
constexpr std::uint32_t CERT_WRONG_OWNER = 0xE016000F;

// One certificate of the chain.
struct CertChainEntry
{
    int level = 0;                // 1 for the chain's end certificate; 4 is refused by "SimpleLevel"
    bool hasRecord = false;       // false: no certificate record came with this entry
    std::string record;           // the fixed-position certificate record (8-bit text fields)
    std::uint32_t signingDate = 0; // the packet's signing date as yyyymmdd
};

struct CertCheckContext
{
    std::vector<CertChainEntry> chain;
    std::size_t current = 0;      // index of the certificate being checked
    int packetFlag = 0;           // non-zero for a packet that is not simple
    std::string expectedSigner;
    std::uint32_t today = 0;      // local date yyyymmdd; 0 means read the clock
    std::uint32_t status = 0;     // written by a failing rule
};

using CertRuleFunction = bool (*)(CertCheckContext&);

struct CertRuleEntry
{
    const char* name;
    CertRuleFunction rule;
    int kind; // 2: looks at the current certificate; 1: looks at the packet
};

// The nine rules in table order: SelfSigned, CertActive, LevelTime, TrustedPacket, SimplePacket,
// SimpleLevel, FromSigner, FromOwner, FromSignerSGK.
const std::vector<CertRuleEntry>& CertRuleTable();
// The rule of that name, or null.
const CertRuleEntry* FindCertRule(const std::string& name);

// Field number index (0 to 12) of a certificate record, as its bytes up to the first NUL; fields 2,
// 4 and 5 are cut at their first blank. False when the record is too short for the field.
bool CertRecordField(const std::string& record, int index, std::string& out);
// Eight digits of a date field ("/" skipped) as yyyymmdd; false when the field holds anything else.
bool CertFieldDate(const std::string& field, std::uint32_t& date);
// "name@domain.zone" rebuilt as "domain@zone"; false unless the text has exactly that shape, each
// part non-empty and made of letters, digits and "_".
bool RebuildSignerName(const std::string& text, std::string& rebuilt);
// Today's local date as yyyymmdd.
std::uint32_t LocalDateNumber();
