// Search within the listed results: the bucket cutter, the three modes and the report.
#include "tools/CSearchWithin.h"
#include "platform/ZuRegularFile.h"

#include "base/util/ZuStrings.h"
#include "platform/ZuTime.h"

#include <fmt/format.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <set>

#include <sys/stat.h>

namespace {

char LowerC(char c)
{
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c;
}

std::string Lower(std::string s)
{
    for (char& c : s) {
        c = LowerC(c);
    }
    return s;
}

// The next occurrence of sLowerNeedle in s from nFrom on, ASCII case-insensitive.
size_t FindNoCase(const std::string& s, const std::string& sLowerNeedle, size_t nFrom)
{
    if (sLowerNeedle.empty() || s.size() < sLowerNeedle.size()) {
        return std::string::npos;
    }
    // Adding the needle length keeps s[i + k] inside the text, and a start past the last fit
    // returns npos. Characters are lowered as they are compared, so the position is valid in the
    // original text without a lowered copy.
    for (size_t i = nFrom; i + sLowerNeedle.size() <= s.size(); ++i) {
        size_t k = 0;
        while (k < sLowerNeedle.size() && LowerC(s[i + k]) == sLowerNeedle[k]) {
            ++k;
        }
        if (k == sLowerNeedle.size()) {
            return i;
        }
    }
    return std::string::npos;
}

bool IsWordChar(char c)
{
    // Bytes from 0x80 up count as word characters, so a word with UTF-8 letters such as "Größe" is
    // not cut inside a character.
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_' ||
           (static_cast<unsigned char>(c) >= 0x80);
}

// The file's text, at most nMax bytes; false when it cannot be opened.
bool ReadText(const std::string& sPath, uint64_t nMax, std::string& sOut)
{
    std::string sError;
    return zu::ReadRegularFile(sPath, static_cast<int64_t>(nMax), sOut, sError);
}

bool LessNoCase(const std::string& a, const std::string& b)
{
    const std::string la = Lower(a), lb = Lower(b);
    // Texts equal but for case fall back to byte order, so "ABC" comes before "abc" and sorting
    // gives one fixed order.
    return la != lb ? la < lb : a < b;
}

zu::Status Canceled()
{
    return zu::Status::Cancelled("Canceled by the user");
}

} // namespace

// ---- CTtRequest -----------------------------------------------------------------------------------------

void CTtRequest::SetDefaults(TTOOL_MODE eMode)
{
    // Resets the options of the given mode and then those shared by the modes; the other modes'
    // options and the search texts keep their values.
    switch (eMode) {
    case ttmContent:
        m_nFileBuck = 0;
        m_nFileBuckLinePos = 20;
        m_nBuckLines = 1;
        m_bBuckOncePerFile = false;
        m_bBuckWhenAlsoText = false;
        m_nFileAction = 0;
        m_bHideNewlines = false;
        break;
    case ttmPaths:
        m_nPathBuck = 0;
        m_nPathBuckLinePos = 20;
        m_nPathAction = 0;
        break;
    case ttmCompare:
        m_nDupAction = 0;
        break;
    }
    m_bShowNonMatch = false;
    m_bBuckLowerCase = false;
    m_bBuckHideNumbers = false;
    m_bSortByFrequency = false;
    m_bPrefixFrequency = false;
    m_bAppendFrequency = false;
}

std::vector<std::string> CTtRequest::DupActionTexts()
{
    // The position of a text is the number stored in m_nDupAction: WantsReport takes 0 to 2 as
    // reports, and Compare removes rows for 3 and 4. Reordering the texts would change what a
    // choice does.
    return {"Report (list unique files)", "Report (do not list unique files)", "Report (exclude duplicate files)",
            "Keep only files that have a duplicate", "Remove duplicates (keep the first of each group)"};
}

std::vector<std::string> CTtRequest::ActionTexts()
{
    return {"Report", "Remove matching rows", "Remove non-matching rows"};
}

