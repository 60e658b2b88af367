// The window font: its stored text, its round trip through the profile, the font dialog command, and
// the [ViewRate] entry of windows that keep their own currency.
#include "CurWndSupport.h"
#include "ResourceIds.h"

#include <gtest/gtest.h>

using namespace curwndtest;

namespace {

// The numeric fields all have different values, among them -900 and 900 for the two angles, so a
// swap of two fields in the text cannot go unnoticed.
LogFont Sample()
{
    LogFont f;
    f.faceName = QStringLiteral("Arial Unicode MS");
    f.charSet = 204;
    f.clipPrecision = 2;
    f.escapement = -900;
    f.height = -11;
    f.italic = 1;
    f.orientation = 900;
    f.outPrecision = 3;
    f.pitchAndFamily = 34;
    f.quality = 5;
    f.strikeOut = 0;
    f.underline = 255;
    f.weight = 700;
    f.width = 7;
    return f;
}

// Fourteen fields: the face name, then the numbers in the order in which Sample sets them. The
// last field has its comma too, and the parser depends on it.
const QString kSampleText = QStringLiteral("Arial Unicode MS,204,2,-900,-11,1,900,3,34,5,0,255,700,7,");

} // namespace

TEST(FontText, FieldsInStoredOrderEachFollowedByAComma)
{
    EXPECT_EQ(FormatLogFont(Sample()), kSampleText);
    LogFont back;
    ASSERT_TRUE(ParseLogFont(kSampleText, back));
    EXPECT_EQ(back, Sample());
}

// ParseLogFont writes to its target even when it returns false, so the cases check the resulting
// font as well as the answer.
TEST(FontText, MalformedValues)
{
    struct Case {
        const char* name;
        QString text;
        bool ok;
        LogFont expect;
    };
    // A field counts only once its comma is seen. Without the last comma the final 7 is not taken,
    // so the width reads 0 and the parse fails.
    LogFont noWidth = Sample();
    noWidth.width = 0;
    // Fields missing from the text do not keep what the target held before: f starts as Sample,
    // yet its charSet of 204 becomes 0.
    LogFont faceOnly;
    faceOnly.charSet = 0;
    faceOnly.faceName = QStringLiteral("Arial Unicode MS");
    LogFont cleared;
    cleared.charSet = 0;
    // The face name has room for 31 characters, so 40 are cut to 31. The text is still well formed
    // and the parse succeeds.
    LogFont longFace = Sample();
    longFace.faceName = QString(31, QLatin1Char('F'));
    // The x in place of -11 reads as height 0, and the parse still succeeds because the number of
    // fields is right.
    LogFont garbage = Sample();
    garbage.height = 0;

    const Case cases[] = {
        {"without the last comma", kSampleText.chopped(1), false, noWidth},
        {"a fifteenth field", kSampleText + QStringLiteral("9,"), false, Sample()},
        {"face only", QStringLiteral("Arial Unicode MS,"), false, faceOnly},
        {"empty", QString(), false, cleared},
        {"face cut to 31 characters", QString(40, QLatin1Char('F')) + kSampleText.mid(16), true, longFace},
        {"a field without digits reads 0", QString(kSampleText).replace(QStringLiteral(",-11,"), QStringLiteral(",x,")),
         true, garbage},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Starting from a filled font shows whether a short text really clears the fields it
        // lacks.
        LogFont f = Sample();
        EXPECT_EQ(ParseLogFont(c.text, f), c.ok);
        EXPECT_EQ(f, c.expect);
    }
}

