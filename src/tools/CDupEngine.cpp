// The duplicate engine: content readers, buckets, lock-step comparison and the reports.
#include "tools/CDupEngine.h"
#include "platform/ZuRegularFile.h"

#include "base/util/CFormatNumeric.h"
#include "base/util/ZuStrings.h"
#include "platform/ZuTime.h"

#include <fmt/format.h>
#include <fmt/printf.h>

#include <algorithm>
#include <cstring>
#include <tuple>
#include <unordered_map>

namespace {

// Lock-step comparison keeps every file of a group open at once, so this bounds the open streams:
// a bucket of 256 paths is opened whole, one of 257 goes through AnalyzeSizeBucket first.
constexpr size_t kHashBucketFiles = 256;   // buckets above this are pre-grouped by the first block's hash
// The cap applies to the sort key alone, not to the reported waste. Groups that reach it tie and
// are then ordered by file size.
constexpr int64_t kWastedCap = 2000000000; // wasted KB a sort key counts at most

// Takes an unsigned byte and knows just these four ASCII blanks, so the result does not depend on
// the locale, and bytes from 0x80 up count as content.
bool IsBlank(unsigned char b)
{
    return b == '\t' || b == '\n' || b == '\r' || b == ' ';
}

// A path without a slash is returned whole; one ending in a slash gives "".
std::string FileName(const std::string& sPath)
{
    const size_t n = sPath.rfind('/');
    return n == std::string::npos ? sPath : sPath.substr(n + 1);
}

// Folds A to Z by adding 32 ('A' 65 becomes 'a' 97) and leaves other bytes alone, so multi-byte
// UTF-8 characters pass through intact.
std::string Lower(std::string s)
{
    for (char& c : s) {
        if (c >= 'A' && c <= 'Z') {
            c = static_cast<char>(c + 32);
        }
    }
    return s;
}

// Paths that differ in case alone fall back to the exact comparison. Without that, "A.txt" and
// "a.txt" would be equivalent to std::sort and their order in the reports could vary.
bool LessNoCase(const std::string& a, const std::string& b)
{
    const std::string la = Lower(a), lb = Lower(b);
    return la != lb ? la < lb : a < b;
}

int CountChar(const std::string& s, char c)
{
    return static_cast<int>(std::count(s.begin(), s.end(), c));
}

} // namespace

// ---- CDupFileReader -------------------------------------------------------------------------------------

CDupFileReader::CDupFileReader(std::string sPath, std::string sToken, bool bSkipWhitespace)
    : m_Path(std::move(sPath)), m_Token(std::move(sToken)), m_bSkipWhitespace(bSkipWhitespace)
{
}

// A reader erased from a group in mid-comparison gives its stream back here, without a separate
// Close call.
CDupFileReader::~CDupFileReader()
{
    Close();
}

void CDupFileReader::Close()
{
    if (m_pFile != nullptr) {
        std::fclose(m_pFile);
        m_pFile = nullptr;
    }
}

// Serves bytes from m_Buf and refills it once it is used up. End of file and a read error look the
// same to the caller: false, with b left as it was.
bool CDupFileReader::ReadRaw(unsigned char& b)
{
    if (m_nPos >= m_nFill) {
        if (m_pFile == nullptr) {
            m_nFill = 0;
            return false;
        }
        m_nFill = std::fread(m_Buf, 1, kBufSize, m_pFile);
        m_nPos = 0;
        if (m_nFill == 0) {
            return false;
        }
    }
    b = m_Buf[m_nPos++];
    return true;
}