std::vector<std::string> CTtRequest::BuckTexts(const std::string& sFirst)
{
    // The positions are the case numbers of the cut in BucketizeText, so both must change
    // together. The caller words choice 0, which takes the whole line.
    return {sFirst,
            "From the text to the line end",
            "From the text, [position] characters",
            "From character [position] to the line end",
            "From the line start to the text",
            "The word holding the text",
            "[position] characters before the text, and the text",
            "The first [position] characters",
            "Every line"};
}

int CTtRequest::BuckLinesChoices()
{
    return 10;
}

// ---- CTextTool ------------------------------------------------------------------------------------------

void CTextTool::BucketizeText(const CTtRequest& req, CTtResponse& resp)
{
    // One cutter serves both modes: m_sInput is a file's text or a folder path, and the mode picks
    // which options apply. A bucket is the piece of text cut for one hit or line; equal pieces
    // share a counter in m_mapBuckets, and m_sBucket keeps the last piece counted.
    const bool bPaths = req.m_eMode == ttmPaths;
    const int nBuck = bPaths ? req.m_nPathBuck : req.m_nFileBuck;
    const int nAction = bPaths ? req.m_nPathAction : req.m_nFileAction;
    // A negative position becomes 0 before the cast, which would otherwise make it huge.
    const size_t nPos = static_cast<size_t>(std::max(0, bPaths ? req.m_nPathBuckLinePos : req.m_nFileBuckLinePos));
    const int nLines = bPaths ? 1 : std::max(1, req.m_nBuckLines);
    const bool bOnce = !bPaths && req.m_bBuckOncePerFile;
    const std::string& s = req.m_sInput;
    // A choice that cuts without the search text ignores it while it only reports.
    const std::string sNeedle =
        CTtRequest::BuckUsesSearch(nBuck) || nAction != 0 ? Lower(req.m_sSearch) : std::string();
    const std::string sAlso = Lower(req.m_sBuckWhenAlsoText);

    auto lineStart = [&](size_t i) {
        // Searching back from i - 1 leaves a newline at i itself to the line it ends; i = 0 is
        // answered first because i - 1 would wrap.
        const size_t n = i == 0 ? std::string::npos : s.rfind('\n', i - 1);
        return n == std::string::npos ? 0 : n + 1;
    };
    auto lineEnd = [&](size_t i) {
        const size_t n = s.find('\n', i);
        size_t e = n == std::string::npos ? s.size() : n;
        // Drops the carriage return of a CRLF ending, so "ab" before CRLF ends at 2. Requiring e >
        // i keeps the end from falling before i, so that e - i cannot wrap.
        if (e > i && e > 0 && s[e - 1] == '\r') {
            --e;
        }
        return e;
    };
    auto cut = [&](size_t nHit, size_t nHitLen) {
        const size_t a = lineStart(nHit);
        const size_t e = lineEnd(nHit);
        const std::string sLine = s.substr(a, e - a);
        std::string b;
        // For the line "key=Value 42" and the hit "Value" at 4, choice 1 gives "Value 42", 2 with
        // position 3 "Val", 3 with position 4 "Value 42", 4 "key=", 5 "Value", 6 with position 2
        // "y=Value", and 7 with position 3 "key".
        switch (nBuck) {
        case 1:
            b = s.substr(nHit, e - nHit);
            break;
        case 2:
            b = s.substr(nHit, std::min(nPos, e - nHit));
            break;
        case 3:
            b = nPos < sLine.size() ? sLine.substr(nPos) : std::string();
            break;
        case 4:
            b = s.substr(a, nHit - a);
            break;
        case 5: {
            // The hit grows both ways over word characters but not past its line: a search for
            // "alu" in "key=Value 42" gives "Value".
            size_t l = nHit, r = nHit + nHitLen;
            while (l > a && IsWordChar(s[l - 1])) {
                --l;
            }
            while (r < e && IsWordChar(s[r])) {
                ++r;
            }
            b = s.substr(l, r - l);
            break;
        }
        case 6: {
            const size_t l = nHit - std::min(nPos, nHit - a);
            b = s.substr(l, nHit + nHitLen - l);
            break;
        }
        case 7:
            b = sLine.substr(0, std::min(nPos, sLine.size()));
            break;
        default: // 0 and 8: the whole line
            b = sLine;
            break;
        }
        // Further lines of a bucket of several.
        size_t nNext = e;
        // nNext stands at a line end, so a turn finds the newline, steps over it and takes one
        // more line, until the text ends. Buckets may overlap: cutting two lines at every line of
        // A, B, C gives A with B, B with C, and C alone.
        for (int i = 1; i < nLines && nNext < s.size(); ++i) {
            nNext = s.find('\n', nNext);
            if (nNext == std::string::npos) {
                break;
            }
            ++nNext;
            const size_t ee = lineEnd(nNext);
            b += (req.m_bHideNewlines ? " " : "\n") + s.substr(nNext, ee - nNext);
            nNext = ee;
        }
        // Lower-casing and digit hiding come before counting, so they merge pieces: with both on,
        // "Error 404" and "error 500" become "error ###". One # stands for one digit, so 12 and
        // 123 stay apart.
        if (req.m_bBuckLowerCase) {
            b = Lower(b);
        }
        if (req.m_bBuckHideNumbers) {
            for (char& c : b) {
                if (c >= '0' && c <= '9') {
                    c = '#';
                }
            }
        }
        return b;
    };
    auto count = [&](std::string b) {
        // The extra text is looked for in the finished piece, after cutting, lower-casing and
        // digit hiding, not in the whole line or file.
        if (!req.m_bBuckWhenAlsoText || sAlso.empty() || FindNoCase(b, sAlso, 0) != std::string::npos) {
            // A blank piece gets a name because the callers read an empty m_sBucket as no match.
            // The trim serves this test alone; other pieces keep their outer spaces.
            if (zu::Trim(b).empty()) {
                b = "(Empty)";
            }
            ++resp.m_mapBuckets[b];
            resp.m_sBucket = b;
        }
    };

    if (sNeedle.empty()) {
        // Every line is a bucket (paths: the one path).
        for (size_t i = 0; i <= s.size();) {
            // A final newline starts no further line, so "a" and "b", each ended by a newline,
            // give two buckets. At i = 0 an empty text passes once.
            if (i == s.size() && i > 0) {
                break;
            }
            count(cut(i, 0));
            if (bOnce || bPaths) {
                break;
            }
            const size_t n = s.find('\n', i);
            if (n == std::string::npos) {
                break;
            }
            i = n + 1;
        }
        return;
    }
    size_t nLastLine = std::string::npos;
    // The next search starts after the hit, so hits do not overlap: "aa" is found twice in "aaaa".
    for (size_t nHit = FindNoCase(s, sNeedle, 0); nHit != std::string::npos;
         nHit = FindNoCase(s, sNeedle, nHit + sNeedle.size())) {
        // Whole-line choices count a line once, however often it holds the text.
        if (nBuck == 0 || nBuck == 3 || nBuck == 7 || nBuck == 8) {
            // Hits come in rising order, so remembering the last line start is enough to spot a
            // repeat; npos cannot be a line start.
            const size_t a = lineStart(nHit);
            if (a == nLastLine) {
                continue;
            }
            nLastLine = a;
        }
        count(cut(nHit, sNeedle.size()));
        if (bOnce) {
            break;
        }
    }
}

