// The text engine of the text tool, the viewer's "Show..." menu and the file analyzer: conversions that
// rewrite one text in place (pirate speak, reversal, alternating case, sorting lines, trimming or cutting
// lines at a token, deleting lines that have or lack a token) and a line-frequency analysis that splits a
// text into lines or records, optionally cuts, masks and filters each one, counts equal ones and writes a
// report; over one text, or over many files with a combined "All Files" list.
//
// Texts are UTF-8. A line ends at LF, CR LF or a lone CR, and every text this engine writes ends its lines
// with LF. "Characters" are code points (a byte outside well-formed UTF-8 counts as one), so reversal,
// masking and cutting never split a character. Case-insensitive token searches fold ASCII letters only.
//
// Threading: the conversions are pure and thread-safe. One CTextConvert object serves one analysis at a
// time; AnalyzeFiles is meant for a worker thread: it reports through the progress callback (on the
// calling thread, at most every 40 ms) and stops at the next line or record once its stop token is set.
// Nothing touches the database or the settings, and nothing writes files.
#pragma once

#include <cstdint>
#include <functional>
#include <stop_token>
#include <string>
#include <string_view>
#include <vector>

class CTextConvert
{
public:
    // How a text is cut into the units that the frequency analysis counts.
    enum LineMode
    {
        kRecords = 0, // records from sRecordStart through the next sRecordEnd, both tokens included
        kLines = 1,   // lines ended by LF, CR LF or CR
        kLinesLf = 2, // lines ended by LF alone (a CR stays in its line until the line is trimmed)
        kLinesBr = 3, // pieces between "<br>" tags (the tag itself belongs to no piece)
    };

    // The choices of one multi-file analysis. The defaults are those of the single-text analysis.
    struct Options
    {
        int nLineMode = kLines;
        bool bLowerCase = true;   // lower-case every line before counting (Unicode lower case)
        bool bMaskDigits = false; // every run of digits (and asterisks beside it) becomes one "*"
        int nMaskRight = -1;      // rightmost characters made "x" in the run-wide count (never the first); -1 none
        int nSkipChars = -1;      // characters cut from the front of each longer line or record; -1 none
        std::string sContaining;  // only lines holding it are counted (case-sensitive); "" all
        bool bHeaderOnly = false; // count only each text's head, up to and including the first sContaining
        std::string sRecordStart, sRecordEnd; // the record tokens of kRecords
        std::string sInnerStart, sInnerEnd;   // the part of a line between them is kept alone or masked
        bool bKeepInner = true;               // true: the line becomes the text between the inner tokens; false: masked
        int nMinCount = 1;                    // entries counted fewer times are left out of the report
        bool bShowCount = true;               // entries carry their count
        bool bCountFirst = true;              // "%d-%s" (count first) instead of "%s (%d times)"
        bool bRank = false;                   // the All Files list numbers its entries "#1: ", "#2: " ...
        bool bFirstMatch = false;             // the All Files list names the file in which each line was first counted
        int nSizeCap = 10; // the per-file part of the report is cut at this many MB; 0 or less: no cap
    };

    // Progress of AnalyzeFiles: the text ("File 3: 40%") and the bar's value, 0 to 100.
    using ProgressFn = std::function<void(const std::string& sText, double dPercent)>;

    // ---- Conversions; each rewrites its text, the line-based ones end every line they write with LF.

    // out receives text with words replaced by pirate words; words are cut at space, comma, full stop and
    // semicolon, and each word is followed by the one delimiter that ended it (a run of delimiters keeps
    // only its first). The same text always gives the same result.
    static void PirateSpeak(const std::string& text, std::string& out);
    // bByLine false: the whole text reversed character by character (so CR LF becomes LF CR). bByLine true:
    // each line reversed and followed by LF; a last line without a line break keeps none.
    static void ReverseCharacters(std::string& text, bool bByLine);
    // Swaps the case of every ASCII letter at an odd character index (0-based over the whole text).
    static void MakeRandomCase(std::string& text);
    // The text becomes its lines, trimmed, empty ones dropped, sorted ignoring case (equal lines all kept,
    // in their order), each written as four spaces, the line and LF; then one more LF.
    static void SortLines(std::string& text);
    // nMode 0: every line trimmed at both ends. nMode 1 with an empty token: every line loses its first
    // character. nMode 1 with a token (found ignoring case): a line that holds it keeps the part from the
    // token on (bAfter false) or the part up to and including the token (bAfter true); a line without it
    // stays whole. Lines empty after this are dropped; each other is written with LF; then one more LF.
    static void EatLines(std::string& text, int nMode, const std::string& sToken, bool bAfter);
    // Keeps the lines (untrimmed) that contain the token, ignoring case (bHaving false), or that lack it
    // (bHaving true), each with LF; then one more LF.
    static void DeleteLines(std::string& text, const std::string& sToken, bool bHaving);

    // The number of distinct words of sText, compared by their lower-case forms (zu::LowerText); a word is
    // a run of characters other than blanks, tabs, line breaks, vertical tabs and form feeds. It takes a
    // lower-case copy of the text and 4 bytes a word (a word and its blank take 2 bytes at least).
    static std::size_t DistinctWords(std::string_view sText);

    // ---- Line frequency

    // The text becomes its line-frequency report: every distinct line (trimmed, lower-cased, empty lines
    // left out) as four spaces, "<count>-<line>" and LF, the most frequent first (equal counts by line),
    // then one more LF; an empty text gives "\n". The report is cut at nSizeCap MB (0 or less: no cap).
    // The tokens and nSkipChars act as in Options. Returns the number of distinct lines.
    int AnalyzeFrequency(std::string& text, const std::string& sRecordStart = {}, const std::string& sRecordEnd = {},
                         const std::string& sContaining = {}, int nSkipChars = -1, const std::string& sInnerStart = {},
                         const std::string& sInnerEnd = {}, int nSizeCap = 3, bool bKeepInner = true);

    // Analyses every file of arrFiles (read whole, up to kMaxFileBytes) and writes sReport: the All Files
    // list (every line counted over all files, its count at least nMinCount), an empty line, then one
    // section per file (its path, an empty line, the column header and its own entries; a file that cannot
    // be read gives its path and the reason instead, and the run goes on). With no file, sReport becomes
    // empty; when stopped, "Analysis canceled.". Returns the number of distinct lines over all files of
    // the last file analysed (0 when none was, or when stopped).
    int AnalyzeFiles(const Options& opt, const std::vector<std::string>& arrFiles, std::string& sReport,
                     std::stop_token stop = {}, const ProgressFn& fnProgress = {});

    // The column header of a file's section.
    static constexpr const char* kColumnHeader =
        "<Frequency> <--------------------------Line----------------------------->";
    static constexpr uint64_t kMaxFileBytes = 104857600;

    // Seam for tests: the clock of the progress reports, in milliseconds.
    std::function<int64_t()> m_fnNowMs;

private:
    struct Core;
    int CountFrequency(Core& core, const std::string& sText, const std::string& sLabel, std::string& out,
                       double dFilePercent, const std::string& sProgressLabel);

    std::size_t m_nOutputStop = 0; // a report longer than this is written no further (0: no bound)
    double m_dProcessed = 0;       // characters passed in the current analysis, over all its texts
    int64_t m_nLastProgress = 0;   // time of the last progress report, ms
};
