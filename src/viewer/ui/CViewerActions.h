// The viewer's file actions on the tab on show: open the file in the desktop's program for it (xdg-open),
// print what is on show (the text or the picture, through the print dialog), the file's properties (the
// owner's properties dialog, else a properties text tab), show its folder in the file manager with the
// file selected (the file managers' ShowItems over D-Bus, else xdg-open of the folder), send it or a text
// of it by e-mail (xdg-email, else a mailto: address without the attachment), copy text, export text to
// a file in the temporary folder that opens in the text editor, and the index examiner for the file
// (this executable's own run mode).
//
// Programs get argument vectors, never a shell. Everything that leaves the process goes through the
// seams below, which tests replace to see the argument vectors without starting anything.
//
// Threading: the UI thread.
#pragma once

#include "viewer/CViewerSendText.h"

#include <functional>
#include <string>
#include <vector>

class CFileViewer;
class CTitleMenu;
class QPrinter;
class QWidget;

class CViewerActions
{
public:
    explicit CViewerActions(CFileViewer& viewer);

    // ---- Seams (the defaults do the real thing) -----------------------------------------------------
    // Starts sProgram (a name without '/' through PATH; "zu-finder" is this executable) with arrArgs and
    // does not wait; false with *psError set when it could not start.
    std::function<bool(const std::string& sProgram, const std::vector<std::string>& arrArgs, std::string* psError)>
        m_fnLaunch;
    // Asks the file manager to show sPath selected in its folder; fnDone(false) when none answered.
    std::function<void(const std::string& sPath, std::function<void(bool)> fnDone)> m_fnShowItems;
    // The properties dialog of the owner; without one the properties go into a text tab.
    std::function<void(const std::string& sPath)> m_fnProperties;
    // Shows a send menu under its button; the chosen id or 0.
    std::function<int(CTitleMenu& menu, QWidget* pButton)> m_fnTrack;
    // The print dialog on printer; true to print.
    std::function<bool(QPrinter& printer)> m_fnPrintSetup;
    // Whether a program is found in PATH (xdg-email).
    std::function<bool(const std::string& sProgram)> m_fnHasProgram;

    // ---- The toolbar's commands ----------------------------------------------------------------------
    void OnOpenFile();
    void OnPrintFile();
    void OnFileProperties();
    void OnExploreFile();
    // The path line's "Explore".
    void OnExplorePathLine();
    void OnEmail();
    void OnAdvancedEmail(QWidget* pButton);
    void OnCopy();
    void OnAdvancedCopy(QWidget* pButton);
    void OnExportMenu(QWidget* pButton);
    void OnExamineFileIndex();

    // Runs verb "open" (xdg-open) on sPath; a failure puts "Request for <verb> on <path> generated error:
    // <text>" on the status line. True when the program started.
    bool ShellExecVerb(const std::string& sVerb, const std::string& sPath);
    // Writes sText into a new export file in the temporary folder and opens it in the text editor. A file
    // that cannot be made or written sets the viewer's message text and says so in a small box. True when
    // the file was written; *psPath (when given) gets its path.
    bool ExportToNotepad(const std::string& sText, std::string* psPath = nullptr);
    // A new mail about the current tab: with an attachment (sAttachment not empty) or with sBody. Without a
    // mail program, the information box that says so.
    bool SendMail(const std::string& sAttachment, const std::string& sBody);
    // The send menu's text for nChoice with line break sNL.
    std::string Compose(int nChoice, const std::string& sNL) const;

    // The folder export files go into: $TMPDIR or /tmp, made when missing.
    static std::string TempFolder();

private:
    // Builds and tracks a send menu; 0 when none opens or nothing was chosen.
    int TrackSendMenu(bool bEmail, const char* pszTitle, QWidget* pButton);
    void Explore(const std::string& sPath);
    bool Launch(const std::string& sProgram, const std::vector<std::string>& arrArgs, std::string* psError);
    void PrintShown(QPrinter& printer);

    CFileViewer& m_viewer;
};
