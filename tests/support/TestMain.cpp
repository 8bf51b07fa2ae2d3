// The main of the headless test binaries.
#include "support/TempHome.h"

int main(int argc, char** argv)
{
    return zu::test::RunAllTests(argc, argv);
}
