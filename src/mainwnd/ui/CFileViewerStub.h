// The stand-in viewer pane: the selected file's name, folder and size, and the first 64 KB of a text
// file with the search terms listed above it. The real viewer replaces it through
// IFileViewerPane::SetFactory.
//
// Threading: the UI thread.
#pragma once

#include "mainwnd/ui/IFileViewerPane.h"

#include <QWidget>

class QLabel;
class QPlainTextEdit;

class CFileViewerStub : public QWidget, public IFileViewerPane
{
    Q_OBJECT

public:
    explicit CFileViewerStub(QWidget* pParent = nullptr);

    QWidget* Widget() override { return this; }
    void Clear(bool bCloseTabs) override;
    void ShowFile(int64_t nFileID, const std::string& sFolder, const std::string& sName, int nLoader,
                  bool bNewTab) override;
    void ShowTextTab(const std::string& sText, const std::string& sTabName, bool bActivate, bool bRedraw) override;
    void CloseTabsFrom(int) override {}
    void SetSearchTerms(const std::vector<std::string>& arrTerms, const CMapStrToInt&) override
    {
        m_arrTerms = arrTerms;
    }
    void ClearSearchTerms() override { m_arrTerms.clear(); }
    void ResetTermButtons() override {}
    void ShowStatusBar(bool, bool) override {}
    void ApplyTheme(bool bDark) override;
    void EnableToolbar(bool) override {}
    void SetStatusLabel(const std::string& sText) override;
    void StopMedia() override {}
    int CurrentLoader() const override { return m_nLoader; }
    bool ShowsMessage() const override { return m_bMessage; }

    std::string ShownPath() const { return m_sShown; }

private:
    QLabel* m_pTitle = nullptr;
    QLabel* m_pStatus = nullptr;
    QPlainTextEdit* m_pText = nullptr;
    std::vector<std::string> m_arrTerms;
    std::string m_sShown;
    int m_nLoader = -2;
    bool m_bMessage = false;
};