// ---- CSearchWithin --------------------------------------------------------------------------------------

bool CSearchWithin::WantsReport(const CTtRequest& req)
{
    switch (req.m_eMode) {
    case ttmContent:
        return req.m_nFileAction == 0;
    case ttmPaths:
        return req.m_nPathAction == 0;
    default:
        return req.m_nDupAction >= 0 && req.m_nDupAction <= 2;
    }
}

CSearchWithin::Outcome CSearchWithin::Content(const CTtRequest& reqIn, CTtResponse& resp,
                                              const std::vector<Row>& arrRows, CDupProgress* pProgress,
                                              std::stop_token stop)
{
    CTtRequest req = reqIn;
    req.m_eMode = ttmContent;
    req.m_nBuckLines = std::max(1, req.m_nBuckLines);
    Outcome out;
    if (pProgress != nullptr) {
        pProgress->Display(2, "Zu-Finder 26.0 - Analyzing...");
    }
    const int n = static_cast<int>(arrRows.size());
    int64_t nLastMs = zu::SteadyNowMs() - 1000;
    // Rows run from last to first, so arrRemove holds falling indexes, and erasing in that order
    // leaves the remaining ones valid.
    for (int r = n - 1; r >= 0; --r) {
        if (stop.stop_requested() || (pProgress != nullptr && pProgress->CanceledByUser(false))) {
            out.status = Canceled();
            break; // the rows done so far make the report
        }
        if (pProgress != nullptr && zu::SteadyNowMs() - nLastMs > 40) {
            nLastMs = zu::SteadyNowMs();
            // The extra 1 above and below keeps p between 0 and 100, so the upper bound p + 1
            // stays within 100; with three rows p runs 75, 50, 25.
            const double p = (r + 1.0) / (n + 1.0) * 100.0;
            pProgress->Display(5, fmt::format("File {}", r + 1));
            pProgress->Display(static_cast<int>(p), static_cast<int>(p) + 1, fmt::format("File {}", r + 1));
        }
        const Row& row = arrRows[static_cast<size_t>(r)];
        const std::string sPath = row.sFolder + row.sName;
        if (row.sName.empty() || !ReadText(sPath, kMaxRead, req.m_sInput)) {
            continue; // cannot be opened: no count, no non-match
        }
        // BucketizeText writes m_sBucket just when it counts something, so without this clearing a
        // file without a match would pass for a match through the previous file's bucket.
        resp.m_sBucket.clear();
        // An empty file is not cut at all and so falls under the no-match bucket, not "(Empty)".
        if (!req.m_sInput.empty()) {
            req.m_sSearch = req.m_sFileSearch;
            CTextTool::BucketizeText(req, resp);
        }
        if (resp.m_sBucket.empty()) {
            resp.m_sBucket = kNoMatch;
            ++resp.m_mapBuckets[kNoMatch];
            if (req.m_nFileAction == 2) {
                out.arrRemove.push_back(r);
            } else if (req.m_bShowNonMatch) {
                out.arrNonMatch.push_back(sPath);
            }
            continue;
        }
        if (req.m_nFileAction == 1) {
            out.arrRemove.push_back(r);
        }
        ++out.nCount;
    }
    req.m_sInput.clear();
    return out;
}

