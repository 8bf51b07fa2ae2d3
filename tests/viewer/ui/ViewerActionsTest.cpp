// The viewer's file actions offscreen, each through its seams: the argument vector a button starts (no
// real process), the file manager's call and its fallback, the send menus' texts on the clipboard and in
// the export file, printing into a PDF, and the properties (the owner's dialog, else a text tab).
#include "viewer/ui/CFileViewer.h"

#include "app/CAppSettings.h"
#include "kit/CTitleMenu.h"
#include "kit/MMessageBox.h"
#include "support/EventLoopWait.h"
#include "viewer/ui/CMarkupEdit.h"
#include "viewer/ui/CViewerActions.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QElapsedTimer>
#include <QPrinter>
#include <QToolButton>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>

namespace {

using zu::test::WaitFor;

// Clicks the buttons of a real CFileViewer by control id and checks what reaches the seams of
// CViewerActions, so that no process starts and no menu blocks. SetUp replaces the launcher, the
// program probe and the menu tracker with lambdas that record into the fixture's fields or answer
// from them, then loads notes.txt. A test sets nChoice, bLaunchOk or bHasXdgEmail first, clicks,
// and then reads arrLaunched, arrMenuRows, the clipboard or the message box script. ZUFINDER_HOME
// must be set, because the paths used are built from it.
std::string Home()
{
    return std::string(std::getenv("ZUFINDER_HOME")) + "/";
}

// The stream is a temporary, so the file is flushed and closed when the statement ends and a
// viewer can read it at once. An existing file is replaced.
void WriteBytes(const std::string& sPath, const std::string& sBytes)
{
    std::ofstream(sPath, std::ios::binary) << sBytes;
}

// A file that cannot be opened gives an empty string, so a missing export shows up as a failed
// comparison.
std::string ReadBytes(const std::string& sPath)
{
    std::ifstream in(sPath, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

// One recorded start. Program and arguments stay apart as the launcher got them, so a test
// compares whole arguments and no shell quoting comes into it.
struct CLaunch
{
    std::string sProgram;
    std::vector<std::string> arrArgs;
};

class ViewerActionsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The export test expects its file below this folder. The last argument, 1, overwrites a
        // value inherited from the environment.
        setenv("TMPDIR", (Home() + "tmp").c_str(), 1);
        settings.m_bDarkTheme = false;
        viewer.m_pSettings = &settings;
        viewer.resize(900, 600);
        viewer.Bind();
        viewer.show();
        CViewerActions& act = viewer.Actions();
        // Each start is recorded before its outcome is decided, so a start that is told to fail
        // still counts in arrLaunched.
        act.m_fnLaunch = [this](const std::string& sProgram, const std::vector<std::string>& arrArgs,
                                std::string* psError) {
            arrLaunched.push_back({sProgram, arrArgs});
            // The error text is optional for the caller. When it is taken, it reappears at the end
            // of the status line.
            if (!bLaunchOk && psError != nullptr) {
                *psError = "No such file or directory";
            }
            return bLaunchOk;
        };
        // The program name is ignored: bHasXdgEmail answers every probe.
        act.m_fnHasProgram = [this](const std::string&) { return bHasXdgEmail; };
        // Stands in for popping up the menu: it notes the rows and returns at once. Separators and
        // rows without data, which cannot be chosen, are left out.
        act.m_fnTrack = [this](CTitleMenu& menu, QWidget*) {
            // Only the rows of the last menu are kept.
            arrMenuRows.clear();
            for (QAction* a : menu.actions()) {
                if (!a->isSeparator() && a->data().isValid()) {
                    arrMenuRows.push_back(a->text().toStdString() + (a->isEnabled() ? "" : " (grayed)"));
                }
            }
            // The choice is not checked against the rows, so a test must itself pick one that is
            // enabled. 0 means the menu was dismissed.
            return nChoice;
        };
        // The tests select by character offsets in this text: "alpha" is 0 to 5 and "beta" is 6 to
        // 10.
        WriteBytes(Home() + "notes.txt", "alpha beta\ngamma\n");
        Show("notes.txt");
    }
    // Removes the variable for the next test too, including the unusable folder that the failed
    // export test sets.
    void TearDown() override { unsetenv("TMPDIR"); }

    void Show(const std::string& sName)
    {
        viewer.ShowFile(1, Home(), sName, 0, -1, false);
        // Loading ends in the event loop, so the text and the buttons are checked only after it. A
        // failed ASSERT here leaves only this helper, not the calling test.
        ASSERT_TRUE(WaitFor([&] { return !viewer.Loading(); })) << sName;
    }
    void Click(int nId)
    {
        auto* b = viewer.GetDlgItemAs<QToolButton>(nId);
        ASSERT_NE(b, nullptr) << nId;
        // click() on a disabled button does nothing, so without this check a grayed button would
        // look like an action that started nothing.
        ASSERT_TRUE(b->isEnabled()) << nId;
        b->click();
    }

    // Declared before the viewer, which holds a pointer to it, and therefore destroyed after it.
    CAppSettings settings;
    CFileViewer viewer;
    std::vector<CLaunch> arrLaunched;
    std::vector<std::string> arrMenuRows;
    bool bLaunchOk = true;
    bool bHasXdgEmail = true;
    int nChoice = 0;
};

} // namespace

