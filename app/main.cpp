// The workstation program: the application object does everything.
#include "Application.h"
#include "Framework.h"

int main(int argc, char** argv)
{
    FeApplication qt(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("VORNA"));
    CAdminApp app(QCoreApplication::arguments());
    return app.Main();
}
