// A text list in the registry store.
#include "mainwnd/MRegStringArray.h"

#include "platform/CRegStore.h"

#include <algorithm>
#include <string_view>

// Keeps an ordered list without duplicates in memory and mirrors it to one registry value as
// newline-joined text. Load splits that text and Save joins it again; the methods that change the
// list call Save themselves. Lookups go through Find, so the path mode set on the object decides
// what counts as the same entry, also while loading.
MRegStringArray::MRegStringArray(const std::string& sApp, const std::string& sSection, const std::string& sValue)
    : m_sKey("SOFTWARE\\VelbroSoft\\" + sApp + "\\" + sSection), m_sValue(sValue)
{
}

bool MRegStringArray::Load()
{
    m_arr.clear();
    if (m_sKey.empty()) {
        return true;
    }
    std::shared_ptr<CRegStore> pStore = CRegStore::Default();
    if (!pStore) {
        return false;
    }
    std::string sData;
    // A value that cannot be fetched counts as an empty list, not as a failure.
    if (!pStore->GetString(m_sKey, m_sValue, sData)) {
        return true;
    }
    std::size_t nPos = 0;
    // For "a\nb" the pieces end at 1 and 3, the second because a failed find is cut to the size;
    // the position then becomes 4, past the size of 3, and the loop stops.
    while (nPos <= sData.size()) {
        const std::size_t nEnd = std::min(sData.find('\n', nPos), sData.size());
        std::string s = sData.substr(nPos, nEnd - nPos);
        // Uses the path mode in force now, so it has to be set before Load for "/docs" and
        // "/docs/" to merge.
        if (!s.empty() && !ContainsElement(s)) {
            m_arr.push_back(std::move(s));
        }
        nPos = nEnd + 1;
    }
    return true;
}

bool MRegStringArray::Save() const
{
    if (m_sKey.empty()) {
        return true;
    }
    std::string sData;
    for (const std::string& s : m_arr) {
        sData += (sData.empty() ? "" : "\n") + s;
    }
    std::shared_ptr<CRegStore> pStore = CRegStore::Default();
    return pStore && pStore->SetString(m_sKey, m_sValue, sData).Ok();
}

std::string MRegStringArray::GetAt(int i) const
{
    return i >= 0 && i < GetCount() ? m_arr[static_cast<std::size_t>(i)] : std::string();
}

std::vector<std::string>::const_iterator MRegStringArray::Find(const std::string& s) const
{
    if (!m_bPathMode) {
        return std::find(m_arr.begin(), m_arr.end(), s);
    }
    // Drops one trailing slash, so "/docs/" compares as "/docs", while the root "/" stays whole.
    // The views point into the caller's strings, without copying.
    auto fnBare = [](const std::string& sPath) {
        return sPath.size() > 1 && sPath.back() == '/' ? std::string_view(sPath).substr(0, sPath.size() - 1)
                                                       : std::string_view(sPath);
    };
    const std::string_view sBare = fnBare(s);
    return std::find_if(m_arr.begin(), m_arr.end(), [&](const std::string& sItem) { return fnBare(sItem) == sBare; });
}

bool MRegStringArray::ContainsElement(const std::string& s) const
{
    return Find(s) != m_arr.end();
}

bool MRegStringArray::AddToFront(const std::string& s, int nMax)
{
    // A line break inside an item would come back from Load as two items.
    if (s.empty() || s.find('\n') != std::string::npos) {
        return false;
    }
    auto it = Find(s);
    if (it != m_arr.end()) {
        m_arr.erase(it);
    }
    m_arr.insert(m_arr.begin(), s);
    // The new entry is at the front, so the cut takes the oldest from the tail: with nMax 3, a
    // fourth item pushes out the last.
    if (nMax > 0 && GetCount() > nMax) {
        m_arr.resize(static_cast<std::size_t>(nMax));
    }
    Save();
    return true;
}

bool MRegStringArray::AddElement(const std::string& s)
{
    if (s.empty() || s.find('\n') != std::string::npos || ContainsElement(s)) {
        return false;
    }
    m_arr.push_back(s);
    Save();
    return true;
}

bool MRegStringArray::RemoveElement(const std::string& s)
{
    auto it = Find(s);
    if (it == m_arr.end()) {
        return false;
    }
    m_arr.erase(it);
    Save();
    return true;
}

void MRegStringArray::RemoveAll()
{
    m_arr.clear();
    Save();
}
