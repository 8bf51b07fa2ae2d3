// The domain field's texts: which extension ids a chosen domain (a group of file types) hands to the
// search, and the "Extensions [...]" text of its tooltip and the search diagnostics.
//
// Threading: plain functions, any thread.
#pragma once

#include "base/util/ZuContainers.h"

#include <string>

namespace zu::mainwnd {

// For domain nDomain: arrIds := the ExtIDs of its "ExtID,ExtText" entries in mapDomainExts (entries
// without a comma skipped), and the result "Extensions [" + the extension texts sorted without regard to
// case, joined by ", " + "]". Domain 0 (none) gives "Extensions [All]" and no ids; a domain without
// entries "Extensions []".
std::string DomainExtensionText(int nDomain, const CMapIntToStringArray& mapDomainExts, CUIntArray& arrIds);

// The domain combo's tooltip for the combo's text and the extension text.
std::string DomainTip(const std::string& sDomainName, const std::string& sExtText);

} // namespace zu::mainwnd
