// The query engine's compiler: search text -> parsed query (segments, phrases, hyphens, tokens, omit marks,
// weights, tags, word ids), with the explanation and diagnostics texts. The wildcard plan cache is in
// CQueryEnginePlans.cpp.
#include "query/CQueryEngine.h"

#include "base/db/MLiteDb.h"
#include "base/index/CFullTextIo.h"
#include "base/index/CFullTextTypes.h"
#include "base/index/CTextCache.h"
#include "base/text/ZuMString.h"
#include "base/text/ZuText.h"
#include "base/util/ZuStrings.h"
#include "query/CRangeRowReader.h"
#include "query/ZuSqlClauses.h"

#include <algorithm>
#include <climits>

namespace {

bool IsBlank(char ch)
{
    return ch == ' ' || ch == '\t' || ch == '\r' || ch == '\n' || ch == '\v' || ch == '\f';
}

std::string TrimFront(const std::string& s)
{
    std::size_t nBegin = 0;
    while (nBegin < s.size() && IsBlank(s[nBegin])) {
        ++nBegin;
    }
    return s.substr(nBegin);
}

std::string TrimBack(const std::string& s)
{
    std::size_t nEnd = s.size();
    while (nEnd > 0 && IsBlank(s[nEnd - 1])) {
        --nEnd;
    }
    return s.substr(0, nEnd);
}

bool EqualsNoCaseAscii(std::string_view a, std::string_view b)
{
    if (a.size() != b.size()) {
        return false;
    }
    for (std::size_t i = 0; i < a.size(); ++i) {
        char ca = a[i];
        char cb = b[i];
        ca = (ca >= 'A' && ca <= 'Z') ? static_cast<char>(ca - 'A' + 'a') : ca;
        cb = (cb >= 'A' && cb <= 'Z') ? static_cast<char>(cb - 'A' + 'a') : cb;
        if (ca != cb) {
            return false;
        }
    }
    return true;
}

// Appends sText to arr unless an entry equals it without regard to case.
void AddUniqueNoCase(CStringArray& arr, const std::string& sText)
{
    const std::string sLower = zu::LowerText(sText);
    for (const std::string& s : arr) {
        if (zu::LowerText(s) == sLower) {
            return;
        }
    }
    arr.push_back(sLower);
}

// The characters that end a token of a search text: the separators of the search syntax, and the white
// space and control characters at which the indexer breaks words too.
bool IsTokenBreak(char32_t c)
{
    if (zu::IsQuerySeparator(c)) {
        return true;
    }
    if (c == '"' || c == '-' || c == '*' || c == '?') {
        return false; // handled by the segment rules, the omit mark and the wildcards
    }
    return zu::IsIndexBreak(c);
}

bool AllDigits(std::string_view s)
{
    if (s.empty()) {
        return false;
    }
    return std::all_of(s.begin(), s.end(), [](char ch) { return ch >= '0' && ch <= '9'; });
}

// The decimal number s (digits only), capped at nCap.
int ParseCapped(std::string_view s, int nCap)
{
    long long n = 0;
    for (char ch : s) {
        n = n * 10 + (ch - '0');
        if (n >= nCap) {
            return nCap;
        }
    }
    return static_cast<int>(n);
}

// The indexer stores every cleaned word of two characters or more, so no word is dropped as a noise word
// of its own; only tokens too short to be words are. (A noise-word list would have to be the indexer's.)
bool IsNoiseWord(const std::string& /*sWordLower*/)
{
    return false;
}

// A "#" term that filters on the index's tag columns or file types rather than on a word.
bool IsTagTerm(const CQueryTerm& term)
{
    return term.nTypeID >= 0 || (term.sText.size() >= 2 && term.sText[0] == '#' && zu::IsFixedTag(term.sText));
}

} // namespace

CQueryEngine::CQueryEngine()
{
    // The coder the indexer files each new word's keys with (table FtsMeta).
    fnMetaphone = [](const std::string& sWord, std::string& sPrimary, std::string& sAlternate) {
        ZuMString::DoubleMetaphone(sWord, sPrimary, sAlternate, false);
    };
}

CQueryEngine::~CQueryEngine()
{
    _ClearPlanCache();
}

void CQueryEngine::Init(MLiteDb* pDbIn, CLogMgr* pLogIn)
{
    pDb = pDbIn;
    pLog = pLogIn;
    bFullTextInit = false;
    bMaxFileIDKnown = false;
    _InitGenerators();
}

