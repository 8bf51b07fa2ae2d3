// The results-list header: the buttons that act on the active list (open its folder in the file
// manager, go to explore, drill down, search within, show a column, sort, show or hide the viewer), and
// room on its left for the list's extension filter. Its buttons post to the main window.
//
// Threading: the UI thread.
#pragma once

#include "kit/CGenericChildDialog.h"

class CAppSettings;
class CListCtrlEx;
class FooButton;
class QHBoxLayout;

class CDlgHeaderList : public CGenericChildDialog
{
    Q_OBJECT

public:
    explicit CDlgHeaderList(QWidget* pParent = nullptr);

    CAppSettings* m_pSettings = nullptr;
    CListCtrlEx* m_pActiveList = nullptr; // the list of the current mode

    FooButton* m_pExplore = nullptr;    // 1341
    FooButton* m_pGoExplore = nullptr;  // 1342
    FooButton* m_pDrillDown = nullptr;  // 1340, toggle
    FooButton* m_pFindwell = nullptr;   // 1180
    FooButton* m_pShow = nullptr;       // 1186
    FooButton* m_pSort = nullptr;       // 1491
    FooButton* m_pFileViewer = nullptr; // 1181, toggle

    // Puts a widget at the left of the header (the extension filter).
    void AddLeft(QWidget* pWidget);
    void ApplyTheme(bool bDark);

protected:
    void BuildMessageMap(MMessageMap& map) override;
    bool OnInitDialog() override;

private:
    void OnExplore();
    void OnGoExplore();
    void OnDrillDown();
    void OnFindwell();
    void OnFileViewer();
    void OnShow();
    void OnSort();

    QHBoxLayout* m_pLayout = nullptr;
    bool m_bDark = true;
};
