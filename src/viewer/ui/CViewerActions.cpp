// The viewer's file actions.
#include "viewer/ui/CViewerActions.h"

#include "app/CAppSettings.h"
#include "app/CProcessLauncher.h"
#include "base/db/MLiteDb.h"
#include "kit/CTitleMenu.h"
#include "kit/MMessageBox.h"
#include "platform/CSpawn.h"
#include "viewer/CShowMenuText.h"
#include "viewer/ui/CFileViewer.h"
#include "viewer/ui/CMarkupEdit.h"
#include "viewer/ui/CPictureView.h"

#include <QApplication>
#include <QClipboard>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QPainter>
#include <QPointer>
#include <QPrintDialog>
#include <QPrinter>
#include <QTextDocument>
#include <QWidget>

#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

// Carries out the toolbar's commands for the tab on show, largely by starting desktop programs.
// The send commands share one path: TrackSendMenu gives an id, Compose turns it into text, and
// SendMail, the clipboard or ExportToNotepad takes that text. Programs start through Launch, which
// asks the m_fnLaunch seam first, and several failures end as a message on the viewer's status
// line. Work that may take a while sits between EnableToolbar(true) and EnableToolbar(false), so a
// new early return inside such a pair has to make the second call itself.
bool HasProgramInPath(const std::string& sProgram)
{
    const char* pszPath = std::getenv("PATH");
    // Without a PATH in the environment a short default list is searched.
    std::string sPath = pszPath != nullptr ? pszPath : "/usr/bin:/bin";
    std::size_t nPos = 0;
    // The min turns "no more colons" into the end of the string. "/usr/bin:/bin" gives "/usr/bin"
    // (0 to 8), then "/bin" (9 to 13); nPos is then 14, past the size of 13, and the loop ends.
    while (nPos <= sPath.size()) {
        const std::size_t nEnd = std::min(sPath.find(':', nPos), sPath.size());
        const std::string sDir = sPath.substr(nPos, nEnd - nPos);
        // Empty entries are skipped, where a shell would read them as the current folder.
        if (!sDir.empty() && ::access((sDir + "/" + sProgram).c_str(), X_OK) == 0) {
            return true;
        }
        nPos = nEnd + 1;
    }
    return false;
}

// The file manager's own call: it opens the folder with the file selected. Answers on the UI thread.
void ShowItemsOverDBus(QObject* pContext, const std::string& sPath, std::function<void(bool)> fnDone)
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    // Without a session bus the answer comes at once, inside this call; otherwise it comes later
    // from the event loop. A callback has to cope with both.
    if (!bus.isConnected()) {
        fnDone(false);
        return;
    }
    QDBusMessage msg = QDBusMessage::createMethodCall("org.freedesktop.FileManager1", "/org/freedesktop/FileManager1",
                                                      "org.freedesktop.FileManager1", "ShowItems");
    // ShowItems takes a list of URIs and a startup id, which is left empty here.
    msg << QStringList{QString::fromStdString(zu::viewer::FileUri(sPath))} << QString();
    // pContext is both the watcher's parent and the connection's context, so when it is destroyed
    // before the reply, fnDone is not called. No reply within 5000 ms counts as an error and gives
    // fnDone(false).
    auto* pWatcher = new QDBusPendingCallWatcher(bus.asyncCall(msg, 5000), pContext);
    QObject::connect(pWatcher, &QDBusPendingCallWatcher::finished, pContext, [fnDone](QDBusPendingCallWatcher* p) {
        const bool bOk = !p->isError();
        // Deleted later, not now, because the watcher is still emitting the signal that runs this
        // lambda.
        p->deleteLater();
        fnDone(bOk);
    });
}

} // namespace

CViewerActions::CViewerActions(CFileViewer& viewer) : m_viewer(viewer) {}

std::string CViewerActions::TempFolder()
{
    const char* pszTmp = std::getenv("TMPDIR");
    // An empty TMPDIR counts as unset, which also keeps s from being empty when back() is called.
    std::string s = pszTmp != nullptr && *pszTmp != '\0' ? pszTmp : "/tmp";
    if (s.back() != '/') {
        s += '/';
    }
    std::error_code ec;
    // The error is dropped here; a folder that could not be made shows itself when ExportToNotepad
    // fails to create its file.
    fs::create_directories(s, ec);
    return s;
}

