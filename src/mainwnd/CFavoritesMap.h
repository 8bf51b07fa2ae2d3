// The favourites map of a file list: the favourite folders in their order and, for any file's folder, the
// favourite that holds it. The favourites header builds it whenever the favourites change; the search
// list marks the rows whose folder lies inside a favourite, and the header's buttons and Star follow it.
// Folders are compared exactly (Linux paths are case-sensitive) and whole: "/home/an/" holds
// "/home/an/x/" but not "/home/ann/".
//
// Threading: a value; build and read on one thread.
#pragma once

#include <string>
#include <vector>

class CFavoritesMap
{
public:
    // The favourites in order; empty entries are left out and each folder gets its trailing '/'.
    void Build(const std::vector<std::string>& arrFolders);
    int Count() const { return static_cast<int>(m_arrFolders.size()); }
    // Favourite i (with its '/'), "" out of range.
    std::string Folder(int i) const;
    // The index of the favourite that is sFolder (with or without its '/'), -1 for none.
    int IndexOf(const std::string& sFolder) const;
    // The index of the innermost favourite that holds sFolder (the folder itself included), -1 for none.
    int FavoriteOf(const std::string& sFolder) const;
    // A button's text for a favourite: its last name ("/" for the root).
    static std::string Label(const std::string& sFolder);

private:
    std::vector<std::string> m_arrFolders;
};
