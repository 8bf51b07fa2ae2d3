// The one-line input dialog.
#include "config/ui/CDlgFileType.h"

#include "app/CReg.h"
#include "base/util/ZuStrings.h"
#include "config/ZuConfigParse.h"
#include "config/ZuConfigText.h"
#include "config/ui/CConfigSeams.h"
#include "kit/MMessageBox.h"

#include <QDialogButtonBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>
#include <algorithm>

namespace {

// Asks the user for one line of text, with the wording and the checks chosen by m_nMode. Run takes
// a queued entry if there is one and otherwise shows the dialog; both routes go through Accept,
// which alone decides whether an entry is good. The out members change only after the checks have
// passed. Captions and messages come from one table, and the last accepted entry is kept under a
// registry key that m_strRegKey completes, so the caller sets m_nMode and m_strRegKey before Run.
constexpr const char* kRegBase = "Software\\VelbroSoft\\Zu-Finder\\DlgFileType\\";

// The fixed wording of one mode. The fields point at string literals, so nothing here is owned or
// freed.
struct ModeText
{
    int nMode;
    const char* pszCaption;
    const char* pszHeader;
    const char* pszLabel;
    const char* pszHint;
    const char* pszEmpty;
};

// Searches the table for nMode. The result points into a static array and stays valid; it is
// nullptr for a mode without a row, such as the initial m_nMode of 0, so every caller needs
// fallback text.
const ModeText* FindMode(int nMode)
{
    static const ModeText s_arr[] = {
        {CDlgFileType::DomainAdd, "Domain - add", "Add domain", "Enter domain", "",
         "No Domain name was entered.  Enter a Domain name.\t\t"},
        {CDlgFileType::FolderAdd, "Folder - add", "Add folder", "Enter folder", "",
         "No Folder name was entered.  Enter a Folder name.\t\t"},
        {CDlgFileType::DomainAddFileTypes, "Edit domain - add file type", "Add file types(s) To domain",
         "Enter &extension(s)", "(For example: [.txt .csv .cpp])",
         "No Extension was entered.  Enter one or more file extensions.\t\t"},
        {CDlgFileType::DefaultMaxSize, "Edit default", "Maximum filesize to text index", "Enter size (in KB)", "",
         "No Size was entered.  Please enter a size.\t\t"},
        {CDlgFileType::FileNamePattern, "Specify FileName text", "Filename pattern", "Enter pattern",
         "(For example: ErrorLog*.txt)", "No FileName text was entered.  Enter a FileName text.\t\t"},
    };
    for (const ModeText& m : s_arr) {
        if (m.nMode == nMode) {
            return &m;
        }
    }
    return nullptr;
}

} // namespace

CDlgFileType::CDlgFileType(QWidget* pParent) : MDialog(pParent)
{
    setObjectName("DlgFileType");
}

std::string CDlgFileType::_LoadLastEditText() const
{
    // Without a key name the path would be kRegBase itself, which belongs to no single use.
    if (m_strRegKey.empty()) {
        return "";
    }
    CReg reg;
    std::string s;
    if (reg.OpenExisting(kRegBase + m_strRegKey)) {
        reg.ReadString("LastEditText", s);
        reg.Close();
    }
    return s;
}

// Builds the widgets only when the dialog is shown. Accept therefore must not touch them, since
// Run can call it while the widget pointers are still null.
bool CDlgFileType::OnInitDialog()
{
    const ModeText* pMode = FindMode(m_nMode);
    setWindowTitle(pMode ? pMode->pszCaption : "Zu-Finder");
    auto* pLayout = new QVBoxLayout(this);
    m_pHeader = new QLabel(pMode ? pMode->pszHeader : "", this);
    QFont font = m_pHeader->font();
    font.setBold(true);
    font.setPointSizeF(font.pointSizeF() * 1.2);
    m_pHeader->setFont(font);
    SetCtrlId(m_pHeader, 1490);
    m_pLabel = new QLabel(pMode ? pMode->pszLabel : "", this);
    SetCtrlId(m_pLabel, 1083);
    m_pEdit = new QLineEdit(this);
    SetCtrlId(m_pEdit, 1124, "Entry");
    // The buddy makes the ampersand in a label work as a shortcut: in "Enter &extension(s)" Alt+E
    // moves the focus to the edit field.
    m_pLabel->setBuddy(m_pEdit);
    m_pHint = new QLabel(pMode ? pMode->pszHint : "", this);
    SetCtrlId(m_pHint, 1143);
    auto* pButtons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    SetCtrlId(pButtons->button(QDialogButtonBox::Ok), IDOK, "OK");
    SetCtrlId(pButtons->button(QDialogButtonBox::Cancel), IDCANCEL, "Cancel");
    pButtons->button(QDialogButtonBox::Ok)->setDefault(true);
    pLayout->addWidget(m_pHeader);
    pLayout->addWidget(m_pLabel);
    pLayout->addWidget(m_pEdit);
    pLayout->addWidget(m_pHint);
    pLayout->addWidget(pButtons);
    // With a key set, the remembered entry replaces m_strText, so text preset by the caller is
    // shown only when m_strRegKey is empty.
    if (!m_strRegKey.empty()) {
        m_strText = _LoadLastEditText();
    }
    m_pEdit->setText(QString::fromStdString(m_strText));
    m_pEdit->selectAll();
    SetDarkMode(m_bDark);
    resize(420, sizeHint().height());
    return true;
}

