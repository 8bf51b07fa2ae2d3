// The domain field's texts.
#include "mainwnd/ZuDomainText.h"

#include "mainwnd/ZuAutoText.h"

#include <cstdlib>
#include <vector>

namespace zu::mainwnd {

// Splits a domain's "id,text" entries into the id list for the search and a sorted, bracketed
// text, which DomainTip can take as its second argument.
std::string DomainExtensionText(int nDomain, const CMapIntToStringArray& mapDomainExts, CUIntArray& arrIds)
{
    arrIds.clear();
    // arrIds is empty here and also for a domain without usable entries; only the text tells the
    // two apart.
    if (nDomain == 0) {
        return "Extensions [All]";
    }
    std::vector<std::string> arrExts;
    const auto it = mapDomainExts.find(nDomain);
    if (it != mapDomainExts.end()) {
        for (const std::string& sEntry : it->second) {
            const std::size_t nComma = sEntry.find(',');
            if (nComma == std::string::npos) {
                continue;
            }
            arrIds.push_back(static_cast<unsigned>(std::atoi(sEntry.substr(0, nComma).c_str())));
            arrExts.push_back(sEntry.substr(nComma + 1));
        }
    }
    // Only the texts are sorted, while the ids keep entry order: "12,txt" and "7,doc" give ids 12,
    // 7 but "Extensions [doc, txt]".
    SortNoCase(arrExts);
    std::string sText = "Extensions [";
    for (std::size_t i = 0; i < arrExts.size(); ++i) {
        sText += (i ? ", " : "") + arrExts[i];
    }
    return sText + "]";
}

std::string DomainTip(const std::string& sDomainName, const std::string& sExtText)
{
    return "Limit file types to search\r\n\r\nThe [" + sDomainName + "] Domain includes " + sExtText;
}

} // namespace zu::mainwnd
