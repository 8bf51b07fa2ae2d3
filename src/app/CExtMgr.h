// The extension id cache: turns an extension text (".pdf") into its ExtID of table Extension, inserting a
// row for an extension that has none. Texts are compared lower-cased, as the Extension rows are stored,
// so ".TXT" and ".txt" are the same extension and never get two rows.
//
// The cache is read once, at the first look-up, and then holds every extension that it looked up or
// inserted; rows that other code inserts later are found through the database when first asked for.
//
// Threading: one thread, the one that owns the connection.
#pragma once

#include "base/util/ZuContainers.h"

#include <functional>
#include <string>

class MLiteDb;

class CExtMgr
{
public:
    // pDb: the connection (not owned; may be nullptr, every look-up then answers -1).
    explicit CExtMgr(MLiteDb* pDb);

    // The ExtID of sExt (with its dot; letter case does not matter), inserting an Extension row (only
    // ExtText set, the other columns at their defaults) when there is none. -1 without a database, for
    // an empty text, or when the new row's id cannot be had; the error box "CExtMgr::GetExtID Error" is
    // then shown and nothing is cached.
    int GetExtID(const std::string& sExt);

    // The box shown for a failed insert (the program passes its message box; the default logs through the
    // connection's log). An empty function restores the default.
    void SetErrorBox(std::function<void(const std::string&)> fnBox) { m_fnErrorBox = std::move(fnBox); }

    bool IsLoaded() const { return m_bLoaded; }

private:
    void Load();

    bool m_bLoaded = false; // the one-time read has been tried (a failed read is not repeated)
    MLiteDb* m_pDb;         // not owned
    CMapStrToInt m_mapExts; // lower-cased extension text (with its dot) -> ExtID
    std::function<void(const std::string&)> m_fnErrorBox;
};
