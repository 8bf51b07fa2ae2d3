// The tab record's helpers.
#include "viewer/CViewerTab.h"

namespace zu::viewer {

void CollapseParentRefs(std::string& sPath)
{
    // Each pass takes out one pair: in "/a/b/../c" p is 4 and q is 2, so 5 characters go from 2 on
    // and "/a/c" is left.
    for (;;) {
        const auto p = sPath.find("/../");
        if (p == std::string::npos || p == 0) {
            return;
        }
        const auto q = sPath.rfind('/', p - 1);
        if (q == std::string::npos) {
            return;
        }
        sPath.erase(q, p + 3 - q);
    }
}

std::string CurrentFilePath(const CViewerTab& tab)
{
    std::string n = tab.name;
    // With a hint of 1, "list> a.txt" gives "a.txt"; blanks alone after the '>' give the bare
    // folder.
    if (tab.lineHint > 0 && n.find('>') != std::string::npos) {
        n = n.substr(n.rfind('>') + 1);
        const auto a = n.find_first_not_of(' ');
        n = a == std::string::npos ? std::string() : n.substr(a);
    } else if (tab.isTextTab) {
        const auto a = n.find("->");
        if (a != std::string::npos) {
            n.resize(a);
        }
    }
    return tab.folder + n;
}

} // namespace zu::viewer
