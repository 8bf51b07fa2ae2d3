// What the main window asks of the file viewer beside its result list. The viewer of the viewer
// folder fills it (viewer/CFileViewerPane); a build without that folder gets CFileViewerStub, which
// shows the selected file's path, size and first lines. The window itself never includes the viewer's
// headers.
//
// Threading: the UI thread.
#pragma once

#include "base/util/ZuContainers.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class CAppSettings;
class MLiteDb;
class QObject;
class QWidget;

class IFileViewerPane
{
public:
    virtual ~IFileViewerPane() = default;

    // The pane's widget (owned by the pane; the window places it in its results splitter).
    virtual QWidget* Widget() = 0;
    // Empties the viewer; bCloseTabs closes every tab as well.
    virtual void Clear(bool bCloseTabs) = 0;
    // Shows one file (folder ends with '/'); nFileID -1 and nLoader -2 when unknown.
    virtual void ShowFile(int64_t nFileID, const std::string& sFolder, const std::string& sName, int nLoader,
                          bool bNewTab) = 0;
    // Shows generated text in a text tab of that name.
    virtual void ShowTextTab(const std::string& sText, const std::string& sTabName, bool bActivate, bool bRedraw) = 0;
    virtual void CloseTabsFrom(int nIndex) = 0;
    // The terms of a search run (its outcome's terms to mark and alias map: alias "C<n>" and joined table
    // name -> n), marked in every file and text tab shown from now on.
    virtual void SetSearchTerms(const std::vector<std::string>& arrTerms, const CMapStrToInt& mapAlias) = 0;
    virtual void ClearSearchTerms() = 0;
    virtual void ResetTermButtons() = 0;
    virtual void ShowStatusBar(bool bShow, bool bForce) = 0;
    virtual void ApplyTheme(bool bDark) = 0;
    virtual void EnableToolbar(bool bBusy) = 0;
    virtual void SetStatusLabel(const std::string& sText) = 0;
    // Stops a playing media file.
    virtual void StopMedia() = 0;
    // The loader of the file shown (500 pictures and media).
    virtual int CurrentLoader() const = 0;
    // The viewer shows a message in place of the file (it could not be read).
    virtual bool ShowsMessage() const = 0;
    // The file asked for last is still being read (the viewer shows it when it comes).
    virtual bool IsLoading() const { return false; }
    // Reads again what the options dialog changes: the first load's size limit, the diagnostics buttons,
    // the viewer selection and the status bar.
    virtual void ApplySettings() {}
    // Reads the index's file types again (the options changed the extensions); called while no search
    // run is out, since the viewer reads them through the window's connection.
    virtual void ReloadFileTypes() {}

    // The extensions the viewer plays (".avi", ".mp3", ".mpg", ".wav", ".wma", ".wmv"; any case).
    static bool IsAVFileExt(const std::string& sExt);

    // What a pane is made with (all borrowed).
    struct Context
    {
        QWidget* pParent = nullptr;
        CAppSettings* pSettings = nullptr;
        MLiteDb* pDb = nullptr;
        QObject* pNotify = nullptr; // the main window
    };
    using Factory = std::function<std::unique_ptr<IFileViewerPane>(const Context& ctx)>;
    // Replaces the pane that Make builds (tests); without one Make builds the viewer of the viewer
    // folder when it is in the build, else the stand-in.
    static void SetFactory(Factory fn);
    static std::unique_ptr<IFileViewerPane> Make(const Context& ctx);
};
