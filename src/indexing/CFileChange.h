// One change that the AutoIndexer's queue holds: a file or folder added, modified, removed or renamed
// below an index path, a folder to re-sync or to index, or an event of a watch that the AutoIndexer's
// list shows (a watch started, failed or stopped; rules reloaded).
//
// Threading: a plain value; the queue that holds it is locked.
#pragma once

#include <cstdint>
#include <string>

// Action and event codes of a change.
enum FileChangeAction : int
{
    kFcFileAdd = 0,      // a file was added (or a folder, with an empty name: the folder itself)
    kFcFileEdit = 1,     // a file (or, with an empty name, the folder itself) was modified
    kFcFileDelete = 2,   // a file or folder was removed
    kFcFileRename = 3,   // a file or folder got a new name (sName new, sName2 old)
    kFcFolderOp = 4,     // a folder that vanished and stayed away, or that must be compared anew: re-sync it
    kFcFolderAdd = 5,    // a folder appeared (or came back): index its subtree
    kFcWatchStarted = 7, // events, shown in the list and never applied
    kFcWatchFailed = 8,
    kFcWatchStopped = 9,
    kFcReloadedPaths = 10,
    kFcReloadedExts = 11,
    kFcReloadedOneDrive = 12,
};

struct CFileChange
{
    int64_t nTick = 0;       // milliseconds of the monotonic clock when the change was queued
    uint32_t nPathProxy = 0; // CPathMgr::GenPathProxy of the change's folder (the folder that holds the file,
                             // or the folder itself for folder actions and events)
    std::string sName;       // the file name (for a rename the new name); empty for folder actions and events
    std::string sName2;      // for a rename the old name; empty otherwise
    std::string sKey;        // the de-duplication key (CFileChangeQueue::MakeKey)
    int nAction = kFcFileAdd;

    bool IsEvent() const { return nAction >= kFcWatchStarted; }
};

// The list text of an action or event code ("FileAdd", "AutoIndex Started", ...) into sText. True for the
// event codes 7 to 12, false for the actions (and for an unknown code, whose text is "Unknown").
bool GetChangeActionText(int nAction, std::string& sText);