bool CQueryEngine::_FullTextReady()
{
    if (pDb == nullptr || !pDb->IsOpen()) {
        return false;
    }
    if (!bFullTextInit) {
        cacheExtender.PreInit72(pDb);
        fullTextIo.Init4(CFullTextIo::kAllocQuery, pDb, pLog);
        bFullTextInit = true;
    }
    return fullTextIo.IsInit();
}

bool CQueryEngine::CompileQuery(std::string sText, CQuery& query, int nDiagLevelIn, bool& bNothingSearchable)
{
    nDiagLevel = nDiagLevelIn;
    saSuggestions.clear();
    sUnknownWord.clear();
    query.bCompiled = true;
    if (!bWordCachesMade) {
        mapWordIds.reserve(kWordIdBuckets);
        mapWordTexts.reserve(kWordIdBuckets); // grows towards kWordTextBuckets as plans bring words
        bWordCachesMade = true;
    }
    query.bHasTerms = false;
    bNothingSearchable = false;
    tCompileStart = std::chrono::steady_clock::now();
    query.Reset();
    _FullTextReady();

    // An empty text (white space alone counts as empty: it names nothing to search for).
    sText = zu::Trim(sText, zu::kSpaces);
    if (sText.empty()) {
        query.sExplanation += "]\r\n";
        query.sDiagnostics += "]\r\n";
        return query.bCompiled;
    }

    CCompileLists lists;
    _SplitSegments(sText, query, lists.sNotes);
    _LookUpWordIds(query);
    query.bHasTerms = !query.aTerms.empty();
    for (const auto& pTerm : query.aTerms) {
        if (pTerm->nWildcard != CQueryTerm::kNoWildcard && pTerm->nPlanID >= 0) {
            _FillPlanTable(*pTerm);
        }
    }
    _GroupTerms(query, lists);
    _Explain(query, lists);

    // The text is not empty here, so a text without terms had nothing but dropped tokens.
    bNothingSearchable = (lists.bHadTerms && lists.nFound == 0) || !lists.bHadTerms || !lists.sNotFound.empty();
    return query.bCompiled;
}

void CQueryEngine::_SplitSegments(const std::string& sText, CQuery& query, std::string& sNotes)
{
    // Quoted phrases and plain text.
    std::string sRest = sText;
    while (!sRest.empty()) {
        bool bPhrase = false;
        if (sRest[0] == '"') {
            if (std::count(sRest.begin(), sRest.end(), '"') == 1) {
                sRest.erase(0, 1); // an unmatched quote is dropped, the text searched as plain words
            } else {
                bPhrase = true;
            }
        }
        std::string sSegment;
        const std::size_t nQuote = sRest.empty() ? std::string::npos : sRest.find('"', 1);
        if (nQuote == std::string::npos) {
            sSegment = sRest;
            sRest.clear();
        } else {
            sSegment = sRest.substr(0, nQuote);
            sRest.erase(0, bPhrase ? nQuote + 1 : nQuote);
        }

        bool bSkip = false;
        if (bPhrase) {
            sSegment = zu::Trim(sSegment.substr(1), zu::kSpaces);
            if (sSegment.empty()) {
                bSkip = true;
            } else {
                AddUniqueNoCase(query.caQuote, sSegment);
            }
        }
        if (!bSkip) {
            // Hyphens split a segment into words; one after white space, or at the front, marks an omit word.
            std::size_t nK = sSegment.find('-');
            while (nK != std::string::npos && nK > 0) {
                if (IsBlank(sSegment[nK - 1])) {
                    nK = sSegment.find('-', nK + 1);
                } else {
                    _SplitQueryText(sSegment.substr(0, nK), query, bPhrase, sNotes);
                    sSegment.erase(0, nK + 1);
                    nK = sSegment.find('-');
                }
            }
            if (!sSegment.empty()) {
                _SplitQueryText(sSegment, query, bPhrase, sNotes);
            }
        }
        sRest = TrimFront(sRest);
    }
}

