// The options dialog's Paths page: the index paths (each Include or Omit) with the mount that holds each and
// whether it is reachable now, and the noise folders. The folder pickers are Qt folder dialogs; the mounts
// come from the mount table. The edits live in a CConfigPathsModel until the dialog saves.
//
// In wizard mode (the first run) the page is the whole dialog: the export files of an earlier installation
// decide the paths, and the noise-folder count and the Explore button are hidden.
//
// Threading: UI thread.
#pragma once

#include "config/CConfigPathsModel.h"
#include "config/CMountTable.h"
#include "config/ui/CConfigPage.h"

#include <cstdint>

class QLabel;
class QTreeWidget;

class CDlgConfigPaths : public CConfigPage
{
    Q_OBJECT
public:
    CDlgConfigPaths(CZubrick2App* pApp, QWidget* pParent);

    bool m_bWizardMode = false;
    CConfigPathsModel& Model() { return m_model; }

    // The commands, as the buttons and the lists' menus run them.
    // nKind: 1 "+ Omit", 2 "+ Include" (the list menu's add includes too).
    void OnAddPath(int nKind);
    void OnSwitchIncludeOmit();
    void OnDeletePath();
    void OnDefaults();
    void OnExplore();
    void OnAddNoiseFolder();
    void OnDeleteNoiseFolder();

    // Inside the options dialog's transaction: both tables. True when either changed.
    bool _SaveData(std::string& sErrors) { return m_model.Save(sErrors); }
    void EnableControls(bool bBusy) override;

protected:
    bool OnInitDialog() override;
    void _LoadData() override;

private:
    void _RefreshLists();
    void _FillPathList(const std::string& sSelect = "");
    void _FillNoiseList(const std::string& sSelect = "");
    void _UpdateSwitchTip();
    std::vector<std::string> SelectedPaths() const;

    CConfigPathsModel m_model;
    CMountTable m_mounts;
    int64_t m_nLastVolumeScanMs = -1;    // steady-clock time of the last mount scan; -1 none yet
    QTreeWidget* m_pPathList = nullptr;  // columns ID, Type, Disk, Path, Action, Available
    QTreeWidget* m_pNoiseList = nullptr; // columns ID, Folder Name
    QLabel* m_pPathCaption = nullptr;
    QLabel* m_pPathCount = nullptr;
    QLabel* m_pNoiseCount = nullptr;
};
