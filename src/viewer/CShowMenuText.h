// The texts that the viewer's "Show..." menu generates for the file on show: the properties block (name,
// folder, size, the three times, with an optional checksum part above them) and the checksum's result,
// duration and time lines. No window: the panel's menu (viewer/ui/CShowMenu.h) runs the commands and puts
// each text into a tab named "<file>-><item>".
//
// Threading: pure functions, apart from the file's stat in BuildFileProperties.
#pragma once

#include "base/index/CFullTextIndexer.h"

#include <cstdint>
#include <ctime>
#include <string>
#include <vector>

namespace zu::viewer {

// The checksum part's lines, as the checksum command fills them.
struct CChecksumLines
{
    std::string sResult;    // "<label>: <digest>\r\n", or the verify's PASS / FAIL lines
    std::string sDuration;  // "Calculation Duration:  <s> seconds"
    std::string sTime;      // "Calculation Performed: <local time>"
    std::string sReference; // "Checksum information: <address>"
    double dSeconds = 0;    // the hash's duration, at least 0.00001
};

// The size line's text for nBytes: the size in kilobytes as the tools format it ("12.50 KB", "3.10 MB"),
// with "(<whole KB> KB)" appended where that text has no "KB" in it.
std::string PropertiesSizeText(int64_t nBytes);
// A local time as the properties show it (the locale's date and time).
std::string PropertiesTime(std::time_t t);

// The properties block of sFolder + sName:
// "\r\n<checksum part> Filename:  <name>\r\n Path:         <folder>\r\n Size:         <size>\r\n\r\n
//  Created    <t>\r\n Modified   <t>\r\n Accessed   <t>\r\n\r\n". The checksum part is empty when
// pChecksum is null; with bNoChecksum or an empty result it is the result line alone; else the result,
// duration with the speed in whole MB per second, time and reference lines. A file whose attributes cannot
// be read gives "File is locked: " + the path as the whole block. Created is the file system's birth time
// where it records one, else the status-change time.
std::string BuildFileProperties(const std::string& sFolder, const std::string& sName, bool bNoChecksum,
                                const CChecksumLines* pChecksum);

// The menu's commands.
enum EShowCmd : int
{
    kShowLinesFrequency = 1,
    kShowTextStatistics = 2,
    kShowWordsFrequency = 3,
    kShowCrc32 = 9,
    kShowGost = 10,
    kShowSha2 = 15, // the same as kShowSha2_256
    kShowSha2_256 = 17,
    kShowSha2_384 = 18,
    kShowSha2_512 = 19,
    kShowLower = 20,
    kShowRandomCase = 21,
    kShowUpper = 22,
    kShowReverse = 30,
    kShowSortLines = 31,
    kShowReverseByLine = 34,
    kShowPirate = 35,
    kShowProperties = 40,
    kShowMd2 = 111,
    kShowMd4 = 112,
    kShowMd5 = 113,
    kShowSha1 = 114,
    kShowVerify = 1000,
};

// One row of the menu: its submenu ("Analysis", "Checksum", "File Text", or "" for the menu itself), id
// and caption.
struct CShowMenuItem
{
    const char* pszSubmenu;
    int nId;
    const char* pszCaption;
};
// The rows in menu order.
const std::vector<CShowMenuItem>& ShowMenuItems();
// The analysis and text rows need a text (not loader 0 or 500); checksums and properties work on any file.
bool ShowItemEnabled(int nId, int nLoader);
// The caption of nId ("" for an unknown id); kShowSha2's is kShowSha2_256's, since its tab is that one.
std::string ShowItemCaption(int nId);

// How a checksum command hashes: CFileChecksum's algorithm id, the result's label and the address of a
// page about the algorithm.
struct CHashSetting
{
    int nHashId;
    const char* pszLabel;
    const char* pszReference;
};
// nullptr for an id that is no checksum.
const CHashSetting* HashSettingFor(int nId);

// The source tab of a result tab: its name before the first "->" ("a.txt->MD5" is "a.txt").
std::string SourceTabName(const std::string& sTabName);

// The checksum's lines from the hash's outcome: "Canceled by user" when cancelled, the duration and time
// lines when a digest came, "Could not calculate locked File" when none did. With a provided checksum
// (the verify dialog's, compared without regard to case) the result says PASS or FAIL.
CChecksumLines MakeChecksumLines(const CHashSetting& hash, std::string sDigest, bool bCancelled,
                                 const std::string& sProvided, double dSeconds, std::time_t tNow);

// The words of a text with their counts as "<count>-<word>\r\n" lines, the most frequent first (ties in
// word order).
std::string WordFrequencyText(const CFullTextIndexer::WordMap& mapWords);
// Counts of a text: characters, characters without blanks, words, lines, empty lines and the longest line.
std::string TextStatistics(const std::string& sText);
// The text upper-cased by the Unicode rules of the root locale (lower case is zu::LowerText).
std::string UpperText(const std::string& sText);

} // namespace zu::viewer
