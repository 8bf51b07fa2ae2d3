// The file viewer as the main window's viewer pane.
#include "mainwnd/ui/viewer/CFileViewerPane.h"

#include "app/CAppSettings.h"
#include "mainwnd/ui/CDlgFileProperties.h"
#include "viewer/ui/CFileViewer.h"
#include "viewer/ui/CViewerActions.h"

// Embeds a file viewer in the main window and passes the pane's calls on to it. The constructor
// creates the viewer under the parent, hands it the settings, the database and the object to
// notify, and only then binds and shows it. Later calls mostly go straight through; a few drop an
// argument or turn the viewer's state into a yes or no. The viewer belongs to its Qt parent, so
// the pane must not be used once that parent is gone.
CFileViewerPane::CFileViewerPane(QWidget* pParent, CAppSettings* pSettings, MLiteDb* pDb, QObject* pNotify)
    : m_pViewer(new CFileViewer(pParent))
{
    // Qt::Widget keeps the viewer inside its parent instead of making it a window of its own.
    m_pViewer->setWindowFlags(Qt::Widget);
    m_pViewer->setObjectName("FileViewer");
    m_pViewer->m_pSettings = pSettings;
    m_pViewer->m_pDb = pDb;
    m_pViewer->m_pNotify = pNotify;
    // The viewer's Properties button opens the same dialog as the lists' rows.
    m_pViewer->Actions().m_fnProperties = [pViewer = m_pViewer, pSettings](const std::string& sPath) {
        // The theme is read when the dialog opens, so a change made since construction counts;
        // null settings give the light theme.
        CDlgFileProperties dlg(sPath, pSettings != nullptr && pSettings->m_bDarkTheme, pViewer);
        dlg.exec();
    };
    m_pViewer->Bind();
    m_pViewer->show();
}

CFileViewerPane::~CFileViewerPane() = default;

QWidget* CFileViewerPane::Widget()
{
    return m_pViewer;
}

void CFileViewerPane::Clear(bool bCloseTabs)
{
    m_pViewer->Clear(bCloseTabs);
}

void CFileViewerPane::ShowFile(int64_t nFileID, const std::string& sFolder, const std::string& sName, int nLoader,
                               bool bNewTab)
{
    (void)nLoader;
    // nLoader does not reach the viewer; CurrentLoader() reports the viewer's own.
    m_pViewer->ShowFile(static_cast<int>(nFileID), sFolder, sName, 0, -1, bNewTab);
}

void CFileViewerPane::ShowTextTab(const std::string& sText, const std::string& sTabName, bool bActivate, bool bRedraw)
{
    m_pViewer->ShowTextTab(sText, sTabName, bActivate, bRedraw);
}

void CFileViewerPane::CloseTabsFrom(int nIndex)
{
    m_pViewer->CloseTabsFrom(nIndex);
}

void CFileViewerPane::SetSearchTerms(const std::vector<std::string>& arrTerms, const CMapStrToInt& mapAlias)
{
    m_pViewer->SetSearchTerms(arrTerms, mapAlias);
}

void CFileViewerPane::ClearSearchTerms()
{
    m_pViewer->ClearSearchTerms();
}

void CFileViewerPane::ResetTermButtons()
{
    m_pViewer->ResetTermButtons();
}

void CFileViewerPane::ShowStatusBar(bool bShow, bool bForce)
{
    m_pViewer->ShowStatusBar(bShow, bForce);
}

void CFileViewerPane::ApplyTheme(bool)
{
    m_pViewer->ApplyTheme();
}

void CFileViewerPane::EnableToolbar(bool bBusy)
{
    m_pViewer->EnableToolbar(bBusy);
}

int CFileViewerPane::CurrentLoader() const
{
    return m_pViewer->Loader();
}

bool CFileViewerPane::ShowsMessage() const
{
    // A message counts as shown while its text is not empty.
    return !m_pViewer->MessageText().empty();
}

bool CFileViewerPane::IsLoading() const
{
    return m_pViewer->Loading();
}

void CFileViewerPane::ReloadFileTypes()
{
    m_pViewer->ReloadFileTypes();
}

void CFileViewerPane::ApplySettings()
{
    m_pViewer->ApplyLoadLimits();
    m_pViewer->ApplyViewOptions();
}
