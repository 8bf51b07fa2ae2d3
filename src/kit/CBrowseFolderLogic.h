// What the folder picker (MBrowseFolder2) decides without a window: how a folder stands to the index path
// rules (its mark and tooltip), which recent folders it offers, where it opens, which files it lists and
// whether a typed path is an answer. Plain C++ over the question (CBrowseRequest) and the file system, so
// a test drives it without a widget.
//
// The marks come from the rules alone (table SettingPath and the noise folders), never from the index's
// rows, so a folder shows as indexed as soon as it is an index path, before a re-index has read it.
//
// Threading: one thread at a time; IndexStateOf and TipOf only compare texts (painting calls them).
#pragma once

#include "base/util/CBrowseRequest.h"

#include <string>
#include <vector>

class CBrowseFolderLogic
{
public:
    enum class EIndexState
    {
        None,         // no mark: outside every index path, or the question marks nothing
        IndexRoot,    // an index path itself
        Indexed,      // inside an index path and not left out
        HoldsIndexed, // not indexed itself, but index paths lie below it (the way to them)
        Excluded,     // inside an index path but left out by a rule (an omitted path, a noise folder, the
                      // program's own folders); marked only when the question asks for it (bMarkExcluded)
    };

    // The question is copied; its rules (pPathMgr) must outlive this object.
    explicit CBrowseFolderLogic(CBrowseRequest request);

    const CBrowseRequest& Request() const { return m_request; }
    bool MarksFolders() const { return m_request.pPathMgr != nullptr; }

    // How sFolder (ending with '/' or not) stands to the rules; None when nothing is marked.
    EIndexState IndexStateOf(const std::string& sFolder) const;
    // The tooltip of a marked folder ("" for None): what its mark says, and the rule behind it.
    std::string TipOf(const std::string& sFolder) const;

    // The recent folders to offer: the question's entries that name an existing folder, each ending with
    // '/', newest first, each once, at most nMax; the history entry "<History>", blanks, wildcard patterns,
    // relative names and entries that are no folder (any more) are left out.
    std::vector<std::string> RecentFolders(std::size_t nMax = 20) const;

    // Where the picker opens: the start path when it exists (a file only when files are listed), else its
    // nearest existing parent folder, else the home folder. A folder ends with '/'.
    std::string StartPath() const;

    // The name filters of the listed files, from the question's file types (".log, .txt, .csv" gives
    // "*.log", "*.txt", "*.csv"; also "log txt" or "*.log;*.txt"); empty: every file.
    std::vector<std::string> NameFilters() const;

    // The answer for a path that the user typed or chose: sPath trimmed, a leading "~/" read as the home
    // folder; an existing folder gives itself ending with '/', an existing file (only when files are
    // listed) itself. Anything else gives "" and sError says why ("The folder does not exist: ...").
    std::string Accept(const std::string& sPath, std::string& sError) const;

private:
    CBrowseRequest m_request;
};
