// The lower strip names the help topic of every page that has no help context id of its own, so
// F1 on it opens that page's section of the help rather than the contents.
#include "TabLoWnd.h"
#include "TabsTestSupport.h"

#include "HelpViewer.h"
#include "TabPages.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

TEST(TabLoWnd, EveryPageWithoutAHelpIdNamesItsHelpTopic)
{
    TabsProfile profile;
    auto strip = std::make_unique<CTabLoWnd>();
    ASSERT_EQ(strip->Create(nullptr, QRect(0, 0, 600, 300), 2), 1);
    int named = 0;
    for (const LowerTabInfo& info : LowerTabTable()) {
        SCOPED_TRACE(info.title.toStdString());
        QWidget* page = strip->FindWindowByTitle(info.title);
        ASSERT_NE(page, nullptr);
        const QString topic = page->property(kHelpTopicProperty).toString();
        if (info.helpId != -1) {
            EXPECT_TRUE(topic.isEmpty()) << "a page with a context id opens that topic";
            continue;
        }
        EXPECT_TRUE(topic.startsWith(QStringLiteral("lowertabs.html#")) && topic.size() > 15) << topic.toStdString();
        ++named;
    }
    EXPECT_EQ(named, 11);
    EXPECT_EQ(strip->FindWindowByTitle(QStringLiteral(" Buy Order  "))->property(kHelpTopicProperty).toString(),
              QStringLiteral("lowertabs.html#order"));
}

} // namespace