TEST_F(ViewerActionsTest, EachButtonStartsItsArgumentVector)
{
    const std::string sPath = Home() + "notes.txt";
    const struct
    {
        int nButton;
        std::string sProgram;
        std::vector<std::string> arrArgs;
    } arrCases[] = {
        {1178, "xdg-open", {sPath}},
        {1180, "xdg-email", {"--utf8", "--subject", "See Attached:  notes.txt", "--attach", sPath}},
        {CFileViewer::IDC_EXAMINE, "", {}}, // no index open: nothing starts
    };
    for (const auto& c : arrCases) {
        // Cleared for each row, so the size of 1 below counts this button's start alone.
        arrLaunched.clear();
        viewer.GetDlgItem(c.nButton)->setVisible(true);
        Click(c.nButton);
        // An empty program marks a button that must start nothing. The checks on element 0 would
        // have nothing to read.
        if (c.sProgram.empty()) {
            EXPECT_TRUE(arrLaunched.empty()) << c.nButton;
            continue;
        }
        ASSERT_EQ(arrLaunched.size(), 1u) << c.nButton;
        EXPECT_EQ(arrLaunched[0].sProgram, c.sProgram) << c.nButton;
        EXPECT_EQ(arrLaunched[0].arrArgs, c.arrArgs) << c.nButton;
    }
    // A program that does not start says so on the status line.
    bLaunchOk = false;
    Click(1178);
    EXPECT_EQ(viewer.StatusText(), "Request for open on " + sPath + " generated error: No such file or directory");
}

TEST_F(ViewerActionsTest, MailWithoutXdgEmailUsesAMailtoAddressOrSaysSo)
{
    bHasXdgEmail = false;
    nChoice = 2; // "Selected Text"
    // Selects "alpha", which is the text expected at the end of the mail body.
    viewer.Edit()->ScrollTo_SetPos(0, 5);
    Click(1006);
    ASSERT_EQ(arrLaunched.size(), 1u);
    EXPECT_EQ(arrLaunched[0].sProgram, "xdg-open");
    // Each %0D%0A is a percent-encoded "\r\n", so the body is three line breaks and then the
    // selection.
    EXPECT_EQ(arrLaunched[0].arrArgs,
              std::vector<std::string>{"mailto:?subject=notes.txt&body=%0D%0A%0D%0A%0D%0Aalpha"});
    // An attachment cannot go by mailto: the box says that no mail program takes attachments.
    MMessageBox::SetNextAnswer(IDOK);
    Click(1180);
    // The one start is still the mailto from before, as the list was not cleared: the refused
    // attachment added none.
    EXPECT_EQ(arrLaunched.size(), 1u);
    ASSERT_FALSE(MMessageBox::ScriptedTexts().empty());
    // rfind(text, 0) yields 0 only when the string starts with the text, so the rest of the
    // message is left open.
    EXPECT_EQ(
        MMessageBox::ScriptedTexts().back().rfind("No desktop email app is configured to send file attachments.", 0),
        0u);
    // The script is reached through static calls and does not belong to the fixture, so it is
    // emptied here for the tests that follow.
    MMessageBox::ClearScript();
}

