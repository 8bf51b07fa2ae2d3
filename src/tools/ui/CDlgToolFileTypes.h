// "File Types": walks a folder tree and lists, per file extension, how many files it holds and how much
// space they take, with the extension's type description, and the totals of the folder. From a listed
// extension the user searches the web for it, or starts the program's own search for files with that
// extension under the folder.
//
// The whole process of run mode 10 ("/FindTypes[:<folder>]"): with a folder the walk starts at the first
// paint; a lone '"' opens the folder picker instead.
//
// Threading: the UI thread; the walk runs on the dialog's worker, its progress and result come back posted.
#pragma once

#include "kit/MDialog.h"
#include "tools/CFileTypesScan.h"
#include "tools/CToolJobThread.h"

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

class CZubrick2App;
class MRegComboStack;
class QLabel;
class QPushButton;
class QTreeWidget;

class CDlgToolFileTypes : public MDialog
{
    Q_OBJECT

public:
    enum
    {
        IDC_WEB = 12,
        IDC_SEARCH = 15,
        IDC_FOLDER = 1024,
        IDC_BROWSE = 1148,
        IDC_FIND = 1151,
        IDC_TOTAL_SIZE = 1133,
        IDC_TOTAL_FILES = 1134,
        IDC_TOTAL_TYPES = 1167,
        IDC_LIST = 1247,
        IDC_STATUS = 1029,
        IDC_TITLE = 1463,
    };
    enum
    {
        kColExt,
        kColType,
        kColCount,
        kColSize
    };

    CDlgToolFileTypes(bool bDark, const std::string& sStartFolder, QWidget* pParent = nullptr);
    ~CDlgToolFileTypes() override;

    // Seams for tests: the folder picker over the folder field's history, newest first ("" cancelled), the start of
    // another program or process (the program, "zu-finder" for this one, and its arguments), and the message box.
    static std::function<std::string(QWidget* pParent, const std::vector<std::string>& arrHistory)> s_fnPickFolder;
    static std::function<void(const std::string& sProgram, const std::vector<std::string>& arrArgs)> s_fnLaunch;

    void SetFolderText(const std::string& sFolder);
    // Find Types Now; Cancel while the walk runs.
    void OnFindTypes();
    void OnWebSearch();
    void OnSearchExtension();

    bool IsScanning() const { return m_bScanning; }
    int ScanCount() const { return m_nScans; }
    QTreeWidget* List() const { return m_pList; }
    std::string TotalFiles() const;
    std::string TotalTypes() const;
    std::string TotalSize() const;
    std::string StatusText() const;

protected:
    void BuildMessageMap(MMessageMap& map) override;
    bool OnInitDialog() override;
    void OnFirstPaint() override;
    void OnDestroy() override;

private:
    LRESULT OnExitNow(WPARAM, LPARAM);
    void OnSelectFolder();
    void OnScanDone(const std::shared_ptr<CFileTypesScan::Result>& pResult);
    void EnableControls(bool bEnable);
    std::string Description(const std::string& sExt);
    std::string SelectedExt() const;
    void ShowRowMenu(const QPoint& pt);
    void SaveState();

    std::string m_sStartFolder;
    bool m_bAskFolder = false;
    bool m_bSortedOnce = false;
    bool m_bHasRows = false;
    bool m_bScanning = false;
    bool m_bSaved = false;
    int m_nScans = 0;
    std::shared_ptr<std::stop_source> m_pStop;
    std::map<std::string, std::string> m_mapDesc; // extension -> description, for the dialog's life

    MRegComboStack* m_pFolder = nullptr;
    QPushButton* m_pBrowse = nullptr;
    QPushButton* m_pFind = nullptr;
    QPushButton* m_pWeb = nullptr;
    QPushButton* m_pSearch = nullptr;
    QPushButton* m_pClose = nullptr;
    QTreeWidget* m_pList = nullptr;
    QLabel* m_pStatus = nullptr;
    QLabel* m_pTotalFiles = nullptr;
    QLabel* m_pTotalTypes = nullptr;
    QLabel* m_pTotalSize = nullptr;
    std::unique_ptr<CToolJobThread> m_pWorker; // last: joined before the widgets go
};

// Run mode 10: the dialog on the command line's folder.
int RunFileTypesRole(CZubrick2App& app);