CSearchWithin::Outcome CSearchWithin::Paths(const CTtRequest& reqIn, CTtResponse& resp, const std::vector<Row>& arrRows)
{
    CTtRequest req = reqIn;
    req.m_eMode = ttmPaths;
    Outcome out;
    std::set<std::string> setNonMatch;
    for (int r = static_cast<int>(arrRows.size()) - 1; r >= 0; --r) {
        const Row& row = arrRows[static_cast<size_t>(r)];
        if (row.sFolder.empty()) {
            continue;
        }
        req.m_sInput = row.sFolder;
        req.m_sSearch = req.m_sPathSearch;
        resp.m_sBucket.clear();
        CTextTool::BucketizeText(req, resp);
        if (resp.m_sBucket.empty()) {
            resp.m_sBucket = kNoMatch;
            // Counts rows, while the set lists a folder once: three files in one non-matching
            // folder add 3 here and at most one path there.
            ++resp.m_mapBuckets[kNoMatch];
            if (req.m_nPathAction == 2) {
                out.arrRemove.push_back(r);
            } else if (req.m_bShowNonMatch) {
                setNonMatch.insert(row.sFolder); // each folder once
            }
            continue;
        }
        if (req.m_nPathAction == 1) {
            out.arrRemove.push_back(r);
        }
        ++out.nCount;
    }
    out.arrNonMatch.assign(setNonMatch.begin(), setNonMatch.end());
    return out;
}

