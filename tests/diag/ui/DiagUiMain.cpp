// The main of the diagnostics' window tests: an offscreen QApplication, then every test in a fresh
// ZUFINDER_HOME.
#include "support/TempHome.h"

#include <QApplication>

#include <cstdlib>

int main(int argc, char** argv)
{
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    QApplication app(argc, argv);
    return zu::test::RunAllTests(argc, argv);
}