bool CViewerActions::Launch(const std::string& sProgram, const std::vector<std::string>& arrArgs, std::string* psError)
{
    // Comes before the IsSelf test, so a replacement sees the starts of this executable as well.
    if (m_fnLaunch) {
        return m_fnLaunch(sProgram, arrArgs, psError);
    }
    // This executable goes through CProcessLauncher, which keeps its error text in a member,
    // copied out below; other programs go straight to CSpawn.
    if (CProcessLauncher::IsSelf(sProgram)) {
        CProcessLauncher launcher;
        const bool bOk = launcher.Run(sProgram, arrArgs);
        if (!bOk && psError != nullptr) {
            *psError = launcher.m_sError;
        }
        return bOk;
    }
    // The arguments come before the program here, the other way round from Run and the seam.
    return CSpawn::StartDetached(arrArgs, sProgram, psError);
}

bool CViewerActions::ShellExecVerb(const std::string& sVerb, const std::string& sPath)
{
    m_viewer.EnableToolbar(true);
    std::string sError;
    bool bOk = false;
    if (sVerb == "open") {
        bOk = Launch("xdg-open", {sPath}, &sError);
    } else {
        // Only "open" is mapped. Another verb starts nothing and ends in the same status-line
        // message as a failed start.
        sError = "the verb is not known";
    }
    if (!bOk) {
        m_viewer.SetStatusLabel("Request for " + sVerb + " on " + sPath +
                                " generated error: " + (sError.empty() ? std::string("it could not start") : sError));
    }
    m_viewer.EnableToolbar(false);
    // Launch does not wait, so true says that xdg-open started, not that it found a program for
    // the file.
    return bOk;
}

void CViewerActions::OnOpenFile()
{
    const CViewerTab* pTab = m_viewer.CurrentTab();
    if (pTab == nullptr) {
        return;
    }
    // A text tab is opened by way of a new export file holding its saved text; for other tabs the
    // file itself is opened.
    if (pTab->isTextTab) {
        ExportToNotepad(pTab->savedText);
        return;
    }
    ShellExecVerb("open", zu::viewer::CurrentFilePath(*pTab));
}

// Prints the edit's document when text is on show, else the picture. OnPrintFile has checked
// beforehand that one of the two is there.
void CViewerActions::PrintShown(QPrinter& printer)
{
    if (m_viewer.TextShown()) {
        m_viewer.Edit()->document()->print(&printer);
        return;
    }
    const QImage& image = m_viewer.PictureView()->Image();
    QPainter painter(&printer);
    const QRect rcPage = painter.viewport();
    QSize sz = image.size();
    // Shrinks to the page but never enlarges, and draws from the top left corner. On a 4800x6800
    // page a 9600x6800 picture prints at 4800x3400, while a 1200x800 one keeps its pixels and
    // covers a quarter of the width.
    if (sz.width() > rcPage.width() || sz.height() > rcPage.height()) {
        sz.scale(rcPage.size(), Qt::KeepAspectRatio);
    }
    painter.drawImage(QRect(QPoint(0, 0), sz), image);
}

void CViewerActions::OnPrintFile()
{
    const CViewerTab* pTab = m_viewer.CurrentTab();
    if (pTab == nullptr) {
        return;
    }
    const std::string sPath = zu::viewer::CurrentFilePath(*pTab);
    // What is printed is what the panel shows: the text as read, or the picture.
    const bool bPicture =
        !m_viewer.TextShown() && m_viewer.PictureView()->HasPicture() && m_viewer.Loader() == zu::viewer::kLoaderMedia;
    // A picture counts only under the media loader, so an image the picture view still holds while
    // another loader is on show is not printed.
    if (!m_viewer.TextShown() && !bPicture) {
        m_viewer.SetStatusLabel("Request for print on " + sPath + " generated error: nothing on show can be printed");
        return;
    }
    m_viewer.EnableToolbar(true);
    QPrinter printer(QPrinter::HighResolution);
    printer.setDocName(QString::fromStdString(pTab->name));
    bool bPrint = false;
    if (m_fnPrintSetup) {
        bPrint = m_fnPrintSetup(printer);
    } else {
        QPrintDialog dlg(&printer, &m_viewer);
        dlg.setWindowTitle("Print " + QString::fromStdString(pTab->name));
        bPrint = dlg.exec() == QDialog::Accepted;
    }
    // Cancelling the dialog skips the printing but still reaches the call that ends the busy
    // state.
    if (bPrint) {
        PrintShown(printer);
    }
    m_viewer.EnableToolbar(false);
}