// Leaves the read position just behind the token, so what follows counts as content. File bytes
// are folded to lower case but the token is not, so m_Token has to be in lower case to match. Open
// calls this for a non-empty token only.
bool CDupFileReader::FindToken()
{
    // A search that steps back correctly after a partial match (the token "aab" is found in "aaab"):
    // the failure table of the token, then one pass over the bytes.
    const size_t n = m_Token.size();
    // arrFail[i] is the length of the longest proper prefix of the token that also ends at i; for
    // "aab" it is 0, 1, 0. In "aaab" the third 'a' fails against 'b' at k = 2, k falls back to 1,
    // matches 'a' and returns to 2, and the 'b' then completes the token. No file byte is read
    // twice.
    std::vector<size_t> arrFail(n, 0);
    for (size_t i = 1, k = 0; i < n; ++i) {
        while (k > 0 && m_Token[i] != m_Token[k]) {
            k = arrFail[k - 1];
        }
        if (m_Token[i] == m_Token[k]) {
            ++k;
        }
        arrFail[i] = k;
    }
    size_t k = 0;
    unsigned char b = 0;
    while (ReadRaw(b)) {
        const char c = static_cast<char>(b >= 'A' && b <= 'Z' ? b + 32 : b);
        while (k > 0 && c != m_Token[k]) {
            k = arrFail[k - 1];
        }
        if (c == m_Token[k]) {
            ++k;
        }
        if (k == n) {
            return true;
        }
    }
    return false;
}

// Can be called again on the same reader to start over, which the verify pass relies on. False
// covers three cases: the stream does not open, the token does not occur, or no byte follows it.
// The file is closed in each of them.
bool CDupFileReader::Open()
{
    Close();
    m_nFill = 0;
    m_nPos = 0;
    m_nContentBytes = 0;
    std::string sError;
    // release() hands the stream over to m_pFile, so from here on Close has to fclose it.
    m_pFile = zu::OpenRegularStream(m_Path, sError).release();
    if (m_pFile == nullptr) {
        return false;
    }
    if (!m_Token.empty() && !FindToken()) {
        Close();
        return false;
    }
    // Content: at least one byte after the token.
    if (m_nPos >= m_nFill) {
        // The buffer is filled directly because ReadRaw would consume the byte being probed for.
        // The probe looks at raw bytes: with whitespace skipping, a file of blanks alone still
        // opens and then delivers no content.
        m_nFill = std::fread(m_Buf, 1, kBufSize, m_pFile);
        m_nPos = 0;
        if (m_nFill == 0) {
            Close();
            return false;
        }
    }
    return true;
}

// Counts a byte in m_nContentBytes after the blank test, so skipped whitespace is not part of the
// content size.
bool CDupFileReader::NextByte(unsigned char& b)
{
    while (ReadRaw(b)) {
        if (m_bSkipWhitespace && IsBlank(b)) {
            continue;
        }
        ++m_nContentBytes;
        return true;
    }
    return false;
}

// Returns fewer than nMax bytes only when the input has ended. CompareStep and ContentSize take a
// short chunk as the end of the file, so a partly filled buffer has to be topped up here and not
// returned early.
size_t CDupFileReader::ReadChunk(unsigned char* p, size_t nMax)
{
    size_t n = 0;
    if (!m_bSkipWhitespace) {
        while (n < nMax) {
            if (m_nPos >= m_nFill) {
                // ReadRaw is called for its refill; the one byte it hands out is stored, and the
                // next round copies the rest of the buffer as a block.
                unsigned char b = 0;
                if (!ReadRaw(b)) {
                    break;
                }
                p[n++] = b;
                continue;
            }
            const size_t nTake = std::min(nMax - n, m_nFill - m_nPos);
            std::memcpy(p + n, m_Buf + m_nPos, nTake);
            m_nPos += nTake;
            n += nTake;
        }
        // This path bypasses NextByte and has to do the counting itself; the whitespace path below
        // is counted inside NextByte.
        m_nContentBytes += n;
        return n;
    }
    unsigned char b = 0;
    while (n < nMax && NextByte(b)) {
        p[n++] = b;
    }
    return n;
}

// Reads the whole file to count its content. The result is 0 both for a file that Open refuses and
// for one whose bytes are all skipped.
uint64_t CDupFileReader::ContentSize(const std::string& sPath, const std::string& sToken, bool bSkipWhitespace)
{
    CDupFileReader r(sPath, sToken, bSkipWhitespace);
    if (!r.Open()) {
        return 0;
    }
    unsigned char buf[kBufSize];
    // The loop ends on the first short chunk. A content length that is an exact multiple of
    // kBufSize costs one more call, which returns 0.
    while (r.ReadChunk(buf, kBufSize) == kBufSize) {
    }
    return r.m_nContentBytes;
}

