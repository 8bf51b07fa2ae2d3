// The options dialog's General page: the re-index order, the result-row limit, the typing speed of the
// automatic search, the completion sound and the viewer's options. The dialog's OK checks the row limit
// and then writes the values into the settings object.
//
// Threading: UI thread.
#pragma once

#include "config/ui/CConfigPage.h"

#include <string>

class QCheckBox;
class QComboBox;
class QLineEdit;

class CDlgConfigOptions : public CConfigPage
{
    Q_OBJECT
public:
    CDlgConfigOptions(CZubrick2App* pApp, QWidget* pParent);

    // The row limit as typed: false with the message for the user when it is no whole number; a number out
    // of 100..200000 is brought into that range.
    bool CheckEntries(int& nMaxRows, std::string& sMessage) const;
    // Writes the page's values into the settings object (after the dialog's commit); nMaxRows from
    // CheckEntries.
    void ApplyToSettings(int nMaxRows);
    void EnableControls(bool bBusy) override;

    // The viewer's first-load limit for a combo selection, and the selection for a limit.
    static int InitMaxFileSizeFor(int nSel);
    static int SelectionForInitMaxFileSize(int nBytes);

protected:
    bool OnInitDialog() override;
    void _LoadData() override;

private:
    QComboBox* m_pOrder = nullptr;     // 1327
    QLineEdit* m_pMaxRows = nullptr;   // 1081
    QComboBox* m_pSpeed = nullptr;     // 1326
    QComboBox* m_pMaxSize = nullptr;   // 1328
    QCheckBox* m_pSound = nullptr;     // 1115
    QCheckBox* m_pViewerSel = nullptr; // 1227
    QCheckBox* m_pExif = nullptr;      // 1022
};