// Finds duplicates among the rows in three stages: sizes are read and counted, files sharing a
// size are queued in the engine, and AnalyzeGroups works through the queue. A stop during any
// stage returns with no rows to remove, so a partial comparison cannot shorten the list. Content
// differs: it keeps the removals found before the stop.
CSearchWithin::Outcome CSearchWithin::Compare(const CTtRequest& req, const std::vector<Row>& arrRows,
                                              CDupProgress* pProgress, std::stop_token stop)
{
    Outcome out;
    const int64_t n = static_cast<int64_t>(arrRows.size());
    if (n == 0) {
        return out;
    }
    std::vector<std::string> arrGroupList;
    CDupEngine engine(false);
    engine.Start(&arrGroupList, req.m_nDupAction == 2 ? 2 : 0);
    engine.m_pProgress = pProgress;
    engine.m_stop = stop;
    if (pProgress != nullptr) {
        pProgress->Display(2, "Zu-Finder 26.0 - Findwell (1/2) Building List...");
    }
    // The progress total leaves room after the two passes: for 1000 rows it is 3600, of which the
    // passes use 2000.
    const int64_t t = static_cast<int64_t>(static_cast<double>(n) * 3.6);
    std::vector<std::string> arrPaths(static_cast<size_t>(n));
    std::vector<uint64_t> arrSizes(static_cast<size_t>(n));
    std::map<uint64_t, int> mapSizes;
    double dSum = 0;
    for (int64_t i = 0; i < n; ++i) {
        if (engine.UpdateProgress_IsCanceled("File Duplicates 1. Scan by Size...", i, t)) {
            out.status = Canceled();
            return out;
        }
        const Row& row = arrRows[static_cast<size_t>(i)];
        arrPaths[static_cast<size_t>(i)] = row.sFolder + row.sName;
        struct stat st
        {
        };
        // A missing file, or one that is not regular, gets size 0 and is thereby kept out of the
        // comparison below.
        const uint64_t nSize =
            ::stat(arrPaths[static_cast<size_t>(i)].c_str(), &st) == 0 && S_ISREG(st.st_mode) ? st.st_size : 0;
        arrSizes[static_cast<size_t>(i)] = nSize;
        dSum += static_cast<double>(nSize);
        ++mapSizes[nSize];
    }
    for (int64_t i = 0; i < n; ++i) {
        if (engine.UpdateProgress_IsCanceled("File Duplicates 2. Queue Possible Duplicates...", n + i, t)) {
            out.status = Canceled();
            return out;
        }
        const uint64_t nSize = arrSizes[static_cast<size_t>(i)];
        // A size held once can have no duplicate, so those files need no comparison. For sizes 10,
        // 20 and 10 the first and third files are queued, and the second becomes a group of its
        // own unless action 1 leaves it out. Empty files are not paired with one another.
        if (nSize > 0 && mapSizes[nSize] > 1) {
            engine.AddFileBySize(nSize, arrPaths[static_cast<size_t>(i)]);
        } else if (req.m_nDupAction != 1) {
            arrGroupList.push_back("    " + arrPaths[static_cast<size_t>(i)] + "\n"); // a group of one file
        }
        ++out.nCount;
    }
    engine.m_nFileCount = n;
    engine.m_bMarkPaths = true;
    const bool bOk = engine.AnalyzeGroups(n, fmt::format("File Duplicates 3. Analyzing [{}]...", zu::GroupThousands(n)),
                                          dSum / 1024.0);
    if (!bOk) {
        out.status = Canceled();
        return out;
    }
    if (req.m_nDupAction == 3 || req.m_nDupAction == 4) {
        for (int64_t i = n - 1; i >= 0; --i) {
            const std::string& sPath = arrPaths[static_cast<size_t>(i)];
            // Action 3 removes rows missing from the duplicate set, which takes in the files of
            // size 0 since they were not queued; action 4 removes the later members of groups and
            // so keeps the first.
            const bool bRemove = req.m_nDupAction == 3 ? engine.m_AllDupPaths.count(sPath) == 0
                                                       : engine.m_LaterDupPaths.count(sPath) > 0;
            if (bRemove) {
                out.arrRemove.push_back(static_cast<int>(i));
            }
        }
    }
    if (WantsReport(req)) {
        out.sReport = engine.m_ScanReport;
    }
    return out;
}

