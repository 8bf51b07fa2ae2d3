// The folder verbs' files for Dolphin, Nautilus, Nemo and Thunar.
#include "platform/CFolderVerbFiles.h"

#include "platform/ZuAtomicFile.h"
#include "platform/ZuPaths.h"
#include "platform/ZuQuoting.h"

#include <sys/stat.h>
#include <vector>

namespace {

// Every '%' doubled, for commands whose reader expands %-codes.
std::string DoublePercent(const std::string& s)
{
    // For example "/opt/50%/zu" becomes "/opt/50%%/zu", which the reader turns back into a single
    // '%'.
    std::string sOut;
    for (char c : s) {
        sOut += c;
        if (c == '%') {
            sOut += '%';
        }
    }
    return sOut;
}

// Writes sText to sPath unless a file there is not ours (it lacks the marker): the user's own file of the
// same name stays.
bool WriteOwnFile(const std::string& sPath, const std::string& sText, const std::string& sMarker, unsigned nMode,
                  std::string& sError)
{
    // The folder keeps its closing slash: "/a/b.desktop" gives "/a/". Without any slash, npos + 1
    // wraps to 0 and the folder is "".
    const std::string sFolder = sPath.substr(0, sPath.rfind('/') + 1);
    if (!zu::EnsureFolder(sFolder)) {
        sError += "Cannot create [" + sFolder + "]\n";
        return false;
    }
    std::string sOld;
    bool bMissing = false;
    // The marker may stand anywhere in the file. A user who deletes that line takes the file over,
    // and it is not written again.
    if (zu::ReadWholeFile(sPath, sOld, &bMissing) && sOld.find(sMarker) == std::string::npos) {
        sError += "[" + sPath + "] is not Zu-Finder's; it was left as it is\n";
        return false;
    }
    // With the same text already there nothing is written, so registering again leaves the file
    // untouched; its mode is not compared.
    if (sOld == sText) {
        return true;
    }
    std::string sWriteError;
    if (!zu::WriteFileAtomic(sPath, sText, nMode, sWriteError)) {
        // Errors are appended with a line break, because one caller collects them from several
        // files in the same string.
        sError += sWriteError + "\n";
        return false;
    }
    return true;
}

// Deletes the file only if it carries the marker. False means that a file of ours was found and
// could not be removed.
bool RemoveOwnFile(const std::string& sPath, const std::string& sMarker, std::string& sError)
{
    std::string sOld;
    if (!zu::ReadWholeFile(sPath, sOld) || sOld.find(sMarker) == std::string::npos) {
        return true; // gone, or never ours
    }
    std::string sRemoveError;
    if (!zu::RemoveFileIfThere(sPath, sRemoveError)) {
        sError += sRemoveError + "\n";
        return false;
    }
    return true;
}

// The top-level <action> elements of a uca.xml and where its root closes, from one pass over the text
// that also checks that tags nest.
struct UcaLayout
{
    // Offsets count bytes in the scanned text and hold only while that text is unchanged; the
    // element is the range from nStart up to, but not including, nEnd.
    struct Action
    {
        size_t nStart = 0; // its '<'
        size_t nEnd = 0;   // just after its closing '>'
        std::string sId;   // the text of its <unique-id>, trimmed
    };
    std::vector<Action> arrActions;
    size_t nRootClose = std::string::npos; // the '<' of </actions>
};

// Blanks inside the text stay: " a b " gives "a b", and text of blanks alone gives "".
std::string Trimmed(const std::string& s)
{
    const size_t nFirst = s.find_first_not_of(" \t\r\n");
    if (nFirst == std::string::npos) {
        return "";
    }
    return s.substr(nFirst, s.find_last_not_of(" \t\r\n") - nFirst + 1);
}

// Walks the text once with a stack of the open elements' names, whose size tells the level: 0 is
// outside the root, 1 directly inside it. It checks only what merging needs; attributes and
// entities are not decoded. On false, sError holds the reason and layout may be half filled, so it
// must not be used.
bool ScanUca(const std::string& s, UcaLayout& layout, std::string& sError)
{
    std::vector<std::string> arrStack;
    bool bRootSeen = false;
    bool bInId = false;
    std::string sId;
    size_t i = 0;
    // Captures i by reference, so the message names the place the scan has reached; for a wrong
    // closing tag that is just after its '>'.
    auto fnFail = [&](const std::string& sWhy) {
        sError = "not a Thunar action list (" + sWhy + " at byte " + std::to_string(i) + ")";
        return false;
    };
    while (i < s.size()) {
        if (s[i] != '<') {
            const size_t nNext = s.find('<', i);
            const std::string sText = s.substr(i, nNext == std::string::npos ? std::string::npos : nNext - i);
            // Blank text is allowed there, such as the line break after </actions>.
            if (arrStack.empty() && !Trimmed(sText).empty()) {
                return fnFail("text outside the root");
            }
            // The text is gathered in pieces, since a comment may split it: "a", a comment and "b"
            // give the ID "ab".
            if (bInId) {
                sId += sText;
            }
            // No tag is left; the check after the loop decides whether an element is still open.
            if (nNext == std::string::npos) {
                break;
            }
            i = nNext;
            continue;
        }
        struct Skip
        {
            const char* pszOpen;
            const char* pszClose;
        };
        bool bSkipped = false;
        // These are jumped over whole, because a '<' or '>' inside them is not a tag. An action
        // that the user has commented out is therefore not taken for a real one.
        for (const Skip& k : {Skip{"<!--", "-->"}, Skip{"<![CDATA[", "]]>"}, Skip{"<?", "?>"}}) {
            if (s.compare(i, std::char_traits<char>::length(k.pszOpen), k.pszOpen) == 0) {
                const size_t nEnd = s.find(k.pszClose, i);
                if (nEnd == std::string::npos) {
                    return fnFail("an unclosed comment, CDATA section or instruction");
                }
                i = nEnd + std::char_traits<char>::length(k.pszClose);
                bSkipped = true;
                break;
            }
        }
        if (bSkipped) {
            continue;
        }
        // A tag: find its '>' outside quoted attribute values.
        const size_t nStart = i;
        // Holds the quote character that is open, or 0. In <a b="x>y"> the first '>' is skipped,
        // and an apostrophe between double quotes closes nothing.
        char cQuote = 0;
        size_t j = i + 1;
        for (; j < s.size(); ++j) {
            if (cQuote != 0) {
                cQuote = s[j] == cQuote ? 0 : cQuote;
            } else if (s[j] == '"' || s[j] == '\'') {
                cQuote = s[j];
            } else if (s[j] == '>') {
                break;
            }
        }
        if (j >= s.size()) {
            return fnFail("an unclosed tag");
        }
        const std::string sTag = s.substr(i + 1, j - i - 1);
        // From here i is just after the tag, which gives an element's nEnd, while nStart still
        // points at its '<'.
        i = j + 1;
        if (!sTag.empty() && sTag[0] == '!') {
            if (!arrStack.empty() || bRootSeen) {
                return fnFail("a declaration inside the document");
            }
            continue; // <!DOCTYPE ...> before the root
        }
        const bool bClose = !sTag.empty() && sTag[0] == '/';
        const bool bEmpty = !bClose && !sTag.empty() && sTag.back() == '/';
        // Drops the slash at either end: "/action" gives "action" and "directories/" gives
        // "directories". The name then stops at the first blank, before any attributes.
        const std::string sBody = sTag.substr(bClose ? 1 : 0, sTag.size() - (bClose ? 1 : 0) - (bEmpty ? 1 : 0));
        const std::string sName = sBody.substr(0, sBody.find_first_of(" \t\r\n"));
        if (sName.empty()) {
            return fnFail("a tag without a name");
        }
        if (bClose) {
            if (arrStack.empty() || arrStack.back() != Trimmed(sName)) {
                return fnFail("</" + sName + "> does not close the open element");
            }
            arrStack.pop_back();
            // The element is already popped, so the size is now the level of its parent: 0 means
            // that the root itself closed, 1 that a top-level element did.
            if (arrStack.empty()) {
                layout.nRootClose = nStart;
            } else if (arrStack.size() == 1 && sName == "action") {
                layout.arrActions.back().nEnd = i;
            } else if (arrStack.size() == 2 && sName == "unique-id") {
                layout.arrActions.back().sId = Trimmed(sId);
                bInId = false;
            }
            continue;
        }
        if (arrStack.empty()) {
            if (bRootSeen) {
                return fnFail("a second root element");
            }
            if (sName != "actions" || bEmpty) {
                return fnFail("a root other than <actions>");
            }
            bRootSeen = true;
        } else if (arrStack.size() == 1 && sName == "action") {
            UcaLayout::Action action;
            action.nStart = nStart;
            // This end is final only for an empty <action/>; for one with content the closing tag
            // moves it.
            action.nEnd = i;
            layout.arrActions.push_back(action);
        } else if (arrStack.size() == 2 && sName == "unique-id" && !bEmpty) {
            bInId = true;
            // Starts afresh, so that the ID of an earlier action does not run into this one.
            sId.clear();
        }
        // An empty element such as <directories/> has no closing tag that would pop it again.
        if (!bEmpty) {
            arrStack.push_back(sName);
        }
    }
    // Empty text fails here too, as no root was seen.
    if (!arrStack.empty() || !bRootSeen || layout.nRootClose == std::string::npos) {
        return fnFail("the document ends inside an element");
    }
    return true;
}

// A name looked up in the icon theme, not a path; the Dolphin, Nemo and Thunar entries share it.
const char* const kIcon = "system-search";

} // namespace

