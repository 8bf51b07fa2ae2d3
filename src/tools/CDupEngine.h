// The duplicate engine: finds files whose contents are identical. The caller sorts candidate files into
// buckets by content size (AddFileBySize); AnalyzeGroups then opens every file of a bucket, pre-groups
// buckets of more than 256 files by a hash of their first 4096 content bytes, and compares the files of
// each group in lock step, a block at a time, until each group holds only files equal to the last byte.
// With verification a second pass compares the groups again and notes every file it splits off.
//
// Two sinks: the rows of a result tree (m_arrRows: one row per group, with size, count and wasted space,
// and its files), or, when a group list is given, one text per group and per file left alone, plus a
// plain-text report in m_ScanReport (the compare mode of search-within). The engine only reads files:
// it never writes, deletes or changes one.
//
// Content: with an ignore token, a file's content starts after the first occurrence of the token
// (upper-case ASCII letters of the file match the lower-case token); with whitespace skipping, tab, LF,
// CR and blank are not content. The caller computes content sizes with CDupFileReader::ContentSize.
//
// Threading: one engine serves one run on one thread (a tool's worker). Cancel comes from the progress
// window (through CDupProgress) or from m_stop.
#pragma once

#include <cstdint>
#include <cstdio>
#include <map>
#include <memory>
#include <set>
#include <stop_token>
#include <string>
#include <vector>

// What the engine shows of its progress and how it learns of a cancel; the windows adapt the kit's progress
// window to it. The base class shows nothing and is never cancelled.
class CDupProgress
{
public:
    virtual ~CDupProgress() = default;
    // Line 2 is the caption ("Zu-Finder 26.0 - ...").
    virtual void Display(int /*nLine*/, const std::string& /*sText*/) {}
    // The bar at dPercent (0..100) and sText on the text line.
    virtual void Display(double /*dPercent*/, double /*dNextPercent*/, const std::string& /*sText*/) {}
    // Whether the user cancelled; bFast: a cheaper check for tight loops.
    virtual bool CanceledByUser(bool /*bFast*/) { return false; }
};

// A buffered reader of one file's content bytes.
class CDupFileReader
{
public:
    static constexpr size_t kBufSize = 4096;

    CDupFileReader(std::string sPath, std::string sToken, bool bSkipWhitespace);
    ~CDupFileReader();
    CDupFileReader(const CDupFileReader&) = delete;
    CDupFileReader& operator=(const CDupFileReader&) = delete;

    // Opens the file and steps past the token. False when the file cannot be opened or has no content
    // (nothing after the token, or the token is not in it).
    bool Open();
    void Close();
    // The next content byte into b; false at the end.
    bool NextByte(unsigned char& b);
    // Up to nMax next content bytes into p; the number read (below nMax only at the end).
    size_t ReadChunk(unsigned char* p, size_t nMax);

    // The number of content bytes of a file (0 when it cannot be read or has no content).
    static uint64_t ContentSize(const std::string& sPath, const std::string& sToken, bool bSkipWhitespace);

    const std::string& Path() const { return m_Path; }

    uint64_t m_nContentBytes = 0; // content bytes delivered since the token ended (skipped blanks not counted)

private:
    bool ReadRaw(unsigned char& b);
    bool FindToken();

    std::string m_Path;
    std::string m_Token; // lower case; empty: the whole file is content
    FILE* m_pFile = nullptr;
    unsigned char m_Buf[kBufSize];
    size_t m_nFill = 0; // bytes in m_Buf
    size_t m_nPos = 0;  // index of the next byte in m_Buf
    bool m_bSkipWhitespace = false;
};

// Files that are still equal so far; the first reader is the group's reference.
struct CDupGroup
{
    std::vector<std::unique_ptr<CDupFileReader>> m_Readers;
    bool m_bDone = false;
    uint64_t m_nStep = 0; // the comparison step in which the group was split off (0: opened directly)
};

// All files of one content size, and the groups formed from them.
struct CDupSizeBucket
{
    uint64_t m_nSize = 0;
    std::vector<std::string> m_Paths; // in the order added
    std::vector<std::unique_ptr<CDupGroup>> m_Groups;
    bool m_bNotes = false; // the verifying pass runs: splits are noted
};

