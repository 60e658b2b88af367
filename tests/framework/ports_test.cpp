// The framework's side of the data model's ports: Data-Server error boxes raised on the library's
// thread, currency colours fed by a real currency cache, and rows copied through the real clipboard.
#include "CFEDataObject.h"
#include "CacheTestSupport.h"
#include "ClipboardTarget.h"
#include "ColorTable.h"
#include "DataModelPorts.h"
#include "DataPorts.h"
#include "DropAcceptTable.h"
#include "QtClipboard.h"
#include "RegistryCaches.h"
#include "RegistryReference.h"
#include "TestSupport.h"
#include "XHandle.h"

#include <QClipboard>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QMimeData>

#include <gtest/gtest.h>

#include <mutex>
#include <thread>

using namespace cachetest;

namespace {

// Runs the framework's adapters against a data model fed by hand: a FakeLink and a
// DSConnectionManager stand under each cache, and a Feed plays the library's events into it.
// Errors and rows are raised on a second thread that is joined at once, and the tests then run the
// posted events themselves to show that boxes and colours appear on the UI thread only. The last
// test sends a row through the system clipboard and back into a model by paste and by drop.
struct ShownBox {
    std::u16string text, caption;
    BoxIcon icon;
    std::thread::id thread;
    bool lockFree; // nobody held the Data-Server lock while the box was shown
};

// Takes the place of the current notifier for as long as it lives and then puts the old one back,
// so it must be destroyed before the connection manager it refers to.
class LockAwareNotifier final : public Notifier {
public:
    explicit LockAwareNotifier(DSConnectionManager& manager) : manager_(manager), previous_(&GetNotifier())
    {
        SetNotifier(this);
    }
    ~LockAwareNotifier() override { SetNotifier(previous_); }

    BoxAnswer MessageBox(const std::u16string& text, const std::u16string& caption,
                         BoxButtons, BoxIcon icon, std::optional<BoxAnswer>) override
    {
        bool free = true;
        try {
            // Probes the lock by taking it: an XHandle here means another thread still holds it,
            // and showing a box at that moment could block both threads.
            manager_.Lock("LockAwareNotifier", 0);
            manager_.Unlock();
        } catch (const XHandle&) {
            free = false;
        }
        // Guards the list because the reporting thread reads Boxes while the UI thread may add to
        // it; Boxes returns a copy for the same reason.
        std::lock_guard lock(mutex_);
        boxes_.push_back({text, caption, icon, std::this_thread::get_id(), free});
        return BoxAnswer::Ok;
    }
    std::vector<ShownBox> Boxes() const
    {
        std::lock_guard lock(mutex_);
        return boxes_;
    }

private:
    DSConnectionManager& manager_;
    Notifier* previous_;
    mutable std::mutex mutex_;
    std::vector<ShownBox> boxes_;
};

TEST(DataServerErrorBox, RaisedUnderTheLockOnAnotherThreadIsShownOnceOnTheUiThreadAfterwards)
{
    FakeLink link;
    DSConnectionManager manager(&link);
    CurrencyCache cache(manager);
    Feed feed(manager, cache);
    feed.Begin();
    feed.ReplEnd();
    LockAwareNotifier boxes(manager);
    // The rest of the test depends on this sink being installed, since it is the one that moves
    // the box to the UI thread.
    ASSERT_NE(dynamic_cast<QtDataServerErrorSink*>(GetDataServerErrorSink()), nullptr);

    std::thread library([&] {
        // Released when the lambda ends, thus before join returns, so the lock is free by the time
        // the box is shown.
        DSLockGuard lock(manager); // held across the report, as the library's thread does
        feed.Error("no such range");
        EXPECT_TRUE(boxes.Boxes().empty()) << "no box on the reporting thread";
    });
    library.join();
    EXPECT_TRUE(boxes.Boxes().empty()) << "the box waits for the UI thread's event loop";

    QCoreApplication::sendPostedEvents();
    // A second pass, so that a box posted twice or posted again by the first one would be counted
    // too.
    QCoreApplication::sendPostedEvents();
    const auto shown = boxes.Boxes();
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].text, u"Data Server Error:\n\nno such range");
    EXPECT_EQ(shown[0].caption, QCoreApplication::applicationName().toStdU16String());
    EXPECT_EQ(shown[0].icon, BoxIcon::Error);
    EXPECT_EQ(shown[0].thread, std::this_thread::get_id());
    EXPECT_TRUE(shown[0].lockFree);
    EXPECT_EQ(cache.GetRowCount(), 0); // the cache itself is untouched
}

class CurrencyColoursTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        SetCurrencySourceFactory([this] {
            auto s = std::make_unique<CurrencyCacheSource>(manager);
            // Owned by the currency groups once returned; the pointer must not be used after the
            // table is gone.
            source = s.get();
            return s;
        });
    }
    void TearDown() override { SetCurrencySourceFactory(nullptr); }

    // Runs the events on a thread of their own, as the messaging library would.
    template <class Events> void OnLibraryThread(Events events) { std::thread(events).join(); }

    TempWorkDir work;
    FakeLink link;
    // Declared after link because it takes its address, and so destroyed before it.
    DSConnectionManager manager{&link};
    CurrencyCacheSource* source = nullptr;
};

TEST_F(CurrencyColoursTest, RowsOfTheCurrencyCacheAddTheirColoursOnTheUiThread)
{
    {
        CColorTable table;
        ASSERT_NE(source, nullptr);
        ASSERT_EQ(link.Opens().size(), 1u) << "one cache shared by the default and current groups";
        EXPECT_EQ(link.Opens()[0].table, "Registry");
        EXPECT_EQ(link.Opens()[0].lower, "bl_currency");
        EXPECT_EQ(link.Opens()[0].upper, "bl_currency");

        // Feeds the cache inside the source the table made, so it is usable only within this
        // block.
        Feed feed(manager, source->Cache());
        OnLibraryThread([&] {
            feed.Begin();
            feed.Add(7, RegistryFields("bl_currency", "CHF", "1.07"));
            feed.ReplEnd();
        });
        EXPECT_EQ(table.FindItemIndex("CHF"), kNoColorItem) << "the table changes on the UI thread only";
        QCoreApplication::sendPostedEvents();
        const std::int32_t chf = table.FindItemIndex("CHF");
        ASSERT_NE(chf, kNoColorItem);
        // CHF has no built-in colour and nothing stored in the profile, so it gets the button
        // face.
        EXPECT_EQ(table.GetColor(kCurrencyGroupId, chf), GetSysColor(COLOR_BTNFACE));

        // A row inserted after the load, and one renamed by an update, come one by one.
        OnLibraryThread([&] {
            feed.Add(8, RegistryFields("bl_currency", "AUD", "0.61"));
            // Row 7 was CHF and now carries SEK: the group gains SEK as a new item and keeps CHF.
            feed.Update(7, RegistryFields("bl_currency", "SEK", "0.09"));
        });
        QCoreApplication::sendPostedEvents();
        EXPECT_NE(table.FindItemIndex("AUD"), kNoColorItem);
        EXPECT_NE(table.FindItemIndex("SEK"), kNoColorItem);
        EXPECT_NE(table.FindItemIndex("CHF"), kNoColorItem) << "the group never drops a currency";
    }
    EXPECT_EQ(link.Closes().size(), 1u) << "the last group deletes the cache";
}

TEST(RowColours, ReadFromTheProgramsColourTableOnceItExists)
{
    TempWorkDir work;
    ASSERT_EQ(theColorTable, nullptr);
    // With no table set, the colour source answers with the defaults.
    EXPECT_EQ(GetColorSource().GetColor(42, 36), DefaultColorSource().GetColor(42, 36));
    {
        SetCurrencySourceFactory(nullptr);
        CColorTable table;
        table.SetColor(42, 36, 0x123456);
        theColorTable = &table;
        EXPECT_EQ(GetColorSource().GetColor(42, 36), 0x123456u);
        EXPECT_EQ(GetColorSource().GetColor(kNoColorGroup, 5), kNoColor);
        // The global only points at the local table, so it is cleared before the block destroys
        // it.
        theColorTable = nullptr;
    }
}