TEST_F(ViewerActionsTest, SendMenusComposeForTheClipboardTheMailAndTheExport)
{
    // Advanced Copy: all text with the path, "\r\n" line ends.
    nChoice = 6;
    // The returned number is not a row position: 6 stands for the second of the seven rows, "All
    // Text + Path\Filename".
    Click(1186);
    EXPECT_EQ(arrMenuRows, (std::vector<std::string>{"All Text", "All Text + Path\\Filename", "Selected Text (grayed)",
                                                     "Selected Text + Path\\Filename (grayed)", "Filename",
                                                     "Path\\Filename", "Path"}));
    // The file's last line end is dropped, and the one between the lines comes out as "\r\n".
    EXPECT_EQ(QApplication::clipboard()->text().toStdString(),
              Home() + "notes.txt\r\n+++++++++++++++++++++++++++\r\n\r\nalpha beta\r\ngamma");
    // Copy with nothing selected leaves the clipboard as it was; with a selection it takes it.
    Click(1450);
    // The leading slash is that of the path copied before.
    EXPECT_EQ(QApplication::clipboard()->text().toStdString().substr(0, 1), "/");
    viewer.Edit()->ScrollTo_SetPos(6, 10);
    Click(1450);
    EXPECT_EQ(QApplication::clipboard()->text().toStdString(), "beta");

    // Advanced Email of the selection: the name alone as subject, three line breaks before the body.
    nChoice = 2;
    Click(1006);
    EXPECT_EQ(arrMenuRows.front(), "File As Attachment");
    // The first start of this test: the copies above launched nothing.
    ASSERT_EQ(arrLaunched.size(), 1u);
    // Unlike in a mailto address, the line breaks go unencoded, because the body is an argument of
    // its own.
    EXPECT_EQ(arrLaunched[0].arrArgs,
              (std::vector<std::string>{"--utf8", "--subject", "notes.txt", "--body", "\r\n\r\n\r\nbeta"}));

    // Export of the file name: a new file in the temporary folder, opened in the text editor.
    arrLaunched.clear();
    nChoice = 3;
    Click(1011);
    ASSERT_EQ(arrLaunched.size(), 1u);
    EXPECT_EQ(arrLaunched[0].sProgram, "xdg-open");
    const std::string sExport = arrLaunched[0].arrArgs.at(0);
    EXPECT_EQ(sExport.rfind(Home() + "tmp/Exported_", 0), 0u) << sExport;
    const std::string sContent = ReadBytes(sExport);
    EXPECT_EQ(sContent.rfind("Export By:     Zu-Finder 26.0.0\nExport On:     ", 0), 0u);
    // The time after "Export On:" varies, so only the head and the tail are compared. "Export
    // Source: " has 15 characters and "notes.txt" has 9, which makes 24.
    EXPECT_EQ(sContent.substr(sContent.size() - 24), "Export Source: notes.txt");

    // Dismissed: nothing happens.
    arrLaunched.clear();
    nChoice = 0;
    Click(1011);
    EXPECT_TRUE(arrLaunched.empty());
}

