// A broker's session (BRKA@T1) on the simulator with the reference caches an order dialog reads,
// made by their numbers as the program makes them at start, and destroyed in reverse order.
#pragma once

#include "BackServ.h"
#include "CommConnection.h"
#include "GlobalCaches.h"
#include "IssueCache.h"
#include "SimDsFixture.h"

#include <functional>
#include <string>
#include <vector>

namespace vornatest {

class OrderCachesFixture : public SimDsFixture {
protected:
    OrderCachesFixture(std::string dirPrefix, std::vector<int> caches)
        : SimDsFixture(Login(std::move(dirPrefix))), caches_(std::move(caches))
    {
    }

    // Waits for the instruments and currencies and then for what the dialog under test reads too.
    void SetUpCaches(const std::function<bool()>& alsoReady = {})
    {
        SimDsFixture::SetUp();
        CommConnection::SetNames(QStringLiteral("BRKA"), QStringLiteral("T1"));
        master = &router->Find<vorna::sim::MasterService>("ROOT.master")->Desk();
        GlobalCacheOptions options;
        options.manager = &manager;
        for (int n : caches_) ASSERT_TRUE(GlobalCaches::CreateOne(n, manager, options));
        ASSERT_TRUE(WaitFor([&] {
            return theIssueCache && theIssueCache->IsReady() && theIssueCache->GetRowCount() > 0 && theCurrencyCache &&
                   theCurrencyCache->IsReady() && (!alsoReady || alsoReady());
        }));
    }
    void TearDownCaches()
    {
        for (auto it = caches_.rbegin(); it != caches_.rend(); ++it) GlobalCaches::DestroyOne(*it);
        CommConnection::SetNames(QString(), QString());
        SimDsFixture::TearDown();
    }

    vorna::sim::RequestDesk* master = nullptr;

private:
    static SimDsOptions Login(std::string dirPrefix)
    {
        SimDsOptions o;
        o.user.name = "BRKA@T1";
        o.dirPrefix = std::move(dirPrefix);
        return o;
    }

    std::vector<int> caches_;
};

} // namespace vornatest