// ---- CDupEngine -----------------------------------------------------------------------------------------

CDupEngine::CDupEngine(bool bVerify) : m_bVerify(bVerify), m_nStartMs(zu::SteadyNowMs()) {}

CDupEngine::~CDupEngine() = default;

const std::string& CDupEngine::Rule()
{
    static const std::string s_sRule = std::string(62, '*') + "\n";
    return s_sRule;
}

std::string CDupEngine::SizeText(double dKB)
{
    return CFormatNumeric::SmartSize(dKB, 2);
}

// The unit is chosen before rounding: 90 gives "1.5 minutes", while 59.999 is still below 60 and
// prints as "60.00 seconds".
std::string CDupEngine::DurationText(double dSeconds)
{
    if (dSeconds < 60) {
        return fmt::format("{:.2f} seconds", dSeconds);
    }
    if (dSeconds < 3600) {
        return fmt::format("{:.1f} minutes", dSeconds / 60);
    }
    return fmt::format("{:.1f} hours", dSeconds / 3600);
}

// pGroupList selects the output: null collects Rows, otherwise text entries are appended to the
// list. The pointer is kept and not owned, so the list has to live until AnalyzeGroups returns.
// Action 2 makes the report show just the first file of each group.
void CDupEngine::Start(std::vector<std::string>* pGroupList, int nAction)
{
    m_nDupCount = 0;
    m_nFileCount = 0;
    m_nLockedCount = 0;
    m_dWastedKB = 0;
    m_nLastPerMille = 0;
    m_bSkipWhitespace = false;
    m_nStartMs = zu::SteadyNowMs();
    m_pGroupList = pGroupList;
    m_nAction = nAction;
}

// The map entry starts as a null pointer, and the first path of a size creates its bucket. Paths
// are not checked for repeats: one added twice would be compared with itself and count as its own
// duplicate.
void CDupEngine::AddFileBySize(uint64_t nSize, const std::string& sPath)
{
    std::unique_ptr<CDupSizeBucket>& p = m_SizeBuckets[nSize];
    if (!p) {
        p = std::make_unique<CDupSizeBucket>();
        p->m_nSize = nSize;
    }
    p->m_Paths.push_back(sPath);
}

// The stop token is asked first, so a run without a progress object can still be stopped.
bool CDupEngine::IsCanceled(bool bFast)
{
    if (m_stop.stop_requested()) {
        return true;
    }
    if (m_pProgress == nullptr) {
        return false;
    }
    return m_pProgress->CanceledByUser(bFast);
}

// Redraws only when the whole per-mille value has grown: 1234 of 5000 gives x = 246.8 and p = 246,
// shown as 24.68 percent. Calls in between make just the fast cancel check. In row mode a cancel
// also leaves a message row, so the caller need not add one.
bool CDupEngine::UpdateProgress_IsCanceled(const std::string& sText, int64_t nDone, int64_t nTotal)
{
    const double x = nTotal > 0 ? static_cast<double>(nDone) * 1000.0 / static_cast<double>(nTotal) : 0;
    const int p = static_cast<int>(x);
    bool bCanceled = false;
    if (p > m_nLastPerMille && m_pProgress != nullptr) {
        m_nLastPerMille = p;
        m_pProgress->Display(x / 10, x / 10 + 1, sText);
        bCanceled = IsCanceled(false);
    } else {
        bCanceled = IsCanceled(true);
    }
    if (bCanceled && m_pGroupList == nullptr) {
        Row row;
        row.sLabel = "Canceled by user";
        row.bMessage = true;
        m_arrRows.push_back(std::move(row));
    }
    return bCanceled;
}

void CDupEngine::ListLocked(const std::string& sPath)
{
    ++m_nLockedCount;
    m_LockedReport += "  " + sPath + "\n";
}

