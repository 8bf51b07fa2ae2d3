// The one-line input dialog's checks by mode, and the remembered entry of a use.
#include "config/ui/CConfigSeams.h"
#include "config/ui/CDlgFileType.h"
#include "kit/MMessageBox.h"

#include <gtest/gtest.h>

namespace {

// Drives CDlgFileType without a user: the first test hands entries straight to Accept, the second
// sends them through Run by way of a scripted next input. Both set m_nMode before the entry, since
// the mode decides what is accepted and what is stored, as with "16,384" kept as "16384" for a
// size. The second test carries an entry from one dialog object to another, so its steps depend on
// their order.
TEST(InputDialogTest, EntriesAreCheckedByMode)
{
    struct Case
    {
        int nMode;
        const char* pszEntry;
        bool bOk;
        const char* pszText;              // m_strText after OK
        std::vector<std::string> arrExts; // m_arrExtensions after OK
    };
    const Case arrCases[] = {
        {CDlgFileType::DomainAdd, "  Photos ", true, "Photos", {}},
        {CDlgFileType::DomainAdd, "   ", false, "", {}}, // blanks only count as empty
        {CDlgFileType::FolderAdd, "node_modules", true, "node_modules", {}},
        {CDlgFileType::DomainAddFileTypes, "*.txt; csv  .cpp", true, "*.txt; csv  .cpp", {".txt", ".csv", ".cpp"}},
        {CDlgFileType::DomainAddFileTypes, "*", true, "*", {}}, // a lone star: no extension, but OK
        {CDlgFileType::DefaultMaxSize, "16,384", true, "16384", {}},
        {CDlgFileType::DefaultMaxSize, "12.5", true, "12", {}},
        {CDlgFileType::DefaultMaxSize, "0", false, "", {}},
        {CDlgFileType::DefaultMaxSize, "-5", false, "", {}},
        {CDlgFileType::DefaultMaxSize, "99999999999", false, "", {}}, // no wrap to a small size
        {CDlgFileType::DefaultMaxSize, "lots", false, "", {}},
    };
    for (const Case& c : arrCases) {
        CDlgFileType dlg;
        dlg.m_nMode = c.nMode;
        std::string sMessage;
        EXPECT_EQ(dlg.Accept(c.pszEntry, &sMessage), c.bOk) << c.pszEntry;
        // On a refusal only the message is checked, so the empty text and extensions in those rows
        // say nothing about the fields.
        if (c.bOk) {
            EXPECT_EQ(dlg.m_strText, c.pszText) << c.pszEntry;
            EXPECT_EQ(dlg.m_arrExtensions, c.arrExts) << c.pszEntry;
        } else {
            EXPECT_FALSE(sMessage.empty()) << c.pszEntry;
        }
    }
}

TEST(InputDialogTest, ARememberedEntryIsOfferedAgainAndCancelKeepsTheText)
{
    {
        // This dialog is gone at the end of the block, so the next one can know the entry only
        // from what was stored under the same m_strRegKey.
        CDlgFileType dlg;
        dlg.m_nMode = CDlgFileType::FileNamePattern;
        dlg.m_strRegKey = "DlgToolFileAnalyzer";
        zu::config::SetNextInput("ErrorLog*.txt");
        EXPECT_EQ(dlg.Run(), IDOK);
    }
    CDlgFileType dlg;
    dlg.m_nMode = CDlgFileType::FileNamePattern;
    dlg.m_strRegKey = "DlgToolFileAnalyzer";
    EXPECT_EQ(dlg._LoadLastEditText(), "ErrorLog*.txt");
    dlg.m_strText = "as opened";
    zu::config::SetNextInput(std::nullopt);
    EXPECT_EQ(dlg.Run(), IDCANCEL);
    EXPECT_EQ(dlg.m_strText, "as opened");
    // A refused scripted entry answers Cancel and says why.
    MMessageBox::ClearScript();
    // Queued before Run because the refusal of "0" raises a message box. The script was cleared
    // first so that the one text counted below belongs to this run.
    MMessageBox::SetNextAnswer(1);
    CDlgFileType size;
    size.m_nMode = CDlgFileType::DefaultMaxSize;
    zu::config::SetNextInput("0");
    EXPECT_EQ(size.Run(), IDCANCEL);
    ASSERT_EQ(MMessageBox::ScriptedTexts().size(), 1u);
    MMessageBox::ClearScript();
}

} // namespace
