// The workstation program: the assembled program (VornaProgram.h) run from start to exit.
#include "Framework.h"
#include "VornaProgram.h"

int main(int argc, char** argv)
{
    FeApplication qt(argc, argv);
    return RunProgram(QCoreApplication::arguments());
}