// A model that takes Registry blocks and keeps the last one.
class RegistryTaker final : public RegistryCache {
public:
    explicit RegistryTaker(DSConnectionManager& m) : RegistryCache(false, "x", "x", m) {}
    const DropAcceptEntry* GetAcceptTable() override { return kAccept; }
    int ConsumeData(CFEDataObject& data, std::intptr_t, std::intptr_t) override
    {
        // Keeps a copy, so the test can compare it after the clipboard or the dropped object has
        // changed. The 1 returned below is what Paste and AcceptData hand back.
        consumed = data;
        return 1;
    }
    CFEDataObject consumed;

private:
    static inline const DropAcceptTable kAccept = {{1, "Registry", ""}, {0, nullptr, nullptr}};
};

TEST(RowClipboard, RegistryRowCopiedThroughTheSystemClipboardReadsBackAsTheSameRow)
{
    ASSERT_NE(dynamic_cast<QtClipboard*>(GetClipboardTarget()), nullptr);
    FakeLink link;
    DSConnectionManager manager(&link);
    RegistryAllCache all(manager, 0);
    Feed feed(manager, all);
    feed.Begin();
    feed.Add(42, RegistryFields("list-B", "day_volume", "1000.00"));
    feed.ReplEnd();
    ASSERT_EQ(all.CopyRowToClipboard(0, nullptr), 1);

    const QMimeData* mime = QGuiApplication::clipboard()->mimeData();
    ASSERT_TRUE(mime && mime->hasFormat(kUniversalMimeType));
    const QByteArray bytes = mime->data(kUniversalMimeType);
    CFEDataObject back(std::vector<std::uint8_t>(bytes.begin(), bytes.end()));
    EXPECT_EQ(back.tableName, "Registry");
    ASSERT_EQ(back.GetRowCount(), 1);
    std::uint32_t id = 0;
    back.GetInt(back.FindColumn("id"), 0, id);
    // The 42 is the row number given to the feed, which travels as a column of its own beside the
    // three text cells.
    EXPECT_EQ(id, 42u);
    QString text;
    const std::pair<const char*, const char*> cells[] = {
        {"section", "list-B"}, {"item_name", "day_volume"}, {"item_value", "1000.00"}};
    for (auto [column, value] : cells) {
        back.GetText(back.FindColumn(column), 0, text);
        EXPECT_EQ(text, value) << column;
    }

    // Pasted from the clipboard and dropped as the same data, the model gets that table.
    RegistryTaker model(manager);
    ASSERT_TRUE(model.CanPaste(nullptr, 0, 0, 0));
    EXPECT_EQ(model.Paste(nullptr, 0, 0, 0), 1);
    // Comparing the serialised bytes covers the whole table at once, not just the cells read
    // above.
    EXPECT_EQ(model.consumed.WriteToGlobal(), back.WriteToGlobal());
    DataTransferObject dropped;
    // The mime data belongs to the clipboard, so it has to be read before setText below replaces
    // it.
    dropped.content = FromMimeData(mime);
    // Emptied so that the next comparison cannot pass on what the paste left behind.
    model.consumed = CFEDataObject();
    EXPECT_EQ(model.AcceptData(&dropped, 0, 0, 0), 1);
    EXPECT_EQ(model.consumed.WriteToGlobal(), back.WriteToGlobal());

    // Plain text on the clipboard is not a row.
    QGuiApplication::clipboard()->setText(QStringLiteral("Registry"));
    // The text equals the accepted table name and is still refused: the format decides, not the
    // words.
    EXPECT_FALSE(model.CanPaste(nullptr, 0, 0, 0));
}

} // namespace
