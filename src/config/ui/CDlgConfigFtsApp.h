// "Add File Extension" / "Edit File Extension": the extension text, the indexer (from table FtsApp, with
// its overview and a warning for indexers that do not work with the AutoIndexer) and the size limit, the
// default or a custom size in KB.
//
// Threading: UI thread.
#pragma once

#include "kit/MDialog.h"

#include <map>
#include <string>

class QComboBox;
class QLabel;
class QLineEdit;
class QRadioButton;

class CDlgConfigFtsApp : public MDialog
{
    Q_OBJECT
public:
    explicit CDlgConfigFtsApp(QWidget* pParent);

    std::map<int, std::string> m_mapIndexers;  // FtsAppID -> description, the choices
    std::map<int, std::string> m_mapOverviews; // FtsAppID -> FtsAppOverview, shown for the chosen indexer
    std::string m_strExtension;                // in (edit mode)
    std::string m_strFileType;                 // in (edit mode): the desktop's description of the type
    int m_nIndexer = 100;                      // in: preselected
    int m_nMaxSizeKb = 0;                      // in/out: 0 default, -1 not applicable, else KB
    std::string m_strDefaultSize;              // the default size as text
    bool m_bEditMode = false;
    bool m_bMultiple = false;
    bool m_bDark = true;
    int m_nIndexerOut = 0;
    std::string m_strExtensionOut;

    // Checks and takes the entries as OK does: false with the message for the user.
    bool Accept(std::string& sMessage);

protected:
    bool OnInitDialog() override;
    void OnOK() override;

private:
    void OnIndexerChange();
    QLineEdit* m_pExt = nullptr;
    QComboBox* m_pIndexer = nullptr;
    QLabel* m_pOverview = nullptr;
    QLabel* m_pTip = nullptr;
    QRadioButton* m_pDefault = nullptr;
    QRadioButton* m_pCustom = nullptr;
    QLineEdit* m_pCustomSize = nullptr;
    QWidget* m_pSizeBox = nullptr;
};