// Builds the per-user places under the data and configuration folders and looks for a system-wide
// Thunar list. The folder strings are joined without a separator, so they must end with '/'.
// sThunarDefault stays empty when no system folder has the file, and WriteThunar then creates no
// list for the user.
CFolderVerbFiles::Places CFolderVerbFiles::DefaultPlaces()
{
    Places places;
    const std::string sData = zu::UserDataHome();
    places.sDolphin = sData + "kio/servicemenus/";
    places.sNautilus = sData + "nautilus/scripts/";
    places.sNemo = sData + "nemo/actions/";
    places.sThunarUca = zu::UserConfigHome() + "Thunar/uca.xml";
    for (const std::string& sDir : zu::SystemConfigDirs()) {
        struct stat st
        {
        };
        // The first regular file in the order of the folders wins; stat follows links, so a link
        // to one counts.
        if (stat((sDir + "Thunar/uca.xml").c_str(), &st) == 0 && S_ISREG(st.st_mode)) {
            places.sThunarDefault = sDir + "Thunar/uca.xml";
            break;
        }
    }
    return places;
}

// The mark by which WriteOwnFile and RemoveOwnFile know a file as ours. With other wording, files
// written earlier would count as the user's and be neither updated nor removed. The line break at
// the end belongs to the mark: without it the key "Find" would also match a file written for
// "Find2". The '#' makes it a comment in the desktop files as well as in the shell script.
std::string CFolderVerbFiles::MarkerLine(const std::string& sKey)
{
    return "# Zu-Finder folder verb " + sKey + "\n";
}