void CViewerActions::OnFileProperties()
{
    const CViewerTab* pTab = m_viewer.CurrentTab();
    if (pTab == nullptr) {
        return;
    }
    const std::string sPath = zu::viewer::CurrentFilePath(*pTab);
    // The owner's dialog gets the whole path; the text tab further down needs folder and name
    // apart.
    if (m_fnProperties) {
        m_viewer.EnableToolbar(true);
        m_fnProperties(sPath);
        m_viewer.EnableToolbar(false);
        return;
    }
    const fs::path p(sPath);
    std::string sFolder = p.parent_path().string();
    // The folder has to end in '/'. "/home/a.txt" gives "/home", which becomes "/home/", while
    // "/a.txt" gives "/" and stays as it is.
    if (sFolder.empty() || sFolder.back() != '/') {
        sFolder += '/';
    }
    const std::string sName = p.filename().string();
    m_viewer.ShowTextTab(zu::viewer::BuildFileProperties(sFolder, sName, true, nullptr), sName + "->File Properties",
                         true, true);
}

// Asks the file manager first and opens the folder through xdg-open only when the answer is false.
void CViewerActions::Explore(const std::string& sPath)
{
    if (sPath.empty()) {
        return;
    }
    m_viewer.EnableToolbar(true);
    // The answer may come after this method has returned, when the viewer may be gone. The guarded
    // pointer is null then, and fnDone leaves before it uses this or m_viewer; sPath is captured
    // as a copy for the same reason.
    QPointer<CFileViewer> pViewer(&m_viewer);
    auto fnDone = [this, pViewer, sPath](bool bShown) {
        if (pViewer.isNull() || bShown) {
            return;
        }
        // No file manager took the call: its folder opens in the desktop's program for folders.
        std::string sFolder = sPath;
        std::error_code ec;
        // A folder is opened itself, a file by its parent: "/data/a.txt" opens "/data/". A path
        // that does not exist or cannot be checked is treated as a file.
        if (!fs::is_directory(sPath, ec)) {
            sFolder = fs::path(sPath).parent_path().string() + "/";
        }
        std::string sError;
        if (!Launch("xdg-open", {sFolder}, &sError)) {
            m_viewer.SetStatusLabel("Request for explore on " + sPath + " generated error: " + sError);
        }
    };
    if (m_fnShowItems) {
        m_fnShowItems(sPath, fnDone);
    } else {
        ShowItemsOverDBus(&m_viewer, sPath, fnDone);
    }
    // The D-Bus call is asynchronous, so the busy state covers the sending and not the wait for
    // the answer.
    m_viewer.EnableToolbar(false);
}

void CViewerActions::OnExploreFile()
{
    if (const CViewerTab* pTab = m_viewer.CurrentTab()) {
        Explore(zu::viewer::CurrentFilePath(*pTab));
    }
}

void CViewerActions::OnExplorePathLine()
{
    // The path comes from the viewer's path text, not from the current tab; Explore ignores an
    // empty one.
    Explore(m_viewer.PathText());
}

