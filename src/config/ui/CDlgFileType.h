// The small modal dialog that asks for one line of text: a domain name, a noise-folder name, file
// extensions, a size in KB or a file-name pattern. The mode sets the captions, how the entry is checked
// and how it comes back. With m_strRegKey set, the last entry of that use is remembered in the registry
// store and offered again.
//
// Tests answer it through zu::config::SetNextInput: a queued entry is checked exactly as a typed one.
//
// Threading: UI thread.
#pragma once

#include "kit/MDialog.h"

#include <string>
#include <vector>

class QLabel;
class QLineEdit;

class CDlgFileType : public MDialog
{
    Q_OBJECT
public:
    enum Mode
    {
        DomainAdd = 2,
        FolderAdd = 3,
        DomainAddFileTypes = 4,
        DefaultMaxSize = 5,
        FileNamePattern = 6,
    };

    explicit CDlgFileType(QWidget* pParent = nullptr);

    int m_nMode = 0;
    bool m_bDark = true;
    std::string m_strText;                    // in: the entry shown; out after OK: the entry, trimmed
    std::vector<std::string> m_arrExtensions; // out after OK in DomainAddFileTypes
    std::string m_strRegKey;                  // "" remembers nothing

    // The remembered entry of m_strRegKey ("" for none).
    std::string _LoadLastEditText() const;
    // Checks sEntry as OK does; false with the message for the user. On success the out members are set
    // (and the entry remembered).
    bool Accept(const std::string& sEntry, std::string* psMessage);
    // DoModal, unless a scripted entry is queued: then that entry is checked (a refused one answers
    // IDCANCEL, its message going to the kit's message box) without showing the dialog.
    int Run();

protected:
    bool OnInitDialog() override;
    void OnOK() override;

private:
    QLabel* m_pHeader = nullptr;
    QLabel* m_pLabel = nullptr;
    QLabel* m_pHint = nullptr;
    QLineEdit* m_pEdit = nullptr;
};