std::string CFolderVerbFiles::DolphinPath(const FolderVerb& verb) const
{
    return m_places.sDolphin + verb.sKey + ".desktop";
}

// Nautilus shows a script under its file name, so the caption is the name. It must not contain a
// '/', which would point into another folder.
std::string CFolderVerbFiles::NautilusPath(const FolderVerb& verb) const
{
    return m_places.sNautilus + verb.sCaption;
}

std::string CFolderVerbFiles::NemoPath(const FolderVerb& verb) const
{
    return m_places.sNemo + verb.sKey + ".nemo_action";
}

// The key in Actions and the one in the group's header must be the same, since that is how the
// action is found. The file manager puts the folder in place of %f, so the program starts with the
// option and one path.
std::string CFolderVerbFiles::DolphinText(const FolderVerb& verb, const std::string& sExe)
{
    return MarkerLine(verb.sKey) +
           "[Desktop Entry]\n"
           "Type=Service\n"
           "ServiceTypes=KonqPopupMenu/Plugin\n"
           "X-KDE-ServiceTypes=KonqPopupMenu/Plugin\n"
           "MimeType=inode/directory;\n"
           "Actions=" +
           verb.sKey +
           ";\n"
           "\n"
           "[Desktop Action " +
           verb.sKey + "]\nName=" + zu::DesktopValue(verb.sCaption) + "\nIcon=" + kIcon +
           "\nExec=" + zu::DesktopExecArg(sExe) + " /" + verb.sOption + " %f\n";
}

