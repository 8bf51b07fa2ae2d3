// Search within the listed results ("Findwell"): over the rows a result list shows, three modes.
// - content (0): every listed file's text is searched; the places where the search text occurs are cut
//   into buckets (distinct snippets, counted);
// - paths (1): the same over each row's folder;
// - compare (2): the duplicate engine finds byte-identical files among the listed ones.
// Each mode reports (a text for a viewer tab) or filters the list (the rows that match, or those that do
// not, are to be removed). Nothing here touches a file or the index: the list's owner removes the rows.
//
// CTtRequest holds the user's choices, CTtResponse the buckets of one run, and CTextTool::BucketizeText
// cuts one text into buckets. The nine ways to cut a bucket ("Entire line" / "Entire path" and the
// others) are CTtRequest::BuckTexts; choices 3, 7 and 8 cut without the search text.
//
// Threading: the modes run on a worker; the request is a copy, progress and cancel come through
// CDupProgress and the stop token.
#pragma once

#include "platform/ZuStatus.h"
#include "tools/CDupEngine.h"

#include <cstdint>
#include <map>
#include <stop_token>
#include <string>
#include <vector>

enum TTOOL_MODE
{
    ttmContent = 0,
    ttmPaths = 1,
    ttmCompare = 2
};

struct CTtRequest
{
    std::string m_sInput;  // the text of one BucketizeText call (a folder, or a file's text)
    std::string m_sSearch; // the search text of that call
    int m_eMode = ttmContent;
    int m_nDupAction = 0; // 0..4, see DupActionTexts
    std::string m_sPathSearch;
    int m_nPathBuck = 0; // 0..8
    int m_nPathBuckLinePos = 20;
    int m_nPathAction = 0; // 0 report, 1 remove matching rows, 2 remove non-matching rows
    std::string m_sFileSearch;
    int m_nFileBuck = 0;
    int m_nFileBuckLinePos = 20;
    int m_nBuckLines = 1; // lines in a content bucket (>= 1)
    bool m_bBuckOncePerFile = false;
    bool m_bBuckWhenAlsoText = false;
    std::string m_sBuckWhenAlsoText;
    int m_nFileAction = 0;
    bool m_bHideNewlines = false;
    bool m_bShowNonMatch = false;
    bool m_bBuckLowerCase = false;
    bool m_bBuckHideNumbers = false;
    bool m_bSortByFrequency = false;
    bool m_bPrefixFrequency = false;
    bool m_bAppendFrequency = false;

    // Resets the fields of that mode (and the shared report options) to their defaults.
    void SetDefaults(TTOOL_MODE eMode);
    // The items of the dialog's combos; an item's index is its value.
    static std::vector<std::string> DupActionTexts();
    static std::vector<std::string> ActionTexts();
    static std::vector<std::string> BuckTexts(const std::string& sFirst);
    static int BuckLinesChoices(); // "1 line" .. this many lines
    // Whether a bucketize choice cuts at the position argument, and whether it uses the search text.
    static bool BuckUsesPosition(int nBuck) { return nBuck == 2 || nBuck == 3 || nBuck == 6 || nBuck == 7; }
    static bool BuckUsesSearch(int nBuck) { return !(nBuck == 3 || nBuck == 7 || nBuck == 8); }
};

struct CTtResponse
{
    std::map<std::string, int> m_mapBuckets; // bucket text -> count over the run
    std::string m_sBucket;                   // the last bucket the last call found ("" no match)

    void Reset()
    {
        m_mapBuckets.clear();
        m_sBucket.clear();
    }
};

class CTextTool
{
public:
    // Cuts req.m_sInput into buckets around each occurrence of req.m_sSearch (ASCII case-insensitive) by
    // the current mode's bucketize choice, counting each in resp.m_mapBuckets; resp.m_sBucket is left
    // non-empty exactly when the input matched.
    static void BucketizeText(const CTtRequest& req, CTtResponse& resp);
};

class CSearchWithin
{
public:
    struct Row
    {
        std::string sFolder; // with its trailing '/'; "" for a row without one
        std::string sName;
    };
    struct Outcome
    {
        int nCount = 0;                       // rows that matched (compare: rows handed to the engine)
        std::vector<int> arrRemove;           // rows to remove, highest first
        std::vector<std::string> arrNonMatch; // paths (content) or folders (paths) that did not match
        zu::Status status;   // Ok, or Cancelled: the user stopped the run (content: the rows done so far stand)
        std::string sReport; // compare: the engine's report ("" none wanted, or cancelled)
    };
    static constexpr const char* kNoMatch = "No Match (Search Text Not Found)";
    static constexpr uint64_t kMaxRead = 104857600; // bytes of a file read at most

    static Outcome Content(const CTtRequest& reqIn, CTtResponse& resp, const std::vector<Row>& arrRows,
                           CDupProgress* pProgress, std::stop_token stop);
    static Outcome Paths(const CTtRequest& reqIn, CTtResponse& resp, const std::vector<Row>& arrRows);
    static Outcome Compare(const CTtRequest& req, const std::vector<Row>& arrRows, CDupProgress* pProgress,
                           std::stop_token stop);
    // The report of the content or paths mode; "" when the run found no bucket.
    static std::string Report(const CTtRequest& req, const CTtResponse& resp, bool bPaths, int nCount,
                              std::vector<std::string> arrNonMatch);
    // Which modes report: content and paths with action 0, compare with actions 0, 1 and 2.
    static bool WantsReport(const CTtRequest& req);
};
