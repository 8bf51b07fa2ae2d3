// The file viewer of the viewer folder as the main window's viewer pane: the pane calls go to the
// embedded CFileViewer, which reports to the main window (next file, font size) by posting.
//
// Threading: the UI thread.
#pragma once

#include "mainwnd/ui/IFileViewerPane.h"

class CAppSettings;
class CFileViewer;
class MLiteDb;
class QObject;

class CFileViewerPane : public IFileViewerPane
{
public:
    CFileViewerPane(QWidget* pParent, CAppSettings* pSettings, MLiteDb* pDb, QObject* pNotify);
    ~CFileViewerPane() override;

    QWidget* Widget() override;
    void Clear(bool bCloseTabs) override;
    void ShowFile(int64_t nFileID, const std::string& sFolder, const std::string& sName, int nLoader,
                  bool bNewTab) override;
    void ShowTextTab(const std::string& sText, const std::string& sTabName, bool bActivate, bool bRedraw) override;
    void CloseTabsFrom(int nIndex) override;
    void SetSearchTerms(const std::vector<std::string>& arrTerms, const CMapStrToInt& mapAlias) override;
    void ClearSearchTerms() override;
    void ResetTermButtons() override;
    void ShowStatusBar(bool bShow, bool bForce) override;
    void ApplyTheme(bool bDark) override;
    void EnableToolbar(bool bBusy) override;
    void SetStatusLabel(const std::string&) override {}
    void StopMedia() override {}
    int CurrentLoader() const override;
    bool ShowsMessage() const override;
    bool IsLoading() const override;
    void ApplySettings() override;
    void ReloadFileTypes() override;

private:
    CFileViewer* m_pViewer; // owned by its parent widget
};