// The script gets the selected items as its arguments. A relative name is completed from the
// current folder, so "docs" in "/home/u" becomes "/home/u/docs", and anything that is not a folder
// is skipped. The '&' lets the loop go on without waiting for the program to end. "#!/bin/sh" has
// to be the first line, so the marker comes second. The caption stands in a comment and must not
// contain a line break.
std::string CFolderVerbFiles::NautilusText(const FolderVerb& verb, const std::string& sExe)
{
    // The folders are only ever expanded inside double quotes, so no name is read as shell code.
    return "#!/bin/sh\n" + MarkerLine(verb.sKey) + "# Starts \"" + verb.sCaption +
           "\" on each folder selected in the file manager.\n"
           "for f in \"$@\"; do\n"
           "    case \"$f\" in\n"
           "    /*) ;;\n"
           "    *) f=\"$PWD/$f\" ;;\n"
           "    esac\n"
           "    if [ -d \"$f\" ]; then\n"
           "        " +
           zu::ShellQuote(sExe) + " /" + verb.sOption +
           " \"$f\" &\n"
           "    fi\n"
           "done\n";
}

// The path is quoted for the command line first and escaped as a desktop value second, because the
// reader undoes the two in the opposite order. Selection and Extensions limit the entry to a
// single selected folder.
std::string CFolderVerbFiles::NemoText(const FolderVerb& verb, const std::string& sExe)
{
    // Nemo parses Exec as a GLib command line (single quotes keep the executable's path as it is) and puts
    // the URI between the double quotes that Quote asks for.
    return "[Nemo Action]\n" + MarkerLine(verb.sKey) + "Name=" + zu::DesktopValue(verb.sCaption) +
           "\nComment=" + zu::DesktopValue(verb.sCaption) +
           " on this folder\nExec=" + zu::DesktopValue(zu::ShellQuote(sExe)) + " /" + verb.sOption +
           " %U\n"
           "Icon-Name=" +
           kIcon +
           "\n"
           "Selection=s\n"
           "Extensions=dir;\n"
           "Quote=double\n";
}

// The path passes through three layers, innermost first: quoted for the shell, its '%' doubled
// because Thunar expands %-codes in commands, then escaped for XML. The key and the option go in
// as they are, so they must hold no XML special characters. The unique-id is what MergeUca finds
// the action by, and MergeUca also counts on the line break at the end.
std::string CFolderVerbFiles::ThunarActionText(const FolderVerb& verb, const std::string& sExe)
{
    return "<action>\n"
           "\t<icon>" +
           std::string(kIcon) + "</icon>\n\t<name>" + zu::XmlEscape(verb.sCaption) +
           "</name>\n"
           "\t<submenu></submenu>\n"
           "\t<unique-id>" +
           verb.sKey + "</unique-id>\n\t<command>" + zu::XmlEscape(DoublePercent(zu::ShellQuote(sExe))) + " /" +
           verb.sOption + " %f</command>\n\t<description>Zu-Finder folder verb " + verb.sKey +
           "</description>\n"
           "\t<range></range>\n"
           "\t<patterns>*</patterns>\n"
           "\t<directories/>\n"
           "</action>\n";
}