// Opens all the paths together and leaves them open for CompareStep. A path that does not open
// goes to the locked report and not into the group, which may leave fewer than two readers; that
// is why groups are pruned after a failure.
void CDupEngine::OpenGroup(CDupSizeBucket& bucket, const std::vector<std::string>& arrPaths)
{
    auto pGroup = std::make_unique<CDupGroup>();
    bool bDropped = false;
    for (const std::string& sPath : arrPaths) {
        auto pReader = std::make_unique<CDupFileReader>(sPath, m_IgnoreToken, m_bSkipWhitespace);
        if (!pReader->Open()) {
            ListLocked(sPath);
            bDropped = true;
            continue;
        }
        pGroup->m_Readers.push_back(std::move(pReader));
    }
    bucket.m_Groups.push_back(std::move(pGroup));
    if (bDropped) {
        DropSingleFileGroups(bucket);
    }
}

// Walks from the back so that an erase does not shift groups still to be visited. In list mode a
// lone file is kept as an entry of its own, with one newline, which AnalyzeGroups later counts as
// one file; an empty group leaves no entry.
void CDupEngine::DropSingleFileGroups(CDupSizeBucket& bucket)
{
    for (size_t i = bucket.m_Groups.size(); i-- > 0;) {
        CDupGroup& g = *bucket.m_Groups[i];
        if (g.m_Readers.size() >= 2) {
            continue;
        }
        if (g.m_Readers.size() == 1 && m_pGroupList != nullptr) {
            m_pGroupList->push_back("    " + g.m_Readers[0]->Path() + "\n"); // a file left alone
        }
        bucket.m_Groups.erase(bucket.m_Groups.begin() + static_cast<std::ptrdiff_t>(i));
    }
}

// Reads one block from each reader of every unfinished group and splits the groups by block
// content. The readers of a group have to stand at the same content offset, which holds because
// each step takes one block from all of them. Returns true while some group has not reached its
// end.
bool CDupEngine::CompareStep(CDupSizeBucket& bucket, uint64_t nStep)
{
    constexpr size_t kChunk = 4096;
    bool bAdvanced = false;
    bool bSplit = false;
    const size_t nGroups = bucket.m_Groups.size(); // groups split off in this step wait for the next
    std::vector<bool> arrDrop(nGroups, false);
    std::vector<std::vector<unsigned char>> arrChunks;
    for (size_t g = 0; g < nGroups; ++g) {
        CDupGroup& group = *bucket.m_Groups[g];
        if (group.m_bDone || group.m_Readers.size() < 2) {
            continue;
        }
        const size_t nReaders = group.m_Readers.size();
        // The buffers are made anew for each group, since splitting the previous one moved and
        // erased some of them.
        arrChunks.assign(nReaders, std::vector<unsigned char>(kChunk));
        size_t nEnded = 0;
        bool bLengthsDiffer = false;
        std::vector<size_t> arrLen(nReaders);
        for (size_t i = 0; i < nReaders; ++i) {
            arrLen[i] = group.m_Readers[i]->ReadChunk(arrChunks[i].data(), kChunk);
            // A short block marks the end of a file. For 8192 content bytes the first two blocks
            // are full and the third has length 0, so the end is seen in step 3; comparing 0 bytes
            // then finds no difference.
            nEnded += arrLen[i] < kChunk ? 1 : 0;
            bLengthsDiffer = bLengthsDiffer || arrLen[i] != arrLen[0];
        }
        if (bLengthsDiffer) {
            // A file changed since it was listed: the whole group goes, reported nowhere.
            arrDrop[g] = true;
            continue;
        }
        // Split: readers whose block differs from the reference move into groups of equal blocks.
        std::vector<std::pair<CDupGroup*, std::vector<unsigned char>>> arrNew; // split off from g in this step
        // Reader 0 is the reference and stays put. The index moves on only past a match, because
        // removing reader i brings the next one to the same place. Lengths are equal by now, so
        // arrLen[0] serves for all blocks.
        for (size_t i = 1; i < group.m_Readers.size();) {
            if (std::memcmp(arrChunks[i].data(), arrChunks[0].data(), arrLen[0]) == 0) {
                ++i;
                continue;
            }
            if (bucket.m_bNotes) {
                m_VerifyReport += "Verification Note: Group [" + group.m_Readers[0]->Path() + "] non-duplicate [" +
                                  group.m_Readers[i]->Path() + "] has been resolved.\n";
            }
            bSplit = true;
            std::unique_ptr<CDupFileReader> pReader = std::move(group.m_Readers[i]);
            std::vector<unsigned char> chunk = std::move(arrChunks[i]);
            group.m_Readers.erase(group.m_Readers.begin() + static_cast<std::ptrdiff_t>(i));
            // Readers and blocks are paired by index, so both lists have to lose the same element.
            arrChunks.erase(arrChunks.begin() + static_cast<std::ptrdiff_t>(i));
            CDupGroup* pTarget = nullptr;
            for (auto& [pOther, first] : arrNew) {
                if (std::memcmp(first.data(), chunk.data(), arrLen[0]) == 0) {
                    pTarget = pOther;
                    break;
                }
            }
            if (pTarget == nullptr) {
                auto pNew = std::make_unique<CDupGroup>();
                pNew->m_nStep = nStep;
                // The raw pointer in arrNew and the reference to the current group survive the
                // push_back below, because m_Groups holds pointers: growing it moves those and not
                // the groups themselves.
                pTarget = pNew.get();
                arrNew.emplace_back(pTarget, std::move(chunk));
                bucket.m_Groups.push_back(std::move(pNew));
            }
            pTarget->m_Readers.push_back(std::move(pReader));
        }
        // nReaders is the count before the split, as nEnded is. With equal lengths either all
        // readers ended or none did.
        if (nEnded == nReaders) {
            group.m_bDone = true; // every file ended together: identical
            for (auto& [pOther, first] : arrNew) {
                // The split-off groups read the same final block length, so they are finished as
                // well.
                pOther->m_bDone = true;
            }
        } else {
            bAdvanced = true;
        }
    }
    // Runs from the highest index down and before any other pruning, because arrDrop refers to the
    // positions at the start of the step. Groups split off since then lie behind them and do not
    // disturb the indices.
    for (size_t g = nGroups; g-- > 0;) {
        if (arrDrop[g]) {
            bucket.m_Groups.erase(bucket.m_Groups.begin() + static_cast<std::ptrdiff_t>(g));
        }
    }
    if (bSplit) {
        DropSingleFileGroups(bucket);
    }
    return bAdvanced;
}