void CQueryEngine::_LookUpWordIds(CQuery& query)
{
    // Terms without a wildcard (omit words and "#" words included).
    for (auto& pTerm : query.aTerms) {
        CQueryTerm& t = *pTerm;
        if (t.nWordID >= 0 || t.nWildcard != CQueryTerm::kNoWildcard || !fullTextIo.IsInit()) {
            continue;
        }
        int64_t nId = fullTextIo.FtsWord_GetWordID4(t.sText, t.nPartition);
        if (nId < 0) {
            // The index stores words without apostrophes; look that key up, and keep it when found, so
            // that the SQL builders name the partition the word really lives in.
            const std::string sKey = zu::IndexWordKey(t.sLongText.empty() ? t.sText : t.sLongText);
            if (sKey != t.sText) {
                const int nPart = zu::WordPartition(sKey);
                nId = fullTextIo.FtsWord_GetWordID4(sKey, nPart);
                if (nId >= 0) {
                    t.sText = sKey;
                    t.nPartition = nPart;
                }
            }
        }
        t.nWordID = (nId >= 0 && nId <= INT_MAX) ? static_cast<int>(nId) : -1;
        mapWordIds[t.sText] = t.nWordID;
        if (t.nWordID >= 0) {
            mapWordTexts[t.nWordID] = t.sText;
        }
    }
    // A term whose key changed may now equal another: merge them as _AddTerm does.
    for (std::size_t i = 0; i < query.aTerms.size(); ++i) {
        for (std::size_t j = i + 1; j < query.aTerms.size();) {
            CQueryTerm& a = *query.aTerms[i];
            const CQueryTerm& b = *query.aTerms[j];
            if (a.bOmit == b.bOmit && a.sText == b.sText && a.nWildcard == b.nWildcard) {
                if (!a.bOmit) {
                    a.nWeight = std::min(a.nWeight + b.nWeight, kMaxWeight);
                }
                if (a.bInPhrase && !b.bInPhrase) {
                    a.bInPhrase = false;
                }
                query.aTerms.erase(query.aTerms.begin() + static_cast<std::ptrdiff_t>(j));
            } else {
                ++j;
            }
        }
    }
    // The texts of the words that wildcard plans brought.
    for (const CQuery::ExtraWord& w : query.arrExtraWords) {
        if (w.nWordID < 0 || mapWordTexts.count(w.nWordID)) {
            continue;
        }
        const std::string sWord = fullTextIo.FtsWord_GetWordText(w.nWordID, w.nPartition);
        if (!sWord.empty()) {
            mapWordTexts[w.nWordID] = sWord;
            mapWordIds[sWord] = w.nWordID;
        }
    }
}

void CQueryEngine::_GroupTerms(CQuery& query, CCompileLists& lists)
{
    lists.bHadTerms = !query.aTerms.empty();
    bool bSuggested = false;
    for (std::size_t i = 0; i < query.aTerms.size();) {
        CQueryTerm& t = *query.aTerms[i];
        if (t.nWildcard != CQueryTerm::kNoWildcard && t.sText == "*") {
            query.nWildcardTerms--;
            query.nLeadingWildcards--;
            query.aTerms.erase(query.aTerms.begin() + static_cast<std::ptrdiff_t>(i));
            continue;
        }
        if (t.IsUsable() || IsTagTerm(t)) {
            ++lists.nFound;
            std::string& sList = t.bOmit ? lists.sOmit : lists.sInclude;
            sList += (sList.empty() ? "" : " ") + t.sText;
            query.sDiagnostics += (query.sDiagnostics.empty() ? "" : " ") + t.sText;
            ++i;
        } else if (t.bOmit) {
            ++i; // an omitted word the index does not hold excludes nothing
        } else {
            lists.sNotFound += (lists.sNotFound.empty() ? "" : ", ") + t.sText;
            if (!bSuggested) {
                bSuggested = true;
                _SuggestSimilarWords(t.sText, saSuggestions);
                sUnknownWord = t.sTyped;
            }
            query.aTerms.erase(query.aTerms.begin() + static_cast<std::ptrdiff_t>(i));
        }
    }
}

