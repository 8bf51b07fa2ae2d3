// The main window's parts as its helpers reach them through their hosts (IMainCommandsHost,
// IAfterOptionsHost): what lies below the window (CMainCore: the settings, the index, the log, the query
// engine while it is idle, the application, the search history) and its panels (CMainPanels: the filter
// panel, the explore view with its folder tree, the favourites header, the two file lists, the viewer).
// The pointers are the window's and live as long as it; each may be nullptr (a window without it, or
// before its set-up) unless its comment says otherwise.
//
// Threading: the UI thread.
#pragma once

class CAppSettings;
class CDlgFilters;
class CDlgHeaderFavs;
class CExploreView;
class CFileTreeCtrl;
class CLogMgr;
class CQueryEngine;
class CSearchHistory;
class CZubrick2App;
class IFileViewerPane;
class MListCtrlFiles;
class MLiteDb;

struct CMainCore
{
    CAppSettings* pSettings = nullptr;
    MLiteDb* pDb = nullptr;
    CLogMgr* pLog = nullptr;
    CQueryEngine* pIdleEngine = nullptr; // nullptr while a search run is out (the worker owns the engine)
    CZubrick2App* pApp = nullptr;        // the application whose help the window shows; never nullptr
    CSearchHistory* pHistory = nullptr;  // never nullptr
};

struct CMainPanels
{
    CDlgFilters* pFilters = nullptr;
    CExploreView* pExplore = nullptr;
    CFileTreeCtrl* pTree = nullptr;
    CDlgHeaderFavs* pHeaderFavs = nullptr;
    MListCtrlFiles* pResults = nullptr;     // the search results
    MListCtrlFiles* pExploreList = nullptr; // the explore view's files
    IFileViewerPane* pViewer = nullptr;
};