// Steps until no group has more to read. False means cancelled or no groups left, so a caller that
// has to tell these apart asks IsCanceled itself.
bool CDupEngine::CompareGroups(CDupSizeBucket& bucket)
{
    if (bucket.m_Groups.empty()) {
        return false;
    }
    for (uint64_t nStep = 1; CompareStep(bucket, nStep); ++nStep) {
        // Asks about cancelling every 256 steps, which is every 1 MiB of content per file (256 *
        // 4096 bytes).
        if ((nStep & 255) == 0 && IsCanceled(true)) {
            return false;
        }
    }
    // In a bucket handled one hash list at a time, this flag keeps the next call from reading
    // groups whose files have already been closed.
    for (auto& p : bucket.m_Groups) {
        p->m_bDone = true;
    }
    return !bucket.m_Groups.empty();
}

// Files with equal content have equal hashes, so this grouping cannot part duplicates. Different
// files may share a hash; the byte comparison separates them. Returns false when cancelled.
bool CDupEngine::AnalyzeSizeBucket(CDupSizeBucket& bucket)
{
    // Pre-grouping by the FNV-1a hash of the first 4096 content bytes: only one hash list's files are
    // open at a time.
    std::unordered_map<uint32_t, std::vector<std::string>> mapHash;
    std::vector<uint32_t> arrOrder; // hashes in the order first met
    bool bCanceled = false;
    for (size_t i = 0; i < bucket.m_Paths.size(); ++i) {
        if (i % 64 == 0 && IsCanceled(true)) {
            bCanceled = true;
            break;
        }
        const std::string& sPath = bucket.m_Paths[i];
        CDupFileReader r(sPath, m_IgnoreToken, m_bSkipWhitespace);
        if (!r.Open()) {
            ListLocked(sPath);
            continue;
        }
        uint32_t h = 2166136261u;
        unsigned char b = 0;
        for (int n = 0; n < 4096 && r.NextByte(b); ++n) {
            h = (h ^ b) * 16777619u;
        }
        r.Close();
        auto [it, bNew] = mapHash.try_emplace(h);
        if (bNew) {
            arrOrder.push_back(h);
        }
        it->second.push_back(sPath);
    }
    for (uint32_t h : arrOrder) {
        if (bCanceled) {
            break;
        }
        const std::vector<std::string>& arrPaths = mapHash[h];
        // A hash met once has no possible partner, so its file is not opened again.
        if (arrPaths.size() >= 2) {
            OpenGroup(bucket, arrPaths);
            CompareGroups(bucket);
            // Closes the streams before the next hash list is opened. The readers stay in their
            // groups because their paths are needed for the output.
            for (auto& g : bucket.m_Groups) {
                for (auto& r : g->m_Readers) {
                    r->Close();
                }
            }
            bCanceled = IsCanceled(true);
        }
    }
    return !bCanceled;
}

