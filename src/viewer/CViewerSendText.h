// The texts behind the viewer's file actions: what the send menus (e-mail, copy, export) offer and
// compose from the tab on show, the export file that the text editor opens, and the e-mail's subject and
// the argument vector that hands it to the desktop's mail program. No window and no process here: the
// panel's actions (viewer/ui/CViewerActions.h) show the menus and start the programs.
//
// Threading: pure functions.
#pragma once

#include "viewer/CViewerTab.h"

#include <ctime>
#include <string>
#include <vector>

namespace zu::viewer {

// The send menus' commands.
enum ESendChoice : int
{
    kSendNone = 0,
    kSendAllText = 1,
    kSendSelected = 2,
    kSendName = 3,
    kSendPath = 4,
    kSendFolder = 5,
    kSendAllTextPath = 6,
    kSendSelectedPath = 7,
    kSendMessage = 8,
    kSendAttachment = 9, // e-mail only: the file itself
};

// What a send menu works on: the current tab (nullptr when none), the edit's whole and selected text and
// the viewer's message text.
struct CSendSource
{
    const CViewerTab* pTab = nullptr;
    std::string sAllText;
    std::string sSelected;
    std::string sMessage;
};

// One row of a send menu; nId 0 is a separator.
struct CSendMenuItem
{
    int nId = 0;
    std::string sCaption;
    bool bEnabled = true;
};

// Whether a send menu opens at all: not while nothing is loaded (loader 0) and no message is on show.
bool SendMenuOpens(int nLoader, const std::string& sMessage);
// The rows of a send menu under its title: "File As Attachment" only for e-mail; the text rows grayed for
// loader 0 and pictures or media (500); the selection rows also while the selection is empty or blank;
// "Error Message" only while a message is on show.
std::vector<CSendMenuItem> SendMenuItems(bool bEmail, int nLoader, const std::string& sSelected,
                                         const std::string& sMessage);
// The text of choice nChoice with sNL as the line break ("\n" for e-mail and export, "\r\n" for the
// clipboard); empty for an unknown choice and, without a tab, for the tab's name and paths.
std::string ComposeText(int nChoice, const std::string& sNL, const CSendSource& src);

// "Exported_<m>.<d>.<Y>__<hh>-<mm>.<ss><AM|PM>.txt" for the local time tm (month and day without
// leading zeros).
std::string ExportFileName(const std::tm& tm);
// The export file's content: the "Export By:", "Export On:" and "Export Source: " lines with sText, all
// with "\n" line ends.
std::string ExportFileContent(const std::tm& tm, const std::string& sText);

// "See Attached:  <name>" with an attachment, else the name alone.
std::string MailSubject(const std::string& sName, bool bAttachment);
// xdg-email's arguments for a new mail: the subject, the body when not empty, the attachment when given.
std::vector<std::string> MailArgs(const std::string& sSubject, const std::string& sBody,
                                  const std::string& sAttachment);
// A "mailto:" address with the subject and body percent-encoded (for a desktop without xdg-email; it
// carries no attachment).
std::string MailtoUrl(const std::string& sSubject, const std::string& sBody);
// "file://" and the path percent-encoded, as the file managers' ShowItems call takes it.
std::string FileUri(const std::string& sPath);

} // namespace zu::viewer
