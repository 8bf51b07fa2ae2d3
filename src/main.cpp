// zu-finder: the one executable of every role (main window, AutoIndexer, re-index, install, tools, tester).
#include "platform/ZuPaths.h"

#include <cstdio>

int main(int, char**)
{
    std::printf("Zu-Finder: data folder %s\n", zu::DataFolder().c_str());
    return 0;
}