void CQueryEngine::_Explain(CQuery& query, const CCompileLists& lists)
{
    if (!lists.sInclude.empty()) {
        query.sExplanation += "Include [" + lists.sInclude + "]\r\n";
    }
    if (!lists.sOmit.empty()) {
        query.sExplanation += "Omit [" + lists.sOmit + "]\r\n";
    }
    const std::string sNoise = TrimBack(lists.sNotes);
    if (!sNoise.empty()) {
        query.sExplanation += "Noise Words [" + sNoise + "]\r\n";
        query.sDiagnostics += "\r\nNoise Words        =" + sNoise;
    }
    if (query.nTermsLeftOut > 0) {
        query.sExplanation += "Note: A search holds at most " + std::to_string(kMaxTerms) + " terms, " +
                              std::to_string(kMaxWildcardTerms) + " of them with wildcards; " +
                              std::to_string(query.nTermsLeftOut) + " more were left out.\r\n";
    }
    if (!lists.sNotFound.empty()) {
        query.sExplanation += "Words Not Found [" + lists.sNotFound + "]\r\n";
        query.sDiagnostics += "\r\nWords Not Found    =" + lists.sNotFound;
    }
    if (nDiagLevel != 0) {
        const auto nMs =
            std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - tCompileStart)
                .count();
        query.sDiagnostics += "\r\nDuration Compile   =" + std::to_string(nMs) + "\n";
    } else {
        query.sDiagnostics += "\r\n";
    }
}

void CQueryEngine::_SplitQueryText(const std::string& sSegment, CQuery& query, bool bInPhrase, std::string& sNotes)
{
    bool bMarkOmit = false;
    auto handleToken = [&](const std::string& sToken) {
        if (zu::CharCount(sToken) < zu::kMinWordChars) {
            sNotes += sToken + " ";
            return;
        }
        std::string sClean = zu::CleanWord(sToken, zu::WordMode::Query);
        if (sClean.empty()) {
            return;
        }
        if (!bInPhrase && EqualsNoCaseAscii(sClean, "not")) {
            bMarkOmit = true; // "NOT word" omits the word
            return;
        }
        if (bMarkOmit && sClean[0] != '-') {
            sClean.insert(0, 1, '-');
        }
        bMarkOmit = false;
        _AddTerm(sClean, query, bInPhrase, sNotes);
    };

    std::size_t nStart = std::string::npos;
    std::size_t nPos = 0;
    while (nPos < sSegment.size()) {
        std::size_t nLen = 1;
        const char32_t c = zu::Utf8DecodeAt(sSegment, nPos, nLen);
        if (IsTokenBreak(c)) {
            if (nStart != std::string::npos) {
                handleToken(sSegment.substr(nStart, nPos - nStart));
                nStart = std::string::npos;
            }
        } else if (nStart == std::string::npos) {
            nStart = nPos;
        }
        nPos += nLen;
    }
    if (nStart != std::string::npos) {
        handleToken(sSegment.substr(nStart));
    }
}