// Works on local copies and assigns the members at the end, so a refused entry leaves m_strText,
// m_arrExtensions and the registry as they were. psMessage may be null when the caller needs no
// text.
bool CDlgFileType::Accept(const std::string& sEntry, std::string* psMessage)
{
    const std::string sTyped = zu::Trim(sEntry);
    std::string sText = sTyped;
    // Grouping commas are allowed in a size: "8,192" becomes "8192". An entry of commas alone
    // becomes empty and gets the mode's empty message below.
    if (m_nMode == DefaultMaxSize) {
        sText.erase(std::remove(sText.begin(), sText.end(), ','), sText.end());
    }
    const ModeText* pMode = FindMode(m_nMode);
    if (sText.empty()) {
        if (psMessage) {
            *psMessage = pMode ? pMode->pszEmpty : "Nothing was entered.";
        }
        return false;
    }
    std::vector<std::string> arrExts;
    if (m_nMode == DomainAddFileTypes) {
        for (std::string sToken : zu::config::SplitExtensionList(sText)) {
            // Brings each token to the form ".ext": "*.txt" becomes ".txt", "cpp" becomes ".cpp",
            // and a bare "*" becomes empty and is skipped.
            if (sToken[0] == '*') {
                sToken.erase(0, 1);
            }
            if (!sToken.empty()) {
                arrExts.push_back(sToken[0] == '.' ? sToken : "." + sToken);
            }
        }
    }
    if (m_nMode == DefaultMaxSize) {
        int64_t n = 0;
        const zu::config::NumberStatus st = zu::config::ParseIntInRange(sText, 1, 2097151, "Size (KB)", n);
        if (!st.Ok()) {
            if (psMessage) {
                *psMessage = st.sMessage;
            }
            return false;
        }
        // Writing the parsed number back gives the caller plain digits, whatever form was typed.
        sText = std::to_string(n);
    }
    m_strText = sText;
    m_arrExtensions = arrExts;
    // Remembers sTyped and not the normalised text, so "8,192" is offered again as it was typed. A
    // key that cannot be opened does not turn the entry down.
    if (!m_strRegKey.empty()) {
        CReg reg;
        if (reg.Open(kRegBase + m_strRegKey)) {
            reg.WriteString("LastEditText", sTyped);
            reg.Close();
        }
    }
    return true;
}

void CDlgFileType::OnOK()
{
    std::string sMessage;
    // A refused entry returns before EndDialog, so the dialog stays open with the text still there
    // to correct.
    if (!Accept(m_pEdit->text().toStdString(), &sMessage)) {
        MMessageBox box(sMessage, m_bDark, MB_OK, this);
        box.DoSmall();
        m_pEdit->setFocus();
        return;
    }
    EndDialog(IDOK);
}

int CDlgFileType::Run()
{
    std::optional<std::string> sEntry;
    if (zu::config::TakeNextInput(sEntry)) {
        // A queued item without a value stands for the user pressing Cancel.
        if (!sEntry) {
            return IDCANCEL;
        }
        std::string sMessage;
        if (!Accept(*sEntry, &sMessage)) {
            MMessageBox box(sMessage, m_bDark, MB_OK, this);
            box.DoSmall();
            return IDCANCEL;
        }
        return IDOK;
    }
    return DoModal();
}
