// The program's folder verbs in the Linux file managers: for each verb (a caption and an option of this
// program), an entry on the context menu of every folder that starts this executable with two arguments,
// the verb's option ("/Search") and the clicked folder. Four file managers read four kinds of file:
//
//   Dolphin    a service menu, <data home>/kio/servicemenus/<key>.desktop (executable, as KIO asks of a
//              service menu in the user's folder); Exec gets the folder through the field code %f, which
//              KIO quotes as one argument
//   Nautilus   a script, <data home>/nautilus/scripts/<caption>; the folders arrive as its arguments
//              (names relative to its working folder), which the script only ever passes on as "$f"
//   Nemo       an action, <data home>/nemo/actions/<key>.nemo_action; the folder arrives as a file URI
//              (%U), which has no blank, quote or backslash that Nemo's own command-line parsing could
//              misread, and which the program turns back into the path
//   Thunar     a custom action inside <config home>/Thunar/uca.xml, identified by <unique-id>key</unique-id>;
//              Thunar runs the command with sh -c and puts %f there shell-quoted
//
// Every file written carries a line naming the verb's key; Remove takes away only files that carry it and
// only the action of uca.xml whose unique-id is the key, so that what the user made stays. uca.xml is
// merged, never rewritten: its text outside our actions stays byte for byte, a file that is not a Thunar
// action list is left alone with an error, and each write replaces the file in one rename. When Thunar has
// no uca.xml yet, the first verb starts from the system's default file (when Thunar is installed, it has
// one), so Thunar's own default actions are not lost; with neither, Thunar is not installed and nothing is
// written for it.
//
// Threading: one object per call on any thread; two processes writing uca.xml at once may lose one's verb.
#pragma once

#include <string>

// One folder verb.
struct FolderVerb
{
    std::string sKey;     // "zufinderSearch": file names and ids; letters and digits only
    std::string sCaption; // "Zu-Finder": the menu item
    std::string sOption;  // "Search": the program starts with "/Search" and the folder
};

class CFolderVerbFiles
{
public:
    // Where the four file managers read their files.
    struct Places
    {
        std::string sDolphin;       // the service-menu folder, ending with '/'
        std::string sNautilus;      // the scripts folder
        std::string sNemo;          // the actions folder
        std::string sThunarUca;     // the user's uca.xml
        std::string sThunarDefault; // the system's uca.xml that Thunar starts from ("" none)
    };
    // The places below UserDataHome and UserConfigHome (ZuPaths.h), the default uca.xml from the system's
    // config folders.
    static Places DefaultPlaces();

    explicit CFolderVerbFiles(Places places = DefaultPlaces()) : m_places(std::move(places)) {}

    // Writes the verb's four entries for the executable sExe (folders are created as needed). True when each
    // was written (Thunar's counts as written when Thunar is not installed); false with sError naming each
    // entry that was not (the others are written).
    bool Write(const FolderVerb& verb, const std::string& sExe, std::string& sError) const;
    // Removes what Write wrote for the key. True when none of it is left; false with sError otherwise.
    bool Remove(const FolderVerb& verb, std::string& sError) const;

    // The paths of the verb's files (uca.xml is shared by all verbs).
    std::string DolphinPath(const FolderVerb& verb) const;
    std::string NautilusPath(const FolderVerb& verb) const;
    std::string NemoPath(const FolderVerb& verb) const;

    // The files' texts.
    static std::string DolphinText(const FolderVerb& verb, const std::string& sExe);
    static std::string NautilusText(const FolderVerb& verb, const std::string& sExe);
    static std::string NemoText(const FolderVerb& verb, const std::string& sExe);
    // The <action> element for uca.xml, ending with a line break.
    static std::string ThunarActionText(const FolderVerb& verb, const std::string& sExe);

    // The uca.xml text sXml with the actions whose unique-id is sKey taken out (each with the line break
    // after it), and sAction (when not empty) put in place of the first of them, or before the closing
    // </actions> when there was none. False with sError, sOut
    // untouched, when sXml is not one <actions> element.
    static bool MergeUca(const std::string& sXml, const std::string& sKey, const std::string& sAction,
                         std::string& sOut, std::string& sError);
    // The text of a uca.xml that holds no action.
    static std::string EmptyUca();

    // The marker line every written file carries for the key.
    static std::string MarkerLine(const std::string& sKey);

private:
    bool WriteThunar(const FolderVerb& verb, const std::string& sAction, std::string& sError) const;

    Places m_places;
};