TEST_F(ViewerActionsTest, ATextTabOpensAsAnExportAndAFailedExportLeavesItsMessage)
{
    viewer.ShowTextTab("Plan=PathDriven\r\n", "Query Diagnostics", true, true);
    ASSERT_TRUE(WaitFor([&] { return !viewer.Loading(); }));
    // A text tab has no file to open, so the button writes the text to an export and opens that.
    Click(1178);
    ASSERT_EQ(arrLaunched.size(), 1u);
    // Only the part from "Export Source: " on is compared. The tab's "\r\n" arrives in the file as
    // "\n".
    EXPECT_EQ(
        ReadBytes(arrLaunched[0].arrArgs.at(0)).substr(ReadBytes(arrLaunched[0].arrArgs.at(0)).find("Export Source: ")),
        "Export Source: Plan=PathDriven\n");

    // A temporary folder that is a file: the export says it could not make the file, and the send menu
    // then offers that message.
    WriteBytes(Home() + "notadir", "x");
    // Nothing can be created below a regular file, whatever rights the test runs with, so the
    // export is sure to fail.
    setenv("TMPDIR", (Home() + "notadir").c_str(), 1);
    arrLaunched.clear();
    MMessageBox::SetNextAnswer(IDOK);
    std::string sPath;
    EXPECT_FALSE(viewer.Actions().ExportToNotepad("text", &sPath));
    EXPECT_TRUE(arrLaunched.empty());
    ASSERT_FALSE(MMessageBox::ScriptedTexts().empty());
    // A copy, because the script is cleared before the text is compared with the clipboard.
    const std::string sBox = MMessageBox::ScriptedTexts().back();
    EXPECT_EQ(sBox.rfind("Error during Export to Text attempt.  File not created: " + Home() + "notadir/Exported_", 0),
              0u)
        << sBox;
    MMessageBox::ClearScript();
    nChoice = 8;
    Click(1186);
    // The row appears only after a failure: the seven rows of the send menu test end in "Path".
    EXPECT_EQ(arrMenuRows.back(), "Error Message");
    EXPECT_EQ(QApplication::clipboard()->text().toStdString(), sBox);
}

TEST_F(ViewerActionsTest, ExploreAsksTheFileManagerAndFallsBackToTheFolder)
{
    std::vector<std::string> arrShown;
    bool bManager = true;
    viewer.Actions().m_fnShowItems = [&](const std::string& sPath, std::function<void(bool)> fnDone) {
        arrShown.push_back(sPath);
        // The answer comes back inside the call, so the fallback has run by the time Click returns
        // and no wait is needed.
        fnDone(bManager);
    };
    Click(1182);
    EXPECT_EQ(arrShown, std::vector<std::string>{Home() + "notes.txt"});
    EXPECT_TRUE(arrLaunched.empty());
    // No file manager answers: the folder opens.
    bManager = false;
    Click(1182);
    ASSERT_EQ(arrLaunched.size(), 1u);
    EXPECT_EQ(arrLaunched[0].sProgram, "xdg-open");
    EXPECT_EQ(arrLaunched[0].arrArgs, std::vector<std::string>{Home()});
}

TEST_F(ViewerActionsTest, PropertiesGoToTheOwnersDialogElseToATextTab)
{
    // The fixture leaves m_fnProperties unset, which is the case that leads to a text tab.
    Click(1524);
    ASSERT_TRUE(WaitFor([&] { return !viewer.Loading(); }));
    ASSERT_NE(viewer.CurrentTab(), nullptr);
    EXPECT_EQ(viewer.CurrentTab()->name, "notes.txt->File Properties");
    EXPECT_NE(viewer.Edit()->DisplayTextUtf8().find(" Filename:  notes.txt"), std::string::npos);

    std::vector<std::string> arrAsked;
    viewer.Actions().m_fnProperties = [&](const std::string& sPath) { arrAsked.push_back(sPath); };
    Click(1524); // on the properties tab: its file's
    // The owner gets the path of the file behind the tab, not the tab's own name.
    EXPECT_EQ(arrAsked, std::vector<std::string>{Home() + "notes.txt"});
}

TEST_F(ViewerActionsTest, PrintWritesTheShownTextThroughThePrintDialog)
{
    const std::string sPdf = Home() + "out.pdf";
    bool bAccept = false;
    // A PDF file as output needs no printer. The output is set even when the answer is no, so a
    // missing file proves that the cancelled click printed nothing.
    viewer.Actions().m_fnPrintSetup = [&](QPrinter& printer) {
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(QString::fromStdString(sPdf));
        return bAccept;
    };
    Click(1204); // cancelled
    EXPECT_FALSE(std::filesystem::exists(sPdf));
    bAccept = true;
    Click(1204);
    EXPECT_EQ(ReadBytes(sPdf).substr(0, 5), "%PDF-");
    EXPECT_TRUE(viewer.GetDlgItem(1204)->isEnabled());
}
