/*
 * RunProgram goes through AssembleProgram, which sets the application name and registers the areas
 * before it constructs the CAdminApp whose Main() gives the exit code.
 */
#include "VornaProgram.h"

#include "AdminArea.h"
#include "AlertsArea.h"
#include "MarketViewsArea.h"
#include "OrdersArea.h"

#include <QCoreApplication>

void RegisterProgramAreas()
{
    // The areas' makers and steps are process-wide: registered twice, a window would be listed twice.
    static const bool registered = [] {
        RegisterMarketViewsArea();
        RegisterOrdersArea();
        RegisterAlertsArea();
        RegisterAdminArea();
        return true;
    }();
    (void)registered;
}

std::unique_ptr<CAdminApp> AssembleProgram(const QStringList& arguments, AppOptions options)
{
    QCoreApplication::setApplicationName(QStringLiteral("VORNA"));
    RegisterProgramAreas();
    return std::make_unique<CAdminApp>(arguments, std::move(options));
}

int RunProgram(const QStringList& arguments)
{
    // The unnamed unique_ptr keeps the application object alive until Main() has returned, then
    // destroys it before RunProgram returns.
    return AssembleProgram(arguments)->Main();
}
