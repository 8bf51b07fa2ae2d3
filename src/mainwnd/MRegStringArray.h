// An ordered list of texts kept in the registry store as one value (the items joined by line breaks),
// such as the explore favourites. Every change writes the list back at once, so another window of the
// program sees it on its next Load. A list made without a store name lives in memory only.
//
// In path mode a folder and the same folder with a trailing '/' are one entry: each finds, replaces and
// removes the other.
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
    // A list in memory only: Load and Save do nothing.
    MRegStringArray() = default;

    bool m_bPathMode = false; // a trailing '/' does not make another entry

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
    // Puts s first: an entry equal to it moves there (taking the new spelling), otherwise s is inserted;
    // then at most nMax entries stay (0: no limit). Empty texts and line breaks are refused. Saves.
    bool AddToFront(const std::string& s, int nMax = 0);
    // Removes s; saves. True when it was there.
    bool RemoveElement(const std::string& s);
    void RemoveAll();

private:
    std::vector<std::string>::const_iterator Find(const std::string& s) const;

    std::string m_sKey, m_sValue;
    std::vector<std::string> m_arr;
};
