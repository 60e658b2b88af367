#include "CertificateRules.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// A certificate record of blanks with the fields that the rules read.
std::string Record(const std::string& id, const std::string& issuer, const std::string& owner,
                   const std::string& from, const std::string& until, const std::string& signer,
                   bool shortField11 = true)
{
    std::string r(shortField11 ? 458 : 522, ' ');
    r.replace(0, 3, shortField11 ? "1xx" : "2xx");
    auto put = [&r](std::size_t offset, std::size_t length, const std::string& v) {
        std::string f = v.substr(0, length);
        f.resize(length, '\0');
        r.replace(offset, length, f);
    };
    put(3, 6, id);
    put(54, 32, owner);
    put(90, 8, from);
    put(98, 8, until);
    put(106, 8, signer);
    put(114, 6, issuer);
    return r;
}

CertCheckContext Context(int level, const std::string& record, std::uint32_t signing = 20040615)
{
    CertCheckContext ctx;
    ctx.chain.push_back(CertChainEntry{level, true, record, signing});
    ctx.today = 20041228;
    ctx.expectedSigner = "ALICE";
    return ctx;
}

const std::string kGood = Record("CERT01", "CA0001", "ALICE and more", "20040101", "20041231", "ALICE");

} // namespace

TEST(CertificateRules, TableHoldsNineRulesWithTheirKinds)
{
    const auto& table = CertRuleTable();
    ASSERT_EQ(table.size(), 9u);
    const char* names[] = {"SelfSigned", "CertActive", "LevelTime", "TrustedPacket", "SimplePacket",
                           "SimpleLevel", "FromSigner", "FromOwner", "FromSignerSGK"};
    const int kinds[] = {2, 2, 2, 1, 1, 2, 1, 1, 1};
    for (std::size_t i = 0; i < 9; ++i) {
        EXPECT_STREQ(table[i].name, names[i]);
        EXPECT_EQ(table[i].kind, kinds[i]);
    }
    EXPECT_EQ(FindCertRule("nope"), nullptr);
}

TEST(CertificateRules, CasesTable)
{
    struct Case
    {
        const char* rule;
        CertCheckContext ctx;
        bool pass;
        std::uint32_t status;
    };
    auto withToday = [](CertCheckContext c, std::uint32_t today) { c.today = today; return c; };
    auto withFlag = [](CertCheckContext c) { c.packetFlag = 1; return c; };
    auto withSigner = [](CertCheckContext c, const char* s) { c.expectedSigner = s; return c; };
    auto noRecord = [](CertCheckContext c) { c.chain[0].hasRecord = false; c.chain[0].record.clear(); return c; };

    const std::string selfSigned = Record("CA0001", "CA0001", "ALICE", "20040101", "20041231", "ALICE");
    const std::string slashDates = Record("CERT01", "CA0001", "ALICE", "04/01/01", "20041231", "ALICE");
    const std::string sgk = Record("CERT01", "CA0001", "x", "20040101", "20041231", "a@b.c");

    const Case cases[] = {
        {"SelfSigned", Context(1, kGood), true, 0},
        {"SelfSigned", Context(1, selfSigned), false, CERT_SELF_SIGNED},
        {"SelfSigned", Context(2, selfSigned), true, 0}, // only the end certificate
        // Ranges are inclusive on both ends.
        {"CertActive", withToday(Context(1, kGood), 20040101), true, 0},
        {"CertActive", withToday(Context(1, kGood), 20041231), true, 0},
        {"CertActive", withToday(Context(1, kGood), 20050101), false, CERT_NOT_ACTIVE},
        {"CertActive", withToday(Context(1, kGood), 20031231), false, CERT_NOT_ACTIVE},
        // "/" is skipped, but a field that does not hold eight digits is no date.
        {"CertActive", Context(1, slashDates), false, CERT_NOT_ACTIVE},
        {"CertActive", noRecord(Context(1, kGood)), false, CERT_NOT_ACTIVE},
        {"LevelTime", Context(1, kGood, 20041231), true, 0},
        {"LevelTime", Context(1, kGood, 20050101), false, CERT_LEVEL_TIME},
        {"LevelTime", noRecord(Context(1, kGood)), false, CERT_LEVEL_TIME},
        {"TrustedPacket", Context(1, kGood), true, 0},
        {"SimplePacket", Context(1, kGood), true, 0},
        {"SimplePacket", withFlag(Context(1, kGood)), false, CERT_NOT_SIMPLE_PACKET},
        {"SimpleLevel", Context(3, kGood), true, 0},
        {"SimpleLevel", Context(4, kGood), false, CERT_LEVEL_REFUSED},
        {"FromSigner", Context(1, kGood), true, 0},
        {"FromSigner", withSigner(Context(1, kGood), "BOB"), false, CERT_WRONG_SIGNER},
        // Owner is cut at its first blank before the comparison.
        {"FromOwner", Context(1, kGood), true, 0},
        {"FromOwner", Context(1, Record("CERT01", "CA0001", "BOB", "20040101", "20041231", "ALICE")), false,
         CERT_WRONG_OWNER},
        {"FromOwner", Context(2, Record("CERT01", "CA0001", "BOB", "20040101", "20041231", "ALICE")), true, 0},
        {"FromSignerSGK", withSigner(Context(1, sgk), "b@c"), true, 0},
        // The whole rebuilt name must match: a longer expected signer is not a match.
        {"FromSignerSGK", withSigner(Context(1, sgk), "b@cX"), false, CERT_WRONG_SIGNER},
        {"FromSignerSGK", withSigner(Context(1, Record("C", "D", "x", "20040101", "20041231", "ab.c@d")), "c@d"),
         false, CERT_WRONG_SIGNER},
    };
    for (auto c : cases) {
        const CertRuleEntry* rule = FindCertRule(c.rule);
        ASSERT_NE(rule, nullptr) << c.rule;
        EXPECT_EQ(rule->rule(c.ctx), c.pass) << c.rule << " case " << (&c - cases);
        EXPECT_EQ(c.ctx.status, c.status) << c.rule << " case " << (&c - cases);
    }
}

TEST(CertificateRules, FieldsByPosition)
{
    std::string out;
    EXPECT_TRUE(CertRecordField(kGood, 1, out));
    EXPECT_EQ(out, "CERT01");
    EXPECT_TRUE(CertRecordField(kGood, 5, out));
    EXPECT_EQ(out, "ALICE"); // cut at the first blank
    EXPECT_TRUE(CertRecordField(kGood, 11, out));
    EXPECT_EQ(out.size(), 240u);
    const std::string longer = Record("X", "Y", "Z", "20040101", "20041231", "S", false);
    EXPECT_TRUE(CertRecordField(longer, 11, out));
    EXPECT_EQ(out.size(), 304u);
    EXPECT_TRUE(CertRecordField(longer, 12, out));
    EXPECT_EQ(out.size(), 98u);
    EXPECT_FALSE(CertRecordField(longer.substr(0, 500), 12, out));

    std::string rebuilt;
    EXPECT_TRUE(RebuildSignerName("user_1@host.zone", rebuilt));
    EXPECT_EQ(rebuilt, "host@zone");
    for (const char* bad : {"user@host", "user.host@zone", "@h.z", "u@.z", "u@h.", "u-1@h.z", "u@h.z.w"})
        EXPECT_FALSE(RebuildSignerName(bad, rebuilt)) << bad;
}