class CDupEngine
{
public:
    // One row of the result tree: a group with its files, or a message row ("Canceled by user").
    struct Row
    {
        std::string sLabel; // the first file's name (or the message)
        bool bMessage = false;
        uint64_t nSize = 0; // bytes of one file
        double dSizeKB = 0;
        double dWastedKB = 0; // (files - 1) x size
        std::vector<std::string> arrPaths;
    };

    explicit CDupEngine(bool bVerify);
    ~CDupEngine();
    CDupEngine(const CDupEngine&) = delete;
    CDupEngine& operator=(const CDupEngine&) = delete;

    // Resets the counters and chooses the sink: pGroupList null gives the tree rows. nAction 2 shows each
    // group of the group list by its first file ("exclude duplicate files").
    void Start(std::vector<std::string>* pGroupList, int nAction);
    void AddFileBySize(uint64_t nSize, const std::string& sPath);
    // Shows sText with the share nDone / nTotal when it grew by a per mille; true when the run is
    // cancelled (a tree then gets the row "Canceled by user").
    bool UpdateProgress_IsCanceled(const std::string& sText, int64_t nDone, int64_t nTotal);
    // The whole analysis; false when cancelled. nProgressBase: the caller's steps shown already (the
    // files listed); sTitle: the progress caption (empty: the engine's own); dComparedKB: the size of all
    // files the caller listed, for the rate sentence.
    bool AnalyzeGroups(int64_t nProgressBase, const std::string& sTitle, double dComparedKB);
    // Appends the report sections (scan details, empty files, unreadable files, verification notes) to
    // sText and empties them.
    void GetReport(std::string& sText);

    // Input set by the caller before AnalyzeGroups.
    std::vector<std::string> m_EmptyFiles; // at most 100 paths of empty files
    int64_t m_nEmptyCount = 0;             // every empty file met
    std::string m_IgnoreToken;             // lower case; empty: whole content
    bool m_bSkipWhitespace = false;
    bool m_bMarkPaths = false;           // fill m_AllDupPaths and m_LaterDupPaths
    int64_t m_nFileCount = 0;            // files the caller listed (titles and progress)
    CDupProgress* m_pProgress = nullptr; // borrowed; null: no progress shown, cancel only through m_stop
    std::stop_token m_stop;

    // Results.
    std::vector<Row> m_arrRows; // tree sink: groups by wasted space, largest first
    int64_t m_nDupCount = 0;    // sum over groups of (files - 1)
    int64_t m_nLockedCount = 0; // files that could not be read or had no content
    double m_dWastedKB = 0;
    std::string m_Summary;                 // "Binary Compared ... per second."
    std::set<std::string> m_AllDupPaths;   // every file of every group (exact paths)
    std::set<std::string> m_LaterDupPaths; // every file of a group but its first
    std::string m_ScanReport, m_EmptyReport, m_LockedReport, m_VerifyReport;

    // A size text with two decimals from kilobytes; a duration text from seconds.
    static std::string SizeText(double dKB);
    static std::string DurationText(double dSeconds);
    // The 62-asterisk rule line of the reports.
    static const std::string& Rule();

private:
    bool IsCanceled(bool bFast);
    bool QueuePossibleDuplicates();
    bool AnalyzeSizeBucket(CDupSizeBucket& bucket);
    void OpenGroup(CDupSizeBucket& bucket, const std::vector<std::string>& arrPaths);
    bool CompareGroups(CDupSizeBucket& bucket);
    // Reads the next block of every reader of every open group and splits the groups; false when no
    // group has bytes left.
    bool CompareStep(CDupSizeBucket& bucket, uint64_t nStep);
    void DropSingleFileGroups(CDupSizeBucket& bucket);
    void ListLocked(const std::string& sPath);

    bool m_bVerify;
    std::vector<std::string>* m_pGroupList = nullptr;
    int m_nAction = 0;
    std::map<uint64_t, std::unique_ptr<CDupSizeBucket>> m_SizeBuckets;
    int m_nLastPerMille = 0;
    int m_nQueueLast = 0;
    int64_t m_nStartMs = 0;
};