TEST(WindowFont, KeptUnderTheSettingsKeyAcrossWindows)
{
    TempProfile profile;
    FakeRateSource rates;
    LogFont chosen = Sample();
    chosen.escapement = chosen.orientation = 0;
    {
        CountingWnd w(0, nullptr, QStringLiteral("CTestWnd"));
        w.Create();
        EXPECT_EQ(w.GetLogFont(), ListLogFont()); // no entry yet: the list font
        EXPECT_FALSE(w.LoadFont());
        w.SetWindowFont(&chosen);
        w.SetWindowFont(nullptr); // ignored
        // Destroy writes the font to the profile under the window's key, where the second window
        // finds it.
        w.Destroy();
    }
    EXPECT_EQ(profile.Read(QStringLiteral("Font"), QStringLiteral("CTestWnd")), FormatLogFont(chosen));

    CountingWnd again(0, nullptr, QStringLiteral("CTestWnd"));
    // Create alone reads the stored font back; LoadFont is not called here.
    again.Create();
    EXPECT_EQ(again.GetLogFont(), chosen);
    // The negative height of -11 means a character height of 11 pixels, which is the pixel size
    // the Qt font gets.
    EXPECT_EQ(again.font().pixelSize(), 11);
    EXPECT_TRUE(again.font().italic());

    // Without a key nothing is read or written.
    CountingWnd keyless(0);
    keyless.Create();
    EXPECT_FALSE(keyless.SaveFont());
    EXPECT_EQ(keyless.GetLogFont(), ListLogFont());
}

TEST(WindowFont, TheDestructorSavesWhenDestroyWasNotCalled)
{
    TempProfile profile;
    FakeRateSource rates;
    const LogFont chosen = Sample();
    {
        CountingWnd w(0, nullptr, QStringLiteral("CLostWnd"));
        w.Create();
        // The scope ends without a Destroy, so the profile entry checked below can only come from
        // the destructor.
        w.SetWindowFont(&chosen);
    }
    EXPECT_EQ(profile.Read(QStringLiteral("Font"), QStringLiteral("CLostWnd")), kSampleText);
}

TEST(WindowFont, DialogCommandReplacesTheFontOnlyOnOk)
{
    FakeRateSource rates;
    FakeDialogs dialogs;
    CountingWnd w(0);
    w.Create();

    // No fontAnswer has been set yet, which the fake dialog reports as a cancel.
    ASSERT_TRUE(ExecuteCommand(w, ID_FONT_DIALOG)); // cancelled
    ASSERT_TRUE(dialogs.fontOffered.has_value());
    // A QFont cannot hold every LogFont field, so ToLogFont takes the missing ones from its second
    // argument. The dialog must be offered the current font, here still the list font.
    EXPECT_EQ(ToLogFont(*dialogs.fontOffered, ListLogFont()), ListLogFont());
    EXPECT_EQ(w.GetLogFont(), ListLogFont());

    // Only the weight and the size differ from the list font, so the other fields must come
    // through the command unchanged.
    QFont bold = ToQFont(ListLogFont());
    bold.setBold(true);
    bold.setPixelSize(20);
    dialogs.fontAnswer = bold;
    ASSERT_TRUE(ExecuteCommand(w, ID_FONT_DIALOG));
    EXPECT_EQ(w.GetLogFont().weight, 700);
    EXPECT_EQ(w.GetLogFont().charSet, 204); // what a QFont does not know stays
    EXPECT_EQ(w.font().pixelSize(), 20);
}

TEST(ViewRateEntry, ARateRootKeepsItsCurrencyInTheProfile)
{
    TempProfile profile;
    FakeRateSource rates;
    rates.SetDefault(QStringLiteral("RUB"));
    // The parent is a plain widget and no framework window, which makes the windows below rate
    // roots. Their currency then comes from their own entry and not from a parent.
    QWidget host;
    {
        CountingWnd w(FEW_RATE, &host, QStringLiteral("CMarketViewWnd"));
        w.Create();
        w.LoadViewRate(); // no entry: the default currency
        EXPECT_EQ(w.GetViewCurrency(), QStringLiteral("RUB"));
        // EUR differs from the default RUB, so a second window that shows EUR must have read it
        // from the profile.
        w.SetViewRate(QStringLiteral("EUR"));
        w.SaveViewRate();
    }
    EXPECT_EQ(profile.Read(QStringLiteral("ViewRate"), QStringLiteral("CMarketViewWnd")), QStringLiteral("EUR"));
    CountingWnd w(FEW_RATE, &host, QStringLiteral("CMarketViewWnd"));
    w.Create();
    w.LoadViewRate();
    EXPECT_EQ(w.GetViewCurrency(), QStringLiteral("EUR"));
}
