// The workstation program: the areas above the shell register, then the application object runs.
#include "Application.h"
#include "Framework.h"
#include "MarketViewsArea.h"

int main(int argc, char** argv)
{
    FeApplication qt(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("VORNA"));
    RegisterMarketViewsArea();
    CAdminApp app(QCoreApplication::arguments());
    return app.Main();
}
