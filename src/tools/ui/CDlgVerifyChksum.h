// "Verify Checksum: ": the viewer asks the user for a checksum of the shown file. From the checksum's
// length (its spaces removed) the dialog offers the algorithms whose digests have that length, the usual
// one chosen, and returns the chosen algorithm's id (CFileChecksum::HashId); the caller hashes the file
// (CFileChecksum::HashFile, on a worker) and reports PASS or FAIL. OK is enabled only for a length some
// algorithm gives (and before the first change, when it returns an empty checksum and -1).
//
// For the caller: construct, fill m_sOverview (shown read-only, the file's properties) and m_sHyperWords
// (one word or path a line, made links in the overview), DoModal; on IDOK read m_sChecksum and m_nHashId.
//
// Threading: the UI thread.
#pragma once

#include "kit/MDialog.h"

#include <QColor>

#include <functional>
#include <string>

class QComboBox;
class QLineEdit;
class QPushButton;
class QTextBrowser;

class CDlgVerifyChksum : public MDialog
{
    Q_OBJECT

public:
    enum
    {
        IDC_CHECKSUM_LABEL = 1304,
        IDC_HASH = 1354,
        IDC_OVERVIEW_LABEL = 1359,
        IDC_CHECKSUM = 1116,
        IDC_OVERVIEW = 1117,
    };

    explicit CDlgVerifyChksum(bool bDark, QWidget* pParent = nullptr);
    ~CDlgVerifyChksum() override;

    int m_nHashId = -1;                   // out: the chosen algorithm, -1 when none was chosen
    std::string m_sChecksum;              // out: the checksum entered, every space removed
    std::string m_sOverview;              // in: the text of the Overview box
    std::string m_sHyperWords;            // in: the words (one a line) that the Overview box shows as links
    QColor m_crOverviewBk{248, 253, 255}; // in: the Overview box's background

    // Seam for tests: what a click on a link in the Overview box opens.
    static std::function<void(const std::string& sTarget)> s_fnOpenLink;

    QLineEdit* Checksum() const { return m_pChecksum; }
    QComboBox* Hash() const { return m_pHash; }
    QPushButton* OkButton() const { return m_pOk; }
    QTextBrowser* Overview() const { return m_pOverview; }

protected:
    bool OnInitDialog() override;
    void OnOK() override;
    void OnDestroy() override;

private:
    void OnChecksumChanged();
    void SaveState();

    QLineEdit* m_pChecksum = nullptr;
    QComboBox* m_pHash = nullptr;
    QTextBrowser* m_pOverview = nullptr;
    QPushButton* m_pOk = nullptr;
    QPushButton* m_pCancel = nullptr;
    int m_nLastLength = 0;
    bool m_bSaved = false;
};
