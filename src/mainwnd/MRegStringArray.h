// An ordered list of texts kept in the registry store as one value (the items joined by line breaks),
// such as the explore favourites. Every change writes the list back at once, so another window of the
// program sees it on its next Load.
//
// Threading: the UI thread.
#pragma once

#include <string>
#include <vector>

class MRegStringArray
{
public:
    // The list of value sValue under "SOFTWARE\VelbroSoft\<sApp>\<sSection>"; nothing is read yet.
    MRegStringArray(const std::string& sApp, const std::string& sSection, const std::string& sValue);

    // Reads the stored list (empty when none is stored). False when the store cannot be used.
    bool Load();
    // Writes the list. False when the store cannot be used.
    bool Save() const;

    int GetCount() const { return static_cast<int>(m_arr.size()); }
    // Item i ("" out of range).
    std::string GetAt(int i) const;
    const std::vector<std::string>& Items() const { return m_arr; }
    // Exact comparison: folders that differ only in case are different folders.
    bool ContainsElement(const std::string& s) const;
    // Appends s unless it is empty, holds a line break or is in the list already; saves. True when added.
    bool AddElement(const std::string& s);
    // Removes s; saves. True when it was there.
    bool RemoveElement(const std::string& s);
    void RemoveAll();

private:
    std::string m_sKey, m_sValue;
    std::vector<std::string> m_arr;
};