// Leaves in each bucket the groups of files found identical, which AnalyzeGroups then collects.
// Returns false once cancelled.
bool CDupEngine::QueuePossibleDuplicates()
{
    m_nQueueLast = 0;
    m_EmptyReport += Rule() + "Empty Ignored Files\n";
    std::sort(m_EmptyFiles.begin(), m_EmptyFiles.end(), LessNoCase);
    for (const std::string& s : m_EmptyFiles) {
        m_EmptyReport += "  " + s + "\n";
    }
    if (m_nEmptyCount > 100) {
        m_EmptyReport += "  NOTE: Only listing the first 100 empty files, to reduce noise in this report.\n";
    }
    m_EmptyReport += fmt::format("Empty Files Count={}\n", m_nEmptyCount);

    const int64_t nTotal = std::max<int64_t>(m_nFileCount, 1);
    int64_t nDone = 0;
    size_t nBucketsDone = 0;
    for (auto it = m_SizeBuckets.begin(); it != m_SizeBuckets.end(); ++it, ++nBucketsDone) {
        CDupSizeBucket& bucket = *it->second;
        nDone += static_cast<int64_t>(bucket.m_Paths.size());
        // f counts hundredths of a percent and covers the second half of the bar. With nTotal =
        // 200 and nDone = 50 it is 250 * 10000 / 400 = 6250, shown as 62.5. Files are counted, not
        // bytes.
        const double f = static_cast<double>(nTotal + nDone) * 10000.0 / (2.0 * static_cast<double>(nTotal));
        if (m_pProgress != nullptr && static_cast<int>(f) > m_nQueueLast && !bucket.m_Paths.empty()) {
            m_nQueueLast = static_cast<int>(f);
            m_pProgress->Display(
                f / 100, f / 100 + 1,
                fmt::format("{} Groups To-Analyze ({})", m_SizeBuckets.size() - nBucketsDone, bucket.m_Paths.front()));
            if (IsCanceled(false)) {
                return false;
            }
        } else if (IsCanceled(true)) {
            return false;
        }
        if (bucket.m_Paths.size() > kHashBucketFiles) {
            if (!AnalyzeSizeBucket(bucket)) {
                return false;
            }
        } else {
            OpenGroup(bucket, bucket.m_Paths);
            CompareGroups(bucket);
        }
        // CompareGroups stops early on a cancel with its groups unfinished, so this check has to
        // come before they are verified or reported.
        if (IsCanceled(true)) {
            return false;
        }
        // The second pass reads the files of the groups found again from the start. m_bNotes makes
        // CompareStep write a note for each file that now differs, and clearing m_bDone is needed
        // because finished groups are skipped.
        if (m_bVerify && !bucket.m_Groups.empty()) {
            bucket.m_bNotes = true;
            for (auto& g : bucket.m_Groups) {
                g->m_bDone = false;
                for (auto& r : g->m_Readers) {
                    r->Open(); // from the beginning again, the token search included
                }
            }
            CompareGroups(bucket);
        }
        // Ends the bucket with its streams closed, so the number of open files does not grow from
        // one bucket to the next.
        for (auto& g : bucket.m_Groups) {
            for (auto& r : g->m_Readers) {
                r->Close();
            }
        }
    }
    return true;
}

