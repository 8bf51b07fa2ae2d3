// The texts behind the viewer's file actions.
#include "viewer/CViewerSendText.h"

#include "platform/ZuQuoting.h"
#include "viewer/ZuViewerTypes.h"

#include <fmt/format.h>

namespace zu::viewer {

namespace {

// "12.5.2026__03-07.09PM" style pieces of the export's time texts.
std::string Hour12(const std::tm& tm)
{
    // Hours 0 and 12 both show as 12, and 13 as "01"; AmPm tells them apart.
    const int h = tm.tm_hour % 12 == 0 ? 12 : tm.tm_hour % 12;
    return fmt::format("{:02}", h);
}

const char* AmPm(const std::tm& tm)
{
    return tm.tm_hour < 12 ? "AM" : "PM";
}

} // namespace

bool SendMenuOpens(int nLoader, const std::string& sMessage)
{
    // Without a loader there is no text to send, but an error message alone is enough to open the
    // menu.
    return nLoader != kLoaderNone || !sMessage.empty();
}

std::vector<CSendMenuItem> SendMenuItems(bool bEmail, int nLoader, const std::string& sSelected,
                                         const std::string& sMessage)
{
    // A media file has a loader but no text, so its text entries are shown disabled, like those of
    // a file without a loader.
    const bool bText = nLoader != kLoaderNone && nLoader != kLoaderMedia;
    const auto nEnd = sSelected.find_last_not_of(" \t\r\n");
    // A selection of nothing but blanks and line ends counts as none.
    const bool bSel = nEnd != std::string::npos && nLoader != kLoaderMedia;
    std::vector<CSendMenuItem> arr;
    if (bEmail) {
        arr.push_back({kSendAttachment, "File As Attachment", true});
        // An item left at its defaults stands between two groups.
        arr.push_back({});
    }
    arr.push_back({kSendAllText, "All Text", bText});
    arr.push_back({kSendAllTextPath, "All Text + Path\\Filename", bText});
    arr.push_back({});
    arr.push_back({kSendSelected, "Selected Text", bSel});
    arr.push_back({kSendSelectedPath, "Selected Text + Path\\Filename", bSel});
    arr.push_back({});
    arr.push_back({kSendName, "Filename", true});
    arr.push_back({kSendPath, "Path\\Filename", true});
    arr.push_back({kSendFolder, "Path", true});
    if (!sMessage.empty()) {
        arr.push_back({});
        arr.push_back({kSendMessage, "Error Message", true});
    }
    return arr;
}

std::string ComposeText(int nChoice, const std::string& sNL, const CSendSource& src)
{
    // Sets the path apart from the text by a line of 27 plus signs and an empty line. sNL is used
    // only here; line ends inside the texts stay as they are.
    const std::string sSep = sNL + std::string(27, '+') + sNL + sNL;
    // These three choices need no tab, so they are answered before the null check; the others
    // return an empty string without one.
    switch (nChoice) {
    case kSendAllText:
        return src.sAllText;
    case kSendSelected:
        return src.sSelected;
    case kSendMessage:
        return src.sMessage;
    default:
        break;
    }
    if (src.pTab == nullptr) {
        return {};
    }
    const std::string sPath = CurrentFilePath(*src.pTab);
    switch (nChoice) {
    case kSendName:
        return src.pTab->name;
    case kSendPath:
        return sPath;
    case kSendFolder:
        return src.pTab->folder;
    case kSendAllTextPath:
        return sPath + sSep + src.sAllText;
    case kSendSelectedPath:
        return sPath + sSep + src.sSelected;
    default:
        // Choices without a case, such as kSendAttachment, have no text of their own.
        return {};
    }
}

std::string ExportFileName(const std::tm& tm)
{
    // tm counts months from 0 and years from 1900, hence the additions. Dots and dashes stand
    // where the file's content has slashes and colons, as a slash cannot be part of a file name.
    return fmt::format("Exported_{}.{}.{}__{}-{:02}.{:02}{}.txt", tm.tm_mon + 1, tm.tm_mday, tm.tm_year + 1900,
                       Hour12(tm), tm.tm_min, tm.tm_sec, AmPm(tm));
}

std::string ExportFileContent(const std::tm& tm, const std::string& sText)
{
    std::string sBody;
    sBody.reserve(sText.size());
    for (std::size_t i = 0; i < sText.size(); ++i) {
        if (sText[i] == '\r' && i + 1 < sText.size() && sText[i + 1] == '\n') {
            // Drops a '\r' only right before a '\n': "a\r\n" becomes "a\n", a lone '\r' stays, and
            // "\r\r\n" keeps its first '\r'.
            continue;
        }
        sBody += sText[i];
    }
    // The body goes in as an argument, not as part of the format, so braces in the text stay as
    // they are.
    return fmt::format(
        "Export By:     Zu-Finder 26.0.0\nExport On:     {}/{}/{} at {}:{:02}:{:02}{}\nExport Source: {}",
        tm.tm_mon + 1, tm.tm_mday, tm.tm_year + 1900, Hour12(tm), tm.tm_min, tm.tm_sec, AmPm(tm), sBody);
}

std::string MailSubject(const std::string& sName, bool bAttachment)
{
    return bAttachment ? "See Attached:  " + sName : sName;
}

std::vector<std::string> MailArgs(const std::string& sSubject, const std::string& sBody, const std::string& sAttachment)
{
    // Each switch and each value is an element of its own, so spaces or quotes in a subject need
    // no escaping here. An empty body or attachment leaves out its switch too.
    std::vector<std::string> arr{"--utf8", "--subject", sSubject};
    if (!sBody.empty()) {
        arr.insert(arr.end(), {"--body", sBody});
    }
    if (!sAttachment.empty()) {
        arr.insert(arr.end(), {"--attach", sAttachment});
    }
    return arr;
}

std::string MailtoUrl(const std::string& sSubject, const std::string& sBody)
{
    // Encoded because a raw '&' or '#' in the subject would end the field early. The URL carries
    // no recipient and no attachment.
    std::string s = "mailto:?subject=" + zu::PercentEncode(sSubject, false);
    if (!sBody.empty()) {
        s += "&body=" + zu::PercentEncode(sBody, false);
    }
    return s;
}

std::string FileUri(const std::string& sPath)
{
    return zu::FileUriOf(sPath);
}

} // namespace zu::viewer