void CQueryEngine::_AddTerm(std::string sToken, CQuery& query, bool bInPhrase, std::string& sNotes)
{
    auto pTerm = std::make_unique<CQueryTerm>();
    CQueryTerm& t = *pTerm;
    t.bInPhrase = bInPhrase;
    sToken.erase(std::remove(sToken.begin(), sToken.end(), ' '), sToken.end());

    // Omit: any run of leading '-' before a word; a lone "-" stays as it is.
    while (zu::CharCount(sToken) > 1 && sToken[0] == '-') {
        sToken.erase(0, 1);
        if (sToken[0] != '-') {
            t.bOmit = true;
        }
    }

    // Weight: "word^3".
    t.nWeight = 1;
    const std::size_t nCaret = sToken.find('^');
    if (nCaret != std::string::npos && nCaret > 0) {
        const std::string sBefore = sToken.substr(0, nCaret);
        const std::string sAfter = sToken.substr(nCaret + 1);
        if (AllDigits(sAfter) && zu::CharCount(sBefore) >= 2) {
            sToken = sBefore;
            const int nWeight = ParseCapped(sAfter, kMaxWeight);
            if (nWeight > 1) {
                t.nWeight = nWeight;
            }
        }
    }

    // A search holds at most kMaxTerms terms, kMaxWildcardTerms of them with a wildcard; a token that
    // would merge into a term already there adds none.
    const bool bWildcardToken = sToken.find_first_of("*?") != std::string::npos;
    const bool bKnown = std::any_of(query.aTerms.begin(), query.aTerms.end(), [&](const auto& pOther) {
        return pOther->bOmit == t.bOmit && pOther->sText == zu::LowerText(sToken);
    });
    if (!bKnown && (static_cast<int>(query.aTerms.size()) >= kMaxTerms ||
                    (bWildcardToken && query.nWildcardTerms >= kMaxWildcardTerms))) {
        ++query.nTermsLeftOut;
        return;
    }

    t.sTyped = sToken;
    sToken = zu::LowerText(sToken);
    t.sText = sToken;

    if (zu::CharCount(sToken) > 1 && sToken[0] == '#') {
        int nTypeID = -1;
        if (CFullTextTypes::GetTypeId(sToken, nTypeID)) {
            t.nTypeID = nTypeID;
            query.bTypeTags = true;
        }
    }

    if (sToken.find_first_of("*?") == std::string::npos) {
        if (zu::CharCount(sToken) < zu::kMinWordChars || IsNoiseWord(sToken)) {
            sNotes += sToken + "(Noise) ";
            return;
        }
        if (zu::CharCount(sToken) > zu::kLongWordChars) {
            // Looked up by its index key; the whole word is verified in the listed files.
            t.sLongText = sToken;
            t.sText = zu::WordKey(sToken);
            if (!t.bOmit) {
                AddUniqueNoCase(query.caQuote, t.sLongText);
            }
        }
        t.nPartition = zu::WordPartition(t.sText);
        auto it = mapWordIds.find(t.sText);
        if (it != mapWordIds.end()) {
            t.nWordID = it->second;
        } else {
            mapWordIds[t.sText] = -1;
        }
    } else {
        t.nWildcard = CQueryTerm::kWildcard;
        t.nWordID = -1;
        query.nWildcardTerms++;
        if (sToken[0] == '*' || sToken[0] == '?') {
            t.nWildcard = CQueryTerm::kLeadingWildcard;
            query.nLeadingWildcards++;
        }
        if (!GetWildcardPlan(query, t)) {
            sNotes += sToken + "(NoQueryPlan) ";
            return;
        }
        if (t.nPlanComplexity == -1) {
            sNotes += sToken + "(Too Many Matches) ";
            return;
        }
        t.AppendPartitionIds(t.aWordIds);
    }

    // The same word twice: one term, the weights of include terms added up.
    for (auto& pOther : query.aTerms) {
        CQueryTerm& e = *pOther;
        if (e.bOmit == t.bOmit && e.sText == t.sText) {
            if (!t.bOmit) {
                e.nWeight = std::min(e.nWeight + t.nWeight, kMaxWeight);
            }
            if (e.bInPhrase && !t.bInPhrase) {
                e.bInPhrase = false;
            }
            return;
        }
    }
    if (t.bOmit) {
        query.bOmitTerms = true;
    }
    query.aTerms.push_back(std::move(pTerm));
}

void CQueryEngine::_SuggestSimilarWords(const std::string& sWord, CStringArray& arrOut)
{
    const std::string sTrimmed = zu::Trim(sWord, zu::kSpaces);
    if (zu::CharCount(sTrimmed) < zu::kMinWordChars) {
        return;
    }
    const int nPart = zu::WordPartition(sTrimmed);
    if (nPart < 0 || !fnMetaphone || pDb == nullptr || !pDb->IsOpen()) {
        return;
    }
    const std::string sN = std::to_string(nPart);
    // A word cut short while typing ("lightho") is completed first: the words that begin with it share its
    // partition, which the first two characters choose.
    if (const MLiteStmtPtr pPrefix(pDb->StmtGet("SELECT " + CFullTextIo::WordCaseSql() + " FROM FtsWord_" + sN +
                                                    " WHERE WordTextLower GLOB ?1 ORDER BY WordTextLower LIMIT 10",
                                                false, false));
        pPrefix != nullptr) {
        pPrefix->Bind_TextStatic(1, zu::GlobEscapeBrackets(zu::LowerText(sTrimmed)) + "?*");
        pDb->SelectRows15(pPrefix.get(), arrOut, 10);
    }
    std::string sPrimary;
    std::string sAlternate;
    fnMetaphone(sTrimmed, sPrimary, sAlternate);
    // The word table is clustered on the text, not on the id: the key's few ids are gathered first, then
    // the partition is read once, instead of once for each id.
    const std::string sSql = "SELECT " + CFullTextIo::WordCaseSql() + " FROM FtsWord_" + sN +
                             " WHERE WordID IN(SELECT WordID FROM FtsMeta WHERE Part=" + sN +
                             " AND WordMeta=?1) ORDER BY 1 LIMIT 10";
    for (const std::string* pKey : {&sPrimary, &sAlternate}) {
        if (pKey->empty()) {
            continue;
        }
        const MLiteStmtPtr pStmt(pDb->StmtGet(sSql, false, false));
        if (pStmt == nullptr) {
            return;
        }
        pStmt->Bind_TextStatic(1, *pKey);
        pDb->SelectRows15(pStmt.get(), arrOut, 10);
    }
}