std::string CSearchWithin::Report(const CTtRequest& req, const CTtResponse& resp, bool bPaths, int nCount,
                                  std::vector<std::string> arrNonMatch)
{
    if (resp.m_mapBuckets.empty()) {
        return {};
    }
    struct Line
    {
        int nCount;
        std::string sBucket;
    };
    std::vector<Line> arrLines;
    for (const auto& [sBucket, nN] : resp.m_mapBuckets) {
        if (nN >= 0) {
            arrLines.push_back({nN, sBucket});
        }
    }
    // Stable sorting leaves buckets of equal count in the order the map gave them.
    if (req.m_bSortByFrequency) {
        std::stable_sort(arrLines.begin(), arrLines.end(),
                         [](const Line& a, const Line& b) { return a.nCount > b.nCount; });
    } else {
        std::stable_sort(arrLines.begin(), arrLines.end(),
                         [](const Line& a, const Line& b) { return LessNoCase(a.sBucket, b.sBucket); });
    }
    std::string s;
    s.reserve(1048576);
    s += "Findwell\n\n";
    if (req.m_bBuckLowerCase) {
        s += "Bucketize lower case: True (May decrease buckets)\n";
    }
    if (bPaths) {
        if (!CTtRequest::BuckUsesSearch(req.m_nPathBuck)) {
            s += "\n";
        } else {
            s += "Search path for: \"" + req.m_sPathSearch + "\"\n";
            s += "Include occurrences(s) of [" + req.m_sPathSearch + "]\n";
        }
    } else {
        if (CTtRequest::BuckUsesSearch(req.m_nFileBuck)) {
            s += "Search file content for: \"" + req.m_sFileSearch + "\"\n";
        }
        if (req.m_bBuckOncePerFile) {
            s += "Bucketize once per file: True (search for text, once per file)\n";
        }
        s += fmt::format("Include {} newline(s)\n", req.m_nBuckLines);
        if (req.m_bBuckWhenAlsoText) {
            s += "Bucketize when also text \"" + req.m_sBuckWhenAlsoText + "\"\n";
        }
    }
    // As Content and Paths count, nCount holds matching rows, while the bucket number includes the
    // no-match bucket: two matches sharing one bucket and one non-match give Files=2 and
    // Buckets=2.
    s += fmt::format("Count: Included Files={}\nCount: Output Buckets={}\n\n", nCount, arrLines.size());
    const std::string sName = std::string(bPaths ? "Path" : "Line") + (req.m_bAppendFrequency ? " (Frequency)" : "");
    s += std::string(req.m_bPrefixFrequency ? "<Frequency>   <" : "<") + std::string(38, '-') + sName +
         std::string(38, '-') + ">\n";
    const std::string sIndent(14, ' ');
    for (const Line& line : arrLines) {
        const std::string sCount = std::to_string(line.nCount);
        if (req.m_bPrefixFrequency) {
            // Pads to 12 columns: "42" gets ten spaces. A count of 12 or more digits gets none,
            // and the test keeps the unsigned difference from wrapping.
            s += sCount + std::string(sCount.size() < 12 ? 12 - sCount.size() : 0, ' ');
        }
        if (req.m_bHideNewlines) {
            s += line.sBucket;
        } else {
            // The bucket is split at its newlines and the pieces are trimmed: for lines a, b and
            // c, a goes at the current column, and b and c follow on lines of their own behind 14
            // spaces.
            const std::string b = zu::Trim(line.sBucket);
            size_t nStart = 0;
            bool bFirst = true;
            for (size_t nl = b.find('\n'); nl != std::string::npos; nl = b.find('\n', nStart)) {
                const std::string sPiece = zu::Trim(b.substr(nStart, nl - nStart), " ") + "\n";
                s += (bFirst ? "" : sIndent) + sPiece;
                bFirst = false;
                nStart = nl + 1;
            }
            const std::string sRest = zu::Trim(b.substr(nStart), " ");
            if (!sRest.empty()) {
                s += sIndent + sRest;
            }
        }
        if (req.m_bAppendFrequency) {
            s += " (" + sCount + ")";
        }
        s += "\n";
    }
    s += "\n";
    // The list came by value, so sorting leaves the caller's copy alone, and the numbers from 1
    // follow the sorted order.
    std::sort(arrNonMatch.begin(), arrNonMatch.end(), LessNoCase);
    for (size_t i = 0; i < arrNonMatch.size(); ++i) {
        s += fmt::format("Non-match {} #{}: {}\n", bPaths ? "Path" : "File", i + 1, arrNonMatch[i]);
    }
    return s;
}