// A list that ScanUca accepts and that holds no action; a merged action lands on the line before
// </actions>.
std::string CFolderVerbFiles::EmptyUca()
{
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<actions>\n</actions>\n";
}

// Copies the list while leaving out the elements whose ID is sKey. sAction takes the place of the
// first of them, or goes before the root's closing tag if there was none; an empty sAction only
// removes. On false sOut is untouched, and sError is replaced rather than added to.
bool CFolderVerbFiles::MergeUca(const std::string& sXml, const std::string& sKey, const std::string& sAction,
                                std::string& sOut, std::string& sError)
{
    UcaLayout layout;
    if (!ScanUca(sXml, layout, sError)) {
        return false;
    }
    std::string s;
    // The first byte of sXml that is neither copied nor dropped yet.
    size_t nFrom = 0;
    size_t nRootClose = layout.nRootClose;
    bool bReplaced = false;
    for (const UcaLayout::Action& a : layout.arrActions) {
        if (a.sId != sKey) {
            continue;
        }
        size_t nStart = a.nStart;
        size_t nEnd = a.nEnd;
        // Takes the line break along, so that removing an action leaves no blank line behind.
        if (nEnd < sXml.size() && sXml[nEnd] == '\n') {
            ++nEnd;
            // A line of its own goes whole, with its indentation.
            size_t nLineStart = nStart;
            while (nLineStart > 0 && (sXml[nLineStart - 1] == ' ' || sXml[nLineStart - 1] == '\t')) {
                --nLineStart;
            }
            if (nLineStart == 0 || sXml[nLineStart - 1] == '\n') {
                nStart = nLineStart;
            }
        }
        // nStart cannot fall below nFrom: the walk back over blanks stops at the latest at the end
        // of the element before.
        s.append(sXml, nFrom, nStart - nFrom);
        if (!bReplaced && !sAction.empty()) {
            // In place of the first one, so that rewriting the verbs keeps their order.
            const bool bLineBreak = nEnd > 0 && sXml[nEnd - 1] == '\n';
            // Without a line break after the old element, the one that ends sAction is cut off
            // too, so that whatever followed on the same line stays there.
            s += bLineBreak ? sAction : sAction.substr(0, sAction.size() - (sAction.back() == '\n' ? 1 : 0));
            bReplaced = true;
        }
        nFrom = nEnd;
    }
    // Where the root closes in the text that is left.
    nRootClose = s.size() + (nRootClose - nFrom);
    // The new position of the root's close has to be worked out before this append, while s.size()
    // is still where nFrom lands. With 40 bytes in s, nFrom at 100 and the close at 130, it
    // becomes 70.
    s.append(sXml, nFrom, std::string::npos);
    if (!sAction.empty() && !bReplaced) {
        size_t nAt = nRootClose;
        const size_t nBefore = s.find_last_not_of(" \t", nAt == 0 ? 0 : nAt - 1);
        // If only blanks stand before </actions> on its line, the action goes in at the start of
        // that line and the tag keeps its indentation. In "<actions></actions>" it goes directly
        // before the closing tag.
        if (nBefore != std::string::npos && s[nBefore] == '\n') {
            nAt = nBefore + 1;
        }
        s.insert(nAt, sAction);
    }
    sOut = std::move(s);
    return true;
}