bool CViewerActions::SendMail(const std::string& sAttachment, const std::string& sBody)
{
    const CViewerTab* pTab = m_viewer.CurrentTab();
    if (pTab == nullptr) {
        return false;
    }
    m_viewer.EnableToolbar(true);
    const std::string sSubject = zu::viewer::MailSubject(pTab->name, !sAttachment.empty());
    const bool bXdgEmail = m_fnHasProgram ? m_fnHasProgram("xdg-email") : HasProgramInPath("xdg-email");
    bool bOk = false;
    // Without xdg-email only a mail without an attachment can go on, since the address built here
    // carries just subject and body. With an attachment bOk stays false and the box below appears.
    if (bXdgEmail) {
        bOk = Launch("xdg-email", zu::viewer::MailArgs(sSubject, sBody, sAttachment), nullptr);
    } else if (sAttachment.empty()) {
        bOk = Launch("xdg-open", {zu::viewer::MailtoUrl(sSubject, sBody)}, nullptr);
    }
    m_viewer.EnableToolbar(false);
    // Also reached when a mail program was found but did not start; the launches above ask for no
    // error text, so the box is the only sign.
    if (!bOk) {
        const char* pszText =
            !sAttachment.empty()
                ? "No desktop email app is configured to send file attachments.\r\n\r\nPlease configure a "
                  "MAPI-compatible email client such as Outlook or Thunderbird and try again."
                : "No compatible email app is configured.\r\n\r\nPlease install or configure a default email app "
                  "and try again.";
        MMessageBox box(pszText, m_viewer.S().m_bDarkTheme, MB_OK | MB_ICONINFORMATION, &m_viewer);
        box.DoSmall();
    }
    return bOk;
}

void CViewerActions::OnEmail()
{
    if (const CViewerTab* pTab = m_viewer.CurrentTab()) {
        SendMail(zu::viewer::CurrentFilePath(*pTab), "");
    }
}

std::string CViewerActions::Compose(int nChoice, const std::string& sNL) const
{
    zu::viewer::CSendSource src;
    src.pTab = m_viewer.CurrentTab();
    src.sMessage = m_viewer.m_sMessage;
    // The whole text is fetched only for the two choices that use it, and the selection likewise
    // below.
    if (nChoice == zu::viewer::kSendAllText || nChoice == zu::viewer::kSendAllTextPath) {
        src.sAllText = m_viewer.Edit()->DisplayTextUtf8();
    }
    if (nChoice == zu::viewer::kSendSelected || nChoice == zu::viewer::kSendSelectedPath) {
        src.sSelected = m_viewer.Edit()->SelectedTextUtf8();
    }
    // ComposeText gets "\n" whatever sNL is, so its own breaks and the edit's are alike and one
    // pass converts them all: "a\nb" becomes "a\r\nb". Passing "\r\n" here would make that pass
    // turn its breaks into "\r\r\n".
    std::string s = zu::viewer::ComposeText(nChoice, "\n", src);
    if (sNL != "\n") {
        // The edit's text has "\n" line ends; the clipboard's text takes sNL everywhere.
        std::string sOut;
        for (char c : s) {
            if (c == '\n') {
                sOut += sNL;
            } else {
                sOut += c;
            }
        }
        s = std::move(sOut);
    }
    return s;
}

int CViewerActions::TrackSendMenu(bool bEmail, const char* pszTitle, QWidget* pButton)
{
    if (!zu::viewer::SendMenuOpens(m_viewer.Loader(), m_viewer.m_sMessage)) {
        return 0;
    }
    CTitleMenu menu(&m_viewer);
    menu.SetDark(m_viewer.S().m_bDarkTheme);
    menu.SetTitle(pszTitle);
    const std::string sSel = m_viewer.Edit()->SelectedTextUtf8();
    for (const auto& item : zu::viewer::SendMenuItems(bEmail, m_viewer.Loader(), sSel, m_viewer.m_sMessage)) {
        // Id 0 marks a separator, so no command can have it, and a result of 0 can stand for
        // "nothing chosen".
        if (item.nId == 0) {
            menu.AppendSeparator();
        } else {
            menu.AppendItem(item.nId, item.sCaption, false, item.bEnabled);
        }
    }
    if (m_fnTrack) {
        return m_fnTrack(menu, pButton);
    }
    const QPoint pt = pButton != nullptr ? pButton->mapToGlobal(QPoint(0, pButton->height())) : QCursor::pos();
    return menu.Track(pt);
}

