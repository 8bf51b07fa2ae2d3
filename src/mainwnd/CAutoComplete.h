// The index lookups of auto-complete: words of the index that complete a typed word (or the fixed "#"
// tags), file names and extensions for the file-name field, folder paths for the path fields. Each
// lookup is one to three statements bounded by LIMIT, with the typed text bound as a parameter (never
// formatted into the SQL) and '[' in a name or path escaped; the rows come back sorted without regard to
// letter case, each entry once.
//
// Threading: one thread at a time, the thread that uses the connection. The main window runs it on a
// worker with a connection of its own (mainwnd/CSuggestWorker.h), so typing never waits on the index.
#pragma once

#include "mainwnd/ZuAutoText.h"

#include <string>
#include <vector>

class MLiteDb;

class CAutoComplete
{
public:
    // pDb is borrowed; without one (or when a statement fails) a lookup finds nothing.
    explicit CAutoComplete(MLiteDb* pDb) : m_pDb(pDb) {}

    // The words (as first met) of the plan's partition table that match its pattern, at most its limit,
    // or the 22 tags for "#"; empty when the plan wants nothing.
    std::vector<std::string> SuggestWords(const zu::mainwnd::CWordLookup& plan);
    // File names beginning with the text (trimmed by the caller), then, for a text beginning with ".",
    // extensions beginning with it, then file names containing it; nLimit entries at most.
    std::vector<std::string> SuggestFileNames(const std::string& sText, int nLimit);
    // Folder paths beginning with the text, then paths containing it; nLimit entries at most.
    std::vector<std::string> SuggestPaths(const std::string& sText, int nLimit);

    // The single statements: column 0 of "SELECT <column> FROM <table> WHERE <match> GLOB ?1 LIMIT n"
    // with sPattern bound, appended to arr (entries arr holds already are skipped).
    void SelectFileNames(const std::string& sPattern, int nLimit, std::vector<std::string>& arr);
    void SelectPaths(const std::string& sPattern, int nLimit, std::vector<std::string>& arr);
    void SelectExtensions(const std::string& sPattern, int nLimit, std::vector<std::string>& arr);
    // File names that contain the lowered text: through the names' trigram index where the index has
    // one and the text holds three characters in a row, else by reading the distinct names.
    void SelectNamesContaining(const std::string& sLowered, int nLimit, std::vector<std::string>& arr);

    // The SQL of the last word lookup ("" for the tag list), for the diagnostics line.
    const std::string& LastWordSql() const { return m_sLastWordSql; }

private:
    void Select(const std::string& sSql, const std::string& sPattern, int nLimit, std::vector<std::string>& arr);
    // Prefix rows, then (below nLimit) contains rows of one select function.
    template <typename SelectFn>
    std::vector<std::string> PrefixThenContains(const std::string& sText, int nLimit, bool bExtensions,
                                                SelectFn fnSelect);

    MLiteDb* m_pDb;
    std::string m_sLastWordSql;
    int m_nTrigram = -1; // the names' trigram table: -1 not yet asked, 0 none, 1 there
};