// Adds, replaces or, with an empty sAction, removes the verb in the user's Thunar list. Unlike the
// other three files, this one is shared with the user's own actions, so only the verb's element
// changes, and a list that cannot be parsed is left alone.
bool CFolderVerbFiles::WriteThunar(const FolderVerb& verb, const std::string& sAction, std::string& sError) const
{
    const std::string& sPath = m_places.sThunarUca;
    std::string sOld;
    bool bMissing = false;
    std::string sDefault;
    const bool bHasDefault = !m_places.sThunarDefault.empty() && zu::ReadWholeFile(m_places.sThunarDefault, sDefault);
    if (!zu::ReadWholeFile(sPath, sOld, &bMissing)) {
        // A file that is there but cannot be read stops the work, since writing would replace the
        // user's actions with a list built without them.
        if (!bMissing) {
            sError += "Cannot read [" + sPath + "]\n";
            return false;
        }
        if (sAction.empty() || !bHasDefault) {
            return true; // nothing of ours there, or no Thunar to read it
        }
        // Thunar reads the user's list instead of the system's, so a new one starts as a copy;
        // otherwise the default actions would disappear from its menu.
        sOld = sDefault;
    }
    std::string sNew;
    std::string sMergeError;
    if (!MergeUca(sOld, verb.sKey, sAction, sNew, sMergeError)) {
        sError += "[" + sPath + "] was left as it is: " + sMergeError + "\n";
        return false;
    }
    // For a missing file sOld is the system's text, not the file's own, so being equal does not
    // count then.
    if (!bMissing && sNew == sOld) {
        return true;
    }
    std::string sWriteError;
    // Removing an action that MergeUca added gives back the same bytes, so an otherwise unchanged
    // copy compares equal here. Any edit by the user makes it differ, and the file is kept.
    if (sAction.empty() && bHasDefault && sNew == sDefault) {
        // What is left is the system's default, which Thunar reads by itself when the file is missing.
        if (!zu::RemoveFileIfThere(sPath, sWriteError)) {
            sError += sWriteError + "\n";
            return false;
        }
        return true;
    }
    const std::string sFolder = sPath.substr(0, sPath.rfind('/') + 1);
    struct stat st
    {
    };
    // An existing list keeps its permissions; the mask drops the file type, so 0100600 gives 0600.
    const unsigned nMode = stat(sPath.c_str(), &st) == 0 ? (st.st_mode & 07777) : 0644;
    if (!zu::EnsureFolder(sFolder) || !zu::WriteFileAtomic(sPath, sNew, nMode, sWriteError)) {
        // If the folder cannot be made, the write is not tried and leaves no reason, so the text
        // about the folder is used.
        sError += (sWriteError.empty() ? "Cannot create [" + sFolder + "]" : sWriteError) + "\n";
        return false;
    }
    return true;
}

// Tries all four file managers even when one fails: each call stands to the left of "&& bOk",
// where it runs whatever came before. False means that at least one failed, with the reasons
// gathered in sError.
bool CFolderVerbFiles::Write(const FolderVerb& verb, const std::string& sExe, std::string& sError) const
{
    const std::string sMarker = MarkerLine(verb.sKey);
    bool bOk = WriteOwnFile(DolphinPath(verb), DolphinText(verb, sExe), sMarker, 0755, sError);
    // Nautilus offers only scripts that may be executed, hence the mode 0755.
    bOk = WriteOwnFile(NautilusPath(verb), NautilusText(verb, sExe), sMarker, 0755, sError) && bOk;
    bOk = WriteOwnFile(NemoPath(verb), NemoText(verb, sExe), sMarker, 0644, sError) && bOk;
    return WriteThunar(verb, ThunarActionText(verb, sExe), sError) && bOk;
}

// Undoes Write and likewise goes on after a failure. The Nautilus file is found by the caption, so
// the verb must have the caption it was written with.
bool CFolderVerbFiles::Remove(const FolderVerb& verb, std::string& sError) const
{
    const std::string sMarker = MarkerLine(verb.sKey);
    bool bOk = RemoveOwnFile(DolphinPath(verb), sMarker, sError);
    bOk = RemoveOwnFile(NautilusPath(verb), sMarker, sError) && bOk;
    bOk = RemoveOwnFile(NemoPath(verb), sMarker, sError) && bOk;
    // The empty action makes WriteThunar take the verb out of the list.
    return WriteThunar(verb, "", sError) && bOk;
}