// Runs the comparison, then turns the surviving groups into rows or report text. Start has to come
// first, as it sets the output mode, the counters and the start time. Returns false on a cancel;
// rows added before that stay in m_arrRows.
bool CDupEngine::AnalyzeGroups(int64_t nProgressBase, const std::string& sTitle, double dComparedKB)
{
    m_AllDupPaths.clear();
    m_LaterDupPaths.clear();
    if (m_pGroupList != nullptr) {
        m_ScanReport +=
            "Findwell\n\nDiff File Content: Binary compare files, and put identical files into the same Group\n";
        if (m_nAction == 2) {
            m_ScanReport += "Action: Exclude Dup Files\n";
        }
    }
    const std::string sCaption =
        "Zu-Finder 26.0 - " +
        (!sTitle.empty() ? sTitle
                         : fmt::format("File Duplicates (2/4) Analyzing [{}]...", zu::GroupThousands(m_nFileCount)));
    if (m_pProgress != nullptr) {
        m_pProgress->Display(2, sCaption);
    }
    if (!QueuePossibleDuplicates()) {
        return false;
    }

    // Output order: by wasted space, largest first; then by size, then as found.
    struct Key
    {
        int64_t nWasted;
        uint64_t nSize;
        CDupGroup* pGroup;
        size_t nOrder;
    };
    std::vector<Key> arrKeys;
    for (auto& [nSize, pBucket] : m_SizeBuckets) {
        for (size_t g = pBucket->m_Groups.size(); g-- > 0;) {
            CDupGroup* p = pBucket->m_Groups[g].get();
            const int64_t n = static_cast<int64_t>(p->m_Readers.size());
            // One copy is regarded as needed, so three files of 2048 bytes waste 2 * 2048 / 1024 =
            // 4 KB. The key is cut to whole KB: two files of 1000 bytes get 0 and are placed by
            // size among the other zeros.
            const double dWasted = static_cast<double>(n - 1) * static_cast<double>(nSize) / 1024.0;
            arrKeys.push_back(
                {static_cast<int64_t>(std::min(dWasted, static_cast<double>(kWastedCap))), nSize, p, arrKeys.size()});
        }
    }
    std::stable_sort(arrKeys.begin(), arrKeys.end(), [](const Key& a, const Key& b) {
        // The operands are swapped to sort in descending order.
        return std::tie(b.nWasted, b.nSize) < std::tie(a.nWasted, a.nSize);
    });

    // The bar starts where nProgressBase puts it. With 1000 files and a base of 1000 the total is
    // 1000 + 3600 + 2 = 4602, so the first group shows about 21.7 percent. The added 2 also keeps
    // the divisor above zero when both are 0.
    const int64_t nTotal = m_nFileCount + static_cast<int64_t>(3.6 * static_cast<double>(nProgressBase)) + 2;
    for (size_t k = 0; k < arrKeys.size(); ++k) {
        const CDupGroup& group = *arrKeys[k].pGroup;
        const int64_t n = static_cast<int64_t>(group.m_Readers.size());
        if (n < 1) {
            continue;
        }
        const double dSizeKB = static_cast<double>(arrKeys[k].nSize) / 1024.0;
        m_nDupCount += n - 1;
        m_dWastedKB += static_cast<double>(n - 1) * dSizeKB;
        const std::string& sFirst = group.m_Readers[0]->Path();
        std::string sLabel = FileName(sFirst);
        if (UpdateProgress_IsCanceled(sFirst, nProgressBase + static_cast<int64_t>(k), nTotal)) {
            return false;
        }
        std::vector<std::string> arrPaths;
        for (const auto& r : group.m_Readers) {
            arrPaths.push_back(r->Path());
        }
        if (m_bMarkPaths && n > 1) {
            for (size_t i = 0; i < arrPaths.size(); ++i) {
                m_AllDupPaths.insert(arrPaths[i]);
                // The first path of a group goes into m_AllDupPaths alone; m_LaterDupPaths holds
                // the further copies. This has to happen before arrPaths is sorted or moved away
                // below.
                if (i > 0) {
                    m_LaterDupPaths.insert(arrPaths[i]);
                }
            }
        }
        for (size_t i = 1; i < arrPaths.size(); ++i) {
            // Names that differ in case alone count as the same. The loop stops at the first
            // difference, since sLabel is no longer a plain file name once the remark is added.
            if (Lower(FileName(arrPaths[i])) != Lower(sLabel)) {
                sLabel += std::string(24, ' ') + "---Multiple Names---";
                break;
            }
        }
        if (m_pGroupList == nullptr) {
            Row row;
            row.sLabel = sLabel;
            row.nSize = arrKeys[k].nSize;
            row.dSizeKB = dSizeKB;
            row.dWastedKB = static_cast<double>(n - 1) * dSizeKB;
            row.arrPaths = std::move(arrPaths);
            m_arrRows.push_back(std::move(row));
        } else {
            std::sort(arrPaths.begin(), arrPaths.end(), LessNoCase);
            std::string sEntry;
            for (const std::string& s : arrPaths) {
                sEntry += "    " + s + "\n";
            }
            m_pGroupList->push_back(std::move(sEntry));
        }
    }
    if (m_pGroupList == nullptr && m_nDupCount == 0) {
        Row row;
        row.sLabel = "Congratulations, No Duplicate Files!";
        row.bMessage = true;
        m_arrRows.push_back(std::move(row));
    }

    int64_t nTotalFiles = 0;
    int64_t nTotalGroups = 0;
    if (m_pGroupList != nullptr) {
        // The entries begin with a path, so this orders the groups by their first file and mixes
        // in the lone files from DropSingleFileGroups. Group numbers follow this order, not the
        // wasted space.
        std::sort(m_pGroupList->begin(), m_pGroupList->end(), LessNoCase);
        int i = 0;
        // The entry is copied on purpose: it may be cut down for the report, while the caller's
        // list keeps all its paths.
        for (std::string sEntry : *m_pGroupList) {
            ++i;
            int nFiles = CountChar(sEntry, '\n');
            std::string sSuffix;
            if (m_nAction == 2 && nFiles > 1) {
                // An entry of three paths keeps its first line and gets the header "Group 4: (1
                // File | 2 duplicates hidden)" if it is fourth. Hidden files are left out of the
                // total as well.
                sEntry = sEntry.substr(0, sEntry.find('\n')) + "\n";
                sSuffix = fmt::format(" | {} duplicate{} hidden", nFiles - 1, nFiles - 1 == 1 ? "" : "s");
                nFiles = 1;
            }
            nTotalFiles += nFiles;
            ++nTotalGroups;
            const std::string sHeader = nFiles == 1 ? fmt::format("Group {}: (1 File{})", i, sSuffix)
                                                    : fmt::format("Group {}: ({} Files)", i, nFiles);
            m_ScanReport += sHeader + "\n" + sEntry + "\n";
        }
    }
    // The lower limit of a millisecond keeps the rate below from dividing by zero on a very short
    // run.
    const double dSeconds = std::max(static_cast<double>(zu::SteadyNowMs() - m_nStartMs) / 1000.0, 0.001);
    m_Summary = fmt::format("Binary Compared {} in {} at a rate of {} per second.", SizeText(dComparedKB),
                            DurationText(dSeconds), SizeText(dComparedKB / dSeconds));
    if (m_pGroupList != nullptr) {
        m_ScanReport += m_Summary;
    }
    if (nTotalFiles > 0) {
        m_ScanReport += fmt::format("\nTotal Files: {}\nTotal Groups: {}", nTotalFiles, nTotalGroups);
        if (m_pGroupList != nullptr) {
            m_ScanReport += "\n";
        }
    }
    return true;
}

// Appends to sText and then empties the four report texts, so each is handed out once; a second
// call would add just the headings and the verification state.
void CDupEngine::GetReport(std::string& sText)
{
    sText.reserve(sText.size() + m_ScanReport.size() + m_EmptyReport.size() + m_LockedReport.size() +
                  m_VerifyReport.size() + 256);
    sText += "\n\nScan Details...\n" + m_ScanReport + m_EmptyReport + m_LockedReport + "\n" + Rule() +
             "Verification Notes\n";
    if (!m_bVerify) {
        sText += "(Skipped)\n";
    } else if (m_VerifyReport.empty()) {
        sText += "(None)\n";
    }
    sText += m_VerifyReport;
    m_ScanReport.clear();
    m_EmptyReport.clear();
    m_LockedReport.clear();
    m_VerifyReport.clear();
}