void CViewerActions::OnAdvancedEmail(QWidget* pButton)
{
    const int nChoice = TrackSendMenu(true, "Advanced Email", pButton);
    // The tab is looked up after the menu has closed, because events were handled while it was
    // open.
    if (nChoice == 0 || m_viewer.CurrentTab() == nullptr) {
        return;
    }
    if (nChoice == zu::viewer::kSendAttachment) {
        SendMail(zu::viewer::CurrentFilePath(*m_viewer.CurrentTab()), "");
    } else {
        // The empty attachment makes SendMail take the body route; the line breaks put the
        // composed text below some empty lines.
        SendMail("", "\r\n\r\n\r\n" + Compose(nChoice, "\n"));
    }
}

void CViewerActions::OnCopy()
{
    if (m_viewer.Loader() == zu::viewer::kLoaderNone) {
        return;
    }
    const std::string s = m_viewer.Edit()->SelectedTextUtf8();
    // With nothing selected the clipboard keeps what it had.
    if (!s.empty()) {
        QApplication::clipboard()->setText(QString::fromStdString(s));
    }
}

void CViewerActions::OnAdvancedCopy(QWidget* pButton)
{
    const int nChoice = TrackSendMenu(false, "Advanced Copy", pButton);
    if (nChoice != 0) {
        // Text for the clipboard gets "\r\n" line ends, while mail and export ask Compose for
        // "\n".
        QApplication::clipboard()->setText(QString::fromStdString(Compose(nChoice, "\r\n")));
    }
}

void CViewerActions::OnExportMenu(QWidget* pButton)
{
    const int nChoice = TrackSendMenu(false, "Export To Text Editor", pButton);
    if (nChoice != 0) {
        ExportToNotepad(Compose(nChoice, "\n"));
    }
}

bool CViewerActions::ExportToNotepad(const std::string& sText, std::string* psPath)
{
    m_viewer.EnableToolbar(true);
    const std::time_t t = std::time(nullptr);
    std::tm tm{};
    localtime_r(&t, &tm);
    // The file's name and its content are made from the same tm, so they cannot disagree about the
    // time.
    const std::string sFile = TempFolder() + zu::viewer::ExportFileName(tm);
    const std::string sPreface = "Error during Export to Text attempt.  ";
    // Both failures leave through here: the text stays in the viewer's message, is shown in a box,
    // and the toolbar is released before false goes back.
    auto fail = [&](const std::string& sWhat) {
        m_viewer.m_sMessage = sPreface + sWhat + sFile;
        MMessageBox box(m_viewer.m_sMessage, m_viewer.S().m_bDarkTheme, MB_OK | MB_ICONINFORMATION, &m_viewer);
        box.DoSmall();
        m_viewer.EnableToolbar(false);
        return false;
    };
    // An existing file of the same name is emptied and written again.
    std::ofstream out(sFile, std::ios::binary | std::ios::trunc);
    if (!out) {
        return fail("File not created: ");
    }
    out << zu::viewer::ExportFileContent(tm, sText);
    // Closing flushes the buffer, so a full disk shows in the test below instead of going
    // unnoticed in the destructor, and the editor finds the whole file.
    out.close();
    if (!out) {
        return fail("File not written to: ");
    }
    if (psPath != nullptr) {
        *psPath = sFile;
    }
    // The text editor is the desktop's program for text files.
    std::string sError;
    // The file is written by now, so a failed start goes only to the status line and the method
    // still returns true.
    if (!Launch("xdg-open", {sFile}, &sError)) {
        m_viewer.SetStatusLabel("Request for open on " + sFile + " generated error: " + sError);
    }
    m_viewer.EnableToolbar(false);
    return true;
}

void CViewerActions::OnExamineFileIndex()
{
    const CViewerTab* pTab = m_viewer.CurrentTab();
    if (pTab == nullptr || m_viewer.m_pDb == nullptr || !m_viewer.m_pDb->IsOpen()) {
        return;
    }
    // A file missing from the index opens the examiner on FileID 0.
    const int nFileId = std::max(0, m_viewer.m_pDb->Query_FileID(zu::viewer::CurrentFilePath(*pTab)));
    // The name stands for this executable, so without a seam Launch takes the CProcessLauncher
    // route. No error text is asked for, and a failed start shows nothing here.
    Launch("zu-finder", {CProcessLauncher::OptionArg("ExamineFileIndex", std::to_string(nFileId))}, nullptr);
}
