// The search oracle's index and its evaluation of a search (see OracleTest.h), and the checks that the
// index holds what the oracle assumes of it.
#include "OracleTest.h"

#include "base/db/CIndexSchema.h"
#include "base/index/CFullTextIndexer.h"
#include "base/index/CFullTextIo.h"
#include "base/index/CFullTextTypes.h"
#include "base/index/MFileFind.h"
#include "base/text/ZuText.h"
#include "platform/ZuPaths.h"
#include "support/CorpusFixture.h"
#include "support/TempHome.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <fnmatch.h>
#include <sys/stat.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <set>
#include <sstream>

namespace zu::test {

namespace {

// Builds one small indexed corpus and computes, without any query engine, which files a search
// must list and in what order. Build writes the files, fixes their dates, indexes them and records
// each file's expected words, size and date. Expect parses a search, tests every recorded file
// against its filters and words, and hands the surviving rows to OracleRank. Run sends the same
// search through the real engine, so a caller can compare the two ID lists. All tests share the
// index of OracleIndex::Get and should check Ok() first, since a failed build leaves only an error
// text.
std::string AsciiLower(std::string s)
{
    for (char& c : s) {
        // Only the 26 ASCII capitals change; bytes of multi-byte characters pass through
        // untouched, whatever the locale.
        if (c >= 'A' && c <= 'Z') {
            c = static_cast<char>(c - 'A' + 'a');
        }
    }
    return s;
}

// Decides where a word may end for the phrase count. Besides letters and digits, '_', '#' and
// every byte from 0x80 up belong to a word, so a non-ASCII letter next to a hit blocks it just as
// an ASCII letter does.
bool IsWordByte(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '#' ||
           static_cast<unsigned char>(c) >= 0x80;
}

// Lowers the text and turns each run of blanks, tabs and line breaks into one blank, so that a
// phrase also matches across lines. "Big\n red" becomes "big red".
std::string Squeeze(const std::string& s)
{
    std::string sOut;
    bool bBlank = false;
    for (char c : AsciiLower(s)) {
        if (c == ' ' || c == '\n' || c == '\t' || c == '\r') {
            bBlank = true;
            continue;
        }
        // A blank is written only once a further character follows, and never first, so the result
        // has no blank at either end.
        if (bBlank && !sOut.empty()) {
            sOut += ' ';
        }
        bBlank = false;
        sOut += c;
    }
    return sOut;
}

// The word-count filter: mode 1 asks for exactly nMin, mode 2 for at most nMin, and every other
// mode, 0 included, for at least nMin.
bool Compare(int64_t nValue, int nMode, int nMin)
{
    switch (nMode) {
    case 1:
        return nValue == nMin;
    case 2:
        return nValue <= nMin;
    default:
        return nValue >= nMin;
    }
}

// The parsed search of the oracle.
struct Term
{
    std::string sText;
    int nWeight = 1;
    // Set when the text holds '*' or '?'; TermCount then matches it as a pattern instead of
    // looking it up.
    bool bGlob = false;
};
struct Parsed
{
    // All of these must occur in a file. The words of a phrase are in here too, next to the phrase
    // itself.
    std::vector<Term> arrInclude;
    // One hit of any of these drops the file; their weight is not used.
    std::vector<Term> arrOmit;
    // Already squeezed, in the form OraclePhraseCount compares.
    std::vector<std::string> arrPhrases;
    bool bNoData = false;
    bool bNotNoData = false; // "-#nodata": files that have text
    // Set by any token, also by a tag or an omitted word. While it is false, Expect sorts by date
    // instead of ranking.
    bool bTerms = false;
};

// Keeps each included word once and adds up the weights of its repeats: "alpha alpha bravo" gives
// alpha the weight 2 and bravo 1. A second entry would score the same but test the word twice.
void AddInclude(Parsed& p, const std::string& sToken, int nWeight)
{
    for (Term& t : p.arrInclude) {
        if (t.sText == sToken) {
            t.nWeight += nWeight;
            return;
        }
    }
    p.arrInclude.push_back({sToken, nWeight, sToken.find_first_of("*?") != std::string::npos});
}

// Sorts one token into the parsed search: the word "not", a tag, an omitted word or an included
// word with its weight. bNextOmit belongs to the caller because "not" acts on the token of the
// next call.
void AddToken(Parsed& p, std::string sToken, bool& bNextOmit)
{
    sToken = AsciiLower(sToken);
    // A blank at the start of the search yields an empty token. It must leave here, before the
    // first character is read below, and it leaves a pending "not" in force.
    if (sToken.empty()) {
        return;
    }
    if (sToken == "not") {
        bNextOmit = true;
        return;
    }
    // "not bravo" is rewritten to "-bravo" and then takes the same way as a typed minus. A token
    // that already has its minus keeps just the one, so "not -bravo" also omits bravo.
    if (bNextOmit && sToken[0] != '-') {
        sToken = "-" + sToken;
    }
    bNextOmit = false;
    p.bTerms = true;
    if (sToken == "#nodata") {
        p.bNoData = true;
        return;
    }
    // Has to come before the general minus test, which would otherwise file the tag as an omitted
    // word.
    if (sToken == "-#nodata") {
        p.bNotNoData = true;
        return;
    }
    if (sToken[0] == '-') {
        const std::string s = sToken.substr(1);
        p.arrOmit.push_back({s, 1, s.find_first_of("*?") != std::string::npos});
        return;
    }
    int nWeight = 1;
    // "alpha^3" splits at the caret into the word "alpha" and the weight 3. Omitted words have
    // returned above, so a caret in them stays part of the word.
    if (const std::size_t nCaret = sToken.find('^'); nCaret != std::string::npos) {
        nWeight = std::atoi(sToken.c_str() + nCaret + 1);
        sToken = sToken.substr(0, nCaret);
    }
    AddInclude(p, sToken, nWeight);
}

// Cuts the search into quoted phrases and blank-separated tokens, from left to right. An opening
// quote needs its closing one, because the position after the phrase is computed from it.
Parsed Parse(const std::string& sText)
{
    Parsed p;
    bool bNextOmit = false;
    std::size_t nPos = 0;
    while (nPos < sText.size()) {
        if (sText[nPos] == '"') {
            const std::size_t nEnd = sText.find('"', nPos + 1);
            const std::string sPhrase = sText.substr(nPos + 1, nEnd - nPos - 1);
            // The phrase is kept whole for its own count, and its words are added below as
            // included words, so a file has to pass both tests.
            p.arrPhrases.push_back(Squeeze(sPhrase));
            std::istringstream in(sPhrase);
            std::string sWord;
            // The phrase has its own flag, so a "not" standing before the quote does not turn the
            // phrase's first word into an omitted one.
            bool bNoOmit = false;
            while (in >> sWord) {
                if (AsciiLower(sWord) == "not") {
                    AddInclude(p, "not", 1); // inside a phrase "not" is a word
                    p.bTerms = true;
                    continue;
                }
                AddToken(p, sWord, bNoOmit);
            }
            nPos = nEnd + 1;
            continue;
        }
        // A token ends at a blank or at a quote, so a phrase may follow a word directly. The
        // minimum turns "not found" into the end of the text.
        const std::size_t nEnd = std::min(sText.find_first_of(" \"", nPos), sText.size());
        AddToken(p, sText.substr(nPos, nEnd - nPos), bNextOmit);
        nPos = nEnd;
        while (nPos < sText.size() && sText[nPos] == ' ') {
            ++nPos;
        }
    }
    return p;
}

// The use count of a term in a document's words: a word's own count, or the sum of the counts of every
// word a pattern matches.
int64_t TermCount(const Term& t, const std::map<std::string, int>& mapWords)
{
    if (!t.bGlob) {
        auto it = mapWords.find(t.sText);
        return it == mapWords.end() ? 0 : it->second;
    }
    int64_t n = 0;
    for (const auto& [sWord, nCount] : mapWords) {
        // With no flags set, '*' also matches a slash and a leading dot. With alpha twice and alto
        // once in the words, "al*" counts 3.
        if (fnmatch(t.sText.c_str(), sWord.c_str(), 0) == 0) {
            n += nCount;
        }
    }
    return n;
}

// Compares a file name without regard to ASCII case: as a pattern if wildcards are present, else
// as a whole name. '%' counts as '*'.
bool NameMatches(const std::string& sPatternIn, const std::string& sName)
{
    std::string sPattern = AsciiLower(sPatternIn);
    std::replace(sPattern.begin(), sPattern.end(), '%', '*');
    // A bare extension stands for every file that has it: ".md" becomes "*.md". A second dot, as
    // in ".tar.gz", prevents this, and the text is then compared as a full name.
    if (!sPattern.empty() && sPattern[0] == '.' && sPattern.find_first_of("*?") == std::string::npos &&
        std::count(sPattern.begin(), sPattern.end(), '.') == 1) {
        sPattern = "*" + sPattern;
    }
    const std::string sLower = AsciiLower(sName);
    if (sPattern.find_first_of("*?") == std::string::npos) {
        return sLower == sPattern;
    }
    return fnmatch(sPattern.c_str(), sLower.c_str(), 0) == 0;
}

// Sets the access and modification times to a whole second. The zero nanoseconds matter, because
// the expected ModN is computed from seconds alone and is compared for equality.
bool SetMTime(const std::string& sPath, int64_t nSec)
{
    struct timespec ts[2];
    ts[0].tv_sec = static_cast<time_t>(nSec);
    ts[0].tv_nsec = 0;
    ts[1] = ts[0];
    return utimensat(AT_FDCWD, sPath.c_str(), ts, 0) == 0;
}

} // namespace

// Counts the hits of a phrase that do not overlap and that start and end at word boundaries. Both
// texts are squeezed first, so case and line breaks make no difference.
int OraclePhraseCount(const std::string& sTextIn, const std::string& sPhraseIn)
{
    const std::string sText = Squeeze(sTextIn);
    const std::string sPhrase = Squeeze(sPhraseIn);
    // An empty phrase has no first or last byte for the boundary tests below to read.
    if (sPhrase.empty()) {
        return 0;
    }
    int n = 0;
    // Adding on the left avoids an unsigned underflow when the text is shorter than the phrase;
    // the loop then does not run.
    for (std::size_t i = 0; i + sPhrase.size() <= sText.size();) {
        if (sText.compare(i, sPhrase.size(), sPhrase) == 0) {
            // An edge is tested only where the phrase itself has a word byte there. In "abig red"
            // the 'a' before the hit rejects "big red"; in "big redwood" the 'w' after it does.
            const bool bStart = !IsWordByte(sPhrase.front()) || i == 0 || !IsWordByte(sText[i - 1]);
            const std::size_t nEnd = i + sPhrase.size();
            const bool bEnd = !IsWordByte(sPhrase.back()) || nEnd == sText.size() || !IsWordByte(sText[nEnd]);
            if (bStart && bEnd) {
                ++n;
                // Continuing after the hit keeps hits apart: "bravo bravo" occurs once in three
                // bravos in a row and twice in four.
                i = nEnd;
                continue;
            }
        }
        ++i;
    }
    return n;
}

// Orders the rows by score alone or by a relevance figure and returns their file IDs. The rows
// come by value because they are sorted in place.
std::vector<int64_t> OracleRank(std::vector<OracleRow> arrRows, int nRankMode)
{
    // Higher score first, then the newer file, then the name in byte order, then the lower ID. As
    // IDs are unique, two rows never tie, which makes the expected order exact. Relevance falls
    // back on it too.
    auto fnTie = [](const OracleRow& a, const OracleRow& b) {
        if (a.nScore != b.nScore) {
            return a.nScore > b.nScore;
        }
        if (a.nModN != b.nModN) {
            return a.nModN > b.nModN;
        }
        if (a.sName != b.sName) {
            return a.sName < b.sName;
        }
        return a.nFileID < b.nFileID;
    };
    if (nRankMode == CResultRows::kRankCount) {
        std::stable_sort(arrRows.begin(), arrRows.end(), fnTie);
    } else if (!arrRows.empty()) {
        // Relevance: 50% hits, 25% hit density, 15% modification date, 10% modification frequency, each
        // scaled to 0..1 over the rows; compared at one decimal of the 0..100 figure.
        int64_t nMaxScore = 0, nMinMod = arrRows[0].nModN, nMaxMod = arrRows[0].nModN;
        double dMaxDensity = 0;
        int nMaxGen = 0;
        for (const OracleRow& r : arrRows) {
            nMaxScore = std::max(nMaxScore, r.nScore);
            // Density is the score per indexed word; the floor of 1 avoids a division by zero for
            // a file without words.
            dMaxDensity = std::max(dMaxDensity, double(r.nScore) / double(std::max<int64_t>(1, r.nSumCt)));
            nMinMod = std::min(nMinMod, r.nModN);
            nMaxMod = std::max(nMaxMod, r.nModN);
            nMaxGen = std::max(nMaxGen, r.nModGen);
        }
        std::map<int64_t, long long> mapKey;
        for (const OracleRow& r : arrRows) {
            const double dH = nMaxScore > 0 ? double(r.nScore) / double(nMaxScore) : 0;
            const double dD =
                dMaxDensity > 0 ? (double(r.nScore) / double(std::max<int64_t>(1, r.nSumCt))) / dMaxDensity : 0;
            // If all rows have the same date, each gets the full share for it, which also avoids
            // dividing by zero.
            const double dM = nMaxMod > nMinMod ? double(r.nModN - nMinMod) / double(nMaxMod - nMinMod) : 1.0;
            const double dF = nMaxGen > 0 ? double(r.nModGen) / nMaxGen : 0;
            const double dRel = 100.0 * (0.50 * dH + 0.25 * dD + 0.15 * dM + 0.10 * dF);
            // The key is the figure in tenths, rounded. Full hits, half the top density, the
            // oldest date and no changes give 50 + 12.5 = 62.5, hence 625. Rows that differ by
            // less than the rounding shows get equal keys and go to fnTie.
            mapKey[r.nFileID] = static_cast<long long>(dRel * 10.0 + 0.5);
        }
        std::stable_sort(arrRows.begin(), arrRows.end(), [&](const OracleRow& a, const OracleRow& b) {
            if (mapKey[a.nFileID] != mapKey[b.nFileID]) {
                return mapKey[a.nFileID] > mapKey[b.nFileID];
            }
            return fnTie(a, b);
        });
    }
    std::vector<int64_t> arrIds;
    for (const OracleRow& r : arrRows) {
        arrIds.push_back(r.nFileID);
    }
    return arrIds;
}

// Writes the search on one line for test failure messages, naming only the filters that are set.
std::string OracleSearch::Describe() const
{
    std::string s = "[" + sText + "]";
    if (!sFileName.empty()) {
        s += " name=" + sFileName;
    }
    if (!sPath.empty()) {
        s += " path=" + sPath;
    }
    if (nSize >= 0) {
        s += " size" + std::string(nSizeCompare == 0 ? "<" : nSizeCompare == 2 ? ">=" : "==") + std::to_string(nSize);
    }
    if (nModAfter) {
        s += " after=" + std::to_string(nModAfter);
    }
    if (nModBefore) {
        s += " before=" + std::to_string(nModBefore);
    }
    if (bDomain) {
        s += " domain=";
        for (const std::string& e : arrDomainExts) {
            s += e + ",";
        }
    }
    // Mode 0 with minimum 1 is no filter, since an included word must occur at least once anyway.
    // Expect makes the same test.
    if (!(nCountMode == 0 && nCountMin == 1)) {
        s += " count(" + std::to_string(nCountMode) + "," + std::to_string(nCountMin) + ")";
    }
    return s;
}

// The index is built at the first call and then shared by all tests of the process, so the costly
// indexing happens once.
OracleIndex& OracleIndex::Get()
{
    static OracleIndex s_index;
    return s_index;
}

OracleIndex::OracleIndex()
{
    Build();
}

OracleIndex::~OracleIndex()
{
    // The database is closed before its folder is removed. The error code overload keeps a failed
    // removal from throwing out of the destructor.
    m_db.Close();
    if (!m_sHome.empty()) {
        std::error_code ec;
        std::filesystem::remove_all(m_sHome, ec);
    }
}

// Writes the corpus, dates it, indexes it and records what the oracle expects. Each failing step
// stores its reason and returns, so m_bOk is set only when all of them succeeded.
void OracleIndex::Build()
{
    // mkdtemp replaces the six X in place, so the string itself becomes the name of the new
    // folder.
    std::string sTemplate = zu::TempFolder() + "zu-oracle-XXXXXX";
    if (!mkdtemp(sTemplate.data())) {
        m_sError = "no temporary folder";
        return;
    }
    m_sHome = sTemplate + "/";
    m_sRoot = m_sHome + "corpus/";

    CorpusFixture corpus(m_sRoot, 40, 6);
    if (!corpus.Build()) {
        m_sError = "the corpus could not be written";
        return;
    }
    // The corpus numbers its files from 1, while m_arrDocs counts from 0.
    for (int k = 1; k <= corpus.FileCount(); ++k) {
        OracleDoc doc;
        doc.sFolder = corpus.Folder(k);
        doc.sName = CorpusFixture::Name(k);
        doc.sText = corpus.Text(k);
        m_arrDocs.push_back(doc);
    }
    // Files that give the counts, extensions, sizes, letter cases and phrases variety.
    const std::string sExtra = m_sRoot + "extra/";
    const std::string sCaps = m_sRoot + "Caps Dir/";
    auto fnDoc = [](const std::string& sFolder, const char* pszName, const std::string& sText) {
        OracleDoc doc;
        doc.sFolder = sFolder;
        doc.sName = pszName;
        doc.sText = sText;
        return doc;
    };
    // Several searches depend on these exact texts: e2.md has bravo four times for the "exactly 4"
    // filter, Report One.TXT has "bravo charlie" twice once its line break is squeezed, and
    // big.txt has 2000 + 14 = 2014 bytes for the size filter.
    const std::vector<OracleDoc> arrExtra = {
        fnDoc(sExtra, "e1.md", "alpha alpha alpha bravo"),
        fnDoc(sExtra, "e2.md", "alpha bravo bravo bravo bravo delta"),
        fnDoc(sExtra, "e3.log", "charlie delta charlie echo"),
        fnDoc(sExtra, "e4.txt", "golf hotel\nalpha bravo alpha bravo"),
        fnDoc(sExtra, "empty.txt", ""),
        fnDoc(sExtra, "big.txt", std::string(2000, ' ') + "delta foxtrot\n"),
        fnDoc(sCaps, "Report One.TXT", "Alpha Bravo charlie\nBRAVO CHARLIE"),
        fnDoc(sCaps, "Notes.md", "bravo charlie delta echo"),
    };
    for (const OracleDoc& doc : arrExtra) {
        if (!WriteFile(doc.Path(), doc.sText)) {
            m_sError = "cannot write " + doc.Path();
            return;
        }
        m_arrDocs.push_back(doc);
    }
    // Dates lie one hour apart in the order of m_arrDocs, so no two files share one and date
    // filters cut at a known place. This has to precede the indexing, which records the dates.
    for (std::size_t i = 0; i < m_arrDocs.size(); ++i) {
        m_arrDocs[i].nMTime = kBaseTime + static_cast<int64_t>(i) * 3600;
        if (!SetMTime(m_arrDocs[i].Path(), m_arrDocs[i].nMTime)) {
            m_sError = "cannot set the time of " + m_arrDocs[i].Path();
            return;
        }
    }

    const std::string sData = m_sHome + "data/";
    m_log.Init(m_sHome + "logs/", sData, "", "Zu-Finder");
    m_db.SetLogMgr(&m_log);
    CIndexSchema::Register();
    if (!m_db.PreOpen(sData, false, "zu-finder") || !m_db.Open(true)) {
        m_sError = "the index cannot be opened";
        return;
    }
    std::string sStatus;
    if (IndexFolder(m_db, m_sRoot, 2, &sStatus) != MFileFind::kResultOk) {
        m_sError = "indexing failed: " + sStatus;
        return;
    }
    // The tag words, as the first re-index pass registers them.
    CFullTextIo io;
    io.Init4(1, &m_db, &m_log);
    m_db.BeginTrans();
    for (const std::string& sTag : CFullTextTypes::TagWords()) {
        const std::string sLower = zu::LowerText(sTag);
        io.Auto_WordText4(sTag, sLower, zu::WordPartition(sLower));
    }
    // Saved before the commit, so the ID sequence and the words that used it are stored in one
    // transaction.
    io.SaveIdSequence();
    m_db.CommitTrans();
    for (OracleDoc& doc : m_arrDocs) {
        doc.nFileID = IndexedFileID(m_db, doc.sFolder, doc.sName);
        if (doc.nFileID < 0) {
            m_sError = "not indexed: " + doc.Path();
            return;
        }
        // The expected words come from the folder, name and text, not from the index; otherwise
        // the check of the index against them would prove nothing.
        doc.mapWords = CorpusFixture::ExpectedWordsOf(doc.sFolder, doc.sName, doc.sText);
        doc.nSumCt = 0;
        for (const auto& [sWord, nCount] : doc.mapWords) {
            doc.nSumCt += nCount;
        }
        // Converts Unix seconds to 100-nanosecond ticks since 1601, the unit of ModN: 11644473600
        // seconds lie between 1601 and 1970, and each has ten million ticks.
        doc.nModN = (doc.nMTime + 11644473600LL) * 10000000LL;
        // Expect looks this string up in the domain list by exact comparison, dot and letter case
        // included.
        doc.sExt = CFullTextIndexer::GetFileExt(doc.sName);
    }
    m_bOk = true;
}

// Returns the first file with exactly this name, or null. The pointer leads into m_arrDocs and is
// valid only while that list is unchanged.
const OracleDoc* OracleIndex::DocByName(const std::string& sName) const
{
    for (const OracleDoc& doc : m_arrDocs) {
        if (doc.sName == sName) {
            return &doc;
        }
    }
    return nullptr;
}

// Evaluates the search by plain tests on each recorded file, cheap filters first, and ranks what
// is left. It reads nothing from the database, so its answer is independent of the planner.
std::vector<int64_t> OracleIndex::Expect(const OracleSearch& search, int nRankMode) const
{
    const Parsed p = Parse(search.sText);
    const bool bCountFilter = !(search.nCountMode == 0 && search.nCountMin == 1);
    const bool bPhrases = !p.arrPhrases.empty();
    std::vector<OracleRow> arrRows;
    for (const OracleDoc& doc : m_arrDocs) {
        if (!search.sFileName.empty() && !NameMatches(search.sFileName, doc.sName)) {
            continue;
        }
        // The path names a folder: what lies in it or below it, never in a sibling with a longer name.
        const std::string sFolder =
            search.sPath.empty() || search.sPath.back() == '/' ? search.sPath : search.sPath + "/";
        // rfind with position 0 is a test for a prefix, and both sides are lowered, so "caps dir/"
        // finds "Caps Dir/".
        if (!sFolder.empty() && AsciiLower(doc.sFolder).rfind(AsciiLower(sFolder), 0) != 0) {
            continue;
        }
        const int64_t nSize = static_cast<int64_t>(doc.sText.size());
        // A negative size means no size filter. "Over" includes the limit itself and "under" does
        // not.
        if (search.nSize >= 0 && !(search.nSizeCompare == CSearchRequest::kCompareUnder  ? nSize < search.nSize
                                   : search.nSizeCompare == CSearchRequest::kCompareOver ? nSize >= search.nSize
                                                                                         : nSize == search.nSize)) {
            continue;
        }
        // Zero means no bound, and both date bounds are exclusive. After the date of file 10 and
        // before that of file 30 leaves files 11 to 29.
        if (search.nModAfter && !(doc.nModN > search.nModAfter)) {
            continue;
        }
        if (search.nModBefore && !(doc.nModN < search.nModBefore)) {
            continue;
        }
        if (search.bDomain && std::find(search.arrDomainExts.begin(), search.arrDomainExts.end(), doc.sExt) ==
                                  search.arrDomainExts.end()) {
            continue;
        }
        if (p.bNoData && !doc.sText.empty()) {
            continue;
        }
        if (p.bNotNoData && doc.sText.empty()) {
            continue;
        }
        bool bOk = true;
        int64_t nScore = 0;
        for (const Term& t : p.arrInclude) {
            const int64_t n = TermCount(t, doc.mapWords);
            // A missing word fails the file in every mode, so "at most 1" lists files with the
            // word exactly once. If the search has phrases, the count filter applies to them and
            // not to the single words.
            if (n == 0 || (bCountFilter && !bPhrases && !Compare(n, search.nCountMode, search.nCountMin))) {
                bOk = false;
                break;
            }
            // With "alpha^3 bravo", a file holding alpha three times and bravo once scores 3 * 3 +
            // 1 = 10.
            nScore += n * t.nWeight;
        }
        for (const Term& t : p.arrOmit) {
            if (TermCount(t, doc.mapWords) > 0) {
                bOk = false;
            }
        }
        if (!bOk) {
            continue;
        }
        if (bPhrases) {
            int64_t nPhraseSum = 0;
            for (const std::string& sPhrase : p.arrPhrases) {
                // Text and path are counted separately, so a phrase may stand in either but cannot
                // run from one into the other.
                const int n = OraclePhraseCount(doc.sText, sPhrase) + OraclePhraseCount(doc.Path(), sPhrase);
                if (n == 0 || (bCountFilter && !Compare(n, search.nCountMode, search.nCountMin))) {
                    bOk = false;
                }
                nPhraseSum += n;
            }
            if (!bOk) {
                continue;
            }
            // Under a count filter or when ranking by count, the phrase hits replace the word
            // score. Relevance without a count filter keeps the weighted word score.
            if (bCountFilter || nRankMode == CResultRows::kRankCount) {
                nScore = nPhraseSum;
            }
        }
        // The fixed 0 is the modification generation: the files are indexed once and never
        // changed, and a test below checks that the index agrees.
        arrRows.push_back({doc.nFileID, nScore, doc.nModN, 0, doc.nSumCt, doc.sName});
    }
    if (!p.bTerms) {
        // Without words there is no score: newest first, then by name.
        std::stable_sort(arrRows.begin(), arrRows.end(), [](const OracleRow& a, const OracleRow& b) {
            if (a.nModN != b.nModN) {
                return a.nModN > b.nModN;
            }
            if (a.sName != b.sName) {
                return a.sName < b.sName;
            }
            return a.nFileID < b.nFileID;
        });
        std::vector<int64_t> arrIds;
        for (const OracleRow& r : arrRows) {
            arrIds.push_back(r.nFileID);
        }
        return arrIds;
    }
    return OracleRank(std::move(arrRows), nRankMode);
}

// Copies the search into the engine's request. The request keeps a pointer to arrDomain, so the
// caller must keep that array alive until the query has run.
void OracleIndex::FillRequest(const OracleSearch& search, CSearchRequest& request, CUIntArray& arrDomain)
{
    request.sFileName = search.sFileName;
    request.sPath = search.sPath;
    request.nCountMode = search.nCountMode;
    request.nCountMin = search.nCountMin;
    request.nSize = search.nSize;
    request.nSizeUnit = 0;
    request.nSizeCompare = search.nSizeCompare;
    request.nModAfter = search.nModAfter;
    request.nModBefore = search.nModBefore;
    arrDomain.clear();
    if (search.bDomain) {
        for (const std::string& sExt : search.arrDomainExts) {
            arrDomain.push_back(static_cast<unsigned>(m_db.Get_ExtID(sExt)));
        }
        request.pDomainExtIds = &arrDomain;
    }
    request.nIndexedFiles = static_cast<int>(m_arrDocs.size());
}

// Runs one search through the engine with fresh rows and maps, so that nothing carries over
// between runs, and reports the IDs in listed order together with the plan taken.
EngineRun OracleIndex::Run(const OracleSearch& search, int nRankMode, CQueryEngineV2::EPlanForce eForce, int nDiag)
{
    EngineRun run;
    CQueryEngine engine;
    engine.Init(&m_db, &m_log);
    CResultRows rows;
    CQuery query;
    engine.CompileQuery(search.sText, query, nDiag, run.bNothingSearchable);
    CSearchRequest request;
    CUIntArray arrDomain;
    CMapIntToInt mapRows;
    CMapStrToInt mapExtRows;
    FillRequest(search, request, arrDomain);
    request.nRankMode = nRankMode;
    request.pRows = &rows;
    request.pRowMap = &mapRows;
    request.pExtRowCounts = &mapExtRows;
    engine._InitGenerators();
    // The forced plan must be set before QueryIndex, which does the planning.
    engine.pV2->ePlanForce = eForce;
    CMapStrToInt mapAlias;
    bool bLoader = true;
    run.nResult = engine.QueryIndex(mapAlias, request, query, run.sDiag, bLoader);
    run.arrIds = rows.FileIDs();
    run.sPlan = engine.pV2->sPlanName;
    run.bWordFirst = engine.pV2->bPlanWordFirst;
    run.bPayloadLate = engine.pV2->bPlanPayloadLate;
    run.bP4Names = engine.pV2->sPrefilterScript.find("_tfP4Names SELECT") != std::string::npos;
    // The rows per extension agree with the rows.
    int nCounted = 0;
    for (const auto& [sExt, nRows] : mapExtRows) {
        nCounted += nRows;
    }
    // A mismatch is turned into a failed result, so any test that expects Ran fails and shows the
    // note in sDiag.
    if (nCounted != rows.GetItemCount()) {
        run.sDiag += "\r\nEXT COUNTS DISAGREE";
        run.nResult = ESearchResult::Failed;
    }
    return run;
}

// Turns IDs into file names for failure messages; an ID that belongs to no recorded file shows as
// "?".
std::string OracleIndex::Names(const std::vector<int64_t>& arrIds) const
{
    std::string s;
    for (int64_t nId : arrIds) {
        std::string sName = "?";
        for (const OracleDoc& doc : m_arrDocs) {
            if (doc.nFileID == nId) {
                sName = doc.sName;
            }
        }
        s += sName + " ";
    }
    return s;
}

// Lists the searches that the oracle tests run. It needs the built index for the absolute paths
// and for dates taken from real files.
std::vector<OracleCase> OracleSearches()
{
    OracleIndex& index = OracleIndex::Get();
    const std::string& r = index.Root();
    // After a failed build the list may be too short to index; 0 then simply means no date bound.
    const int64_t nMod10 = index.Docs().size() > 30 ? index.Docs()[10].nModN : 0;
    const int64_t nMod30 = index.Docs().size() > 30 ? index.Docs()[30].nModN : 0;
    auto fnText = [](const char* psz) {
        OracleCase c;
        c.search.sText = psz;
        return c;
    };
    auto fnCount = [](const char* psz, int nMode, int nMin) {
        OracleCase c;
        c.search.sText = psz;
        c.search.nCountMode = nMode;
        c.search.nCountMin = nMin;
        return c;
    };
    auto fnName = [](const char* pszText, const char* pszName) {
        OracleCase c;
        c.search.sText = pszText;
        c.search.sFileName = pszName;
        return c;
    };
    auto fnPath = [&](const char* pszText, const std::string& sPath) {
        OracleCase c;
        c.search.sText = pszText;
        c.search.sPath = sPath;
        return c;
    };
    std::vector<OracleCase> arr = {
        // Words: content words, a name word, a folder word, letter case.
        fnText("alpha"),
        fnText("bravo charlie"),
        fnText("alpha bravo charlie delta"),
        fnText("delta foxtrot"),
        fnText("txt"),
        fnText("sub1 alpha"),
        fnText("f12"),
        fnText("report"),
        fnText("ALPHA Bravo"),
        // Omitted words.
        fnText("alpha -bravo"),
        fnText("charlie -alpha -bravo"),
        fnText("alpha -br*"),
        fnText("-alpha bravo"),
        fnText("alpha not bravo"),
        // Weights, and a word given twice.
        fnText("alpha^3 bravo"),
        fnText("alpha alpha bravo"),
        fnText("bravo^2 -delta"),
        // Wildcards.
        fnText("al*"),
        fnText("ch?rlie"),
        fnText("f*"),
        fnText("e*"),
        fnText("del* ech*"),
        fnText("bravo^2 ch*"),
        // Phrases (across line breaks: the corpus writes one word a line).
        fnText("\"alpha bravo\""),
        fnText("\"bravo bravo\""),
        fnText("\"bravo charlie\""),
        fnText("\"alpha bravo\" delta"),
        fnText("\"charlie delta\" -echo"),
        fnText("\"bravo charlie\" \"delta echo\""),
        fnText("\"Caps Dir\""), // in the path only
        // A tag.
        fnText("#nodata"),
        fnText("empty #nodata"),
        fnText("-#nodata"), // an omitted tag keeps the files without it
        // The word-count filter (each included word at least / exactly / at most so often).
        fnCount("bravo", 0, 2),
        fnCount("bravo", 1, 4),
        fnCount("alpha", 2, 1),
        fnCount("alpha bravo", 0, 2),
        fnCount("al*", 0, 3),
        fnCount("bravo -alpha", 0, 2),
        fnCount("\"bravo charlie\"", 0, 2),
        // File names: extension alone, patterns, reversed, equality, letter case.
        fnName("alpha", ".md"),
        fnName("bravo", "*.md"),
        fnName("alpha", "e*.md"),
        fnName("charlie", "f1*"),
        fnName("bravo", "*1.txt"),
        fnName("charlie", "f12.txt"),
        fnName("bravo", "*.TXT"),
        fnName("charlie", "report one.txt"),
        fnName("alpha", "*2*"),
        fnName("alpha", "*1.tx*"), // a pre-selection by distinct names when the planner takes P4Temp
        // Paths.
        fnPath("alpha", r + "sub1/"),
        fnPath("bravo", r + "extra/"),
        fnPath("charlie", r + "caps dir/"),
        fnPath("delta", r + "sub2"), // a folder given without its '/'
        fnPath("de* -charlie", r + "sub1/"),
        // Filters only (no words).
        fnName("", "*.md"),
        fnPath("", r + "extra/"),
    };
    {
        // One case is changed step by step and pushed as a copy each time, so every push keeps the
        // settings before it: under 100 bytes, from 100 bytes up, then the latter without words.
        OracleCase c = fnText("delta");
        c.search.nSize = 100;
        c.search.nSizeCompare = CSearchRequest::kCompareUnder;
        arr.push_back(c);
        c.search.nSizeCompare = CSearchRequest::kCompareOver;
        arr.push_back(c);
        c.search.sText = "";
        arr.push_back(c);
    }
    {
        OracleCase c = fnText("bravo");
        c.search.nModAfter = nMod10;
        arr.push_back(c);
        c.search.nModBefore = nMod30;
        arr.push_back(c);
        c.search.sText = "";
        arr.push_back(c);
    }
    {
        OracleCase c = fnText("bravo -delta");
        c.search.bDomain = true;
        c.search.arrDomainExts = {".md", ".log"};
        arr.push_back(c);
        c.search.sText = "alpha";
        c.search.arrDomainExts = {".md"};
        arr.push_back(c);
        c.search.sFileName = "*2.md"; // reversed, and its extension is the domain's
        arr.push_back(c);
    }
    {
        // Combinations.
        OracleCase c = fnName("alpha", ".md");
        c.search.sPath = r + "extra/";
        arr.push_back(c);
        // Assigning a new case drops all filters of the previous combination; a field changed on
        // the old one would stay.
        c = fnName("bravo", "*1.txt");
        c.search.nSize = 100;
        arr.push_back(c);
        c = fnName("\"bravo charlie\"", ".md");
        arr.push_back(c);
        c = fnPath("bravo -charlie", r + "sub3/");
        c.search.nModAfter = nMod10;
        c.search.sFileName = "f*";
        arr.push_back(c);
        c = fnCount("alpha -delta", 0, 2);
        c.search.sPath = r + "extra/";
        arr.push_back(c);
        c = fnName("delta", "*.txt");
        c.search.bDomain = true;
        c.search.arrDomainExts = {".txt", ".log"};
        c.search.nSize = 1000;
        c.search.nSizeCompare = CSearchRequest::kCompareOver;
        arr.push_back(c);
    }
    return arr;
}

namespace {

// Compares each file's row and words in the index with what Expect works from. If this fails,
// differences in the search tests may come from the index and not from the engine.
TEST(OracleIndexTest, TheIndexHoldsWhatTheOracleAssumes)
{
    OracleIndex& index = OracleIndex::Get();
    ASSERT_TRUE(index.Ok()) << index.Error();
    for (const OracleDoc& doc : index.Docs()) {
        EXPECT_EQ(IndexedWords(index.Db(), doc.Path()), doc.mapWords) << doc.Path();
        MLiteStmtPtr p = index.Db().StmtGetPtr(
            "SELECT IdxWords_SumCt,ModN,SizeBytes,ModGen,TagNoData,ExtID FROM Uri WHERE FileID=?1");
        ASSERT_TRUE(p && p->Bind_Int64(1, doc.nFileID) && p->Step_Row());
        EXPECT_EQ(p->GetColumn_Int64(0), doc.nSumCt) << doc.Path();
        EXPECT_EQ(p->GetColumn_Int64(1), doc.nModN) << doc.Path();
        EXPECT_EQ(p->GetColumn_Int64(2), static_cast<int64_t>(doc.sText.size())) << doc.Path();
        EXPECT_EQ(p->GetColumn_Int(3), 0) << doc.Path();
        // The tag must be set for exactly the files with empty text, because Expect answers
        // "#nodata" from the text alone.
        EXPECT_EQ(p->GetColumn_Int(4) == 1, doc.sText.empty()) << doc.Path();
        EXPECT_EQ(p->GetColumn_Int(5), index.Db().Get_ExtID(doc.sExt)) << doc.Path();
    }
}

TEST(OracleIndexTest, PhraseCountOfTheOracle)
{
    // The line break and the blank after it squeeze to one blank, which makes the first hit.
    EXPECT_EQ(OraclePhraseCount("Big\n red big red", "big red"), 2);
    EXPECT_EQ(OraclePhraseCount("abig red", "big red"), 0);
    EXPECT_EQ(OraclePhraseCount("big redwood big red.", "big red"), 1);
}

} // namespace

} // namespace zu::test
