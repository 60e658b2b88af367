// The workstation program: the areas above the shell register, then the application object runs.
#include "AdminArea.h"
#include "AlertsArea.h"
#include "Application.h"
#include "Framework.h"
#include "MarketViewsArea.h"
#include "OrdersArea.h"

int main(int argc, char** argv)
{
    FeApplication qt(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("VORNA"));
    RegisterMarketViewsArea();
    RegisterOrdersArea();
    RegisterAlertsArea();
    RegisterAdminArea();
    CAdminApp app(QCoreApplication::arguments());
    return app.Main();
}
