// The query engine's wildcard plan cache: a pattern's plan from memory, the stored row, or a new (or
// extended) expansion over the word tables; the plan rows of FtsQueryPlan; and the fill of the zPlan
// tables that the SQL builders join.
#include "query/CQueryEngine.h"

#include "base/db/MLiteDb.h"
#include "base/log/CLogMgr.h"
#include "base/text/ZuText.h"

#include <sqlite3.h>

#include <charconv>
#include <climits>
#include <set>
#include <vector>

namespace {

// Turns a wildcard search term into lists of word ids, and those into a table of the files that
// use the words. GetWildcardPlan looks in mapPlans, then through _LoadPlan in FtsQueryPlan, and
// hands a missing or outdated plan to _CompileWildcardPlan, which gathers words with
// _CollectPlanWordIds, stores them with _SavePlan and trims the store with _DropOldPlans.
// _FillPlanTable needs the plan id and word lists that the term carries after that. The highest
// FileID serves as the clock: a plan is outdated once that number has passed the plan's checksum.
bool ParseId(std::string_view s, int64_t& nOut)
{
    if (s.empty()) {
        return false;
    }
    // The number must use up the whole piece, so "12x" is refused, as is "-3". nOut may already be
    // changed by then, so a caller must go by the return value.
    const auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), nOut);
    return ec == std::errc() && p == s.data() + s.size() && nOut >= 0;
}

// The ids of a comma-separated list ("5,6,7,").
std::vector<int64_t> SplitIds(std::string_view s)
{
    std::vector<int64_t> arr;
    while (!s.empty()) {
        const std::size_t nComma = s.find(',');
        int64_t nId = -1;
        // Pieces that are no id are dropped without notice: "5,,x,7" gives 5 and 7. A trailing
        // comma leaves an empty rest, which ends the loop.
        if (ParseId(s.substr(0, nComma), nId)) {
            arr.push_back(nId);
        }
        s.remove_prefix(nComma == std::string_view::npos ? s.size() : nComma + 1);
    }
    return arr;
}

int64_t MsSince(std::chrono::steady_clock::time_point t)
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - t).count();
}

// Position (in characters) of the first '*' or '?' of s; -1 when there is none.
int FirstWildcardChar(const std::string& s)
{
    // Counts UTF-8 characters, not bytes, because the caller compares the result with the two
    // characters that decide a word's partition. In "é*" the first byte of é makes the count 1,
    // its second byte is skipped, and the '*' is reported at 1.
    int nChar = 0;
    for (std::size_t i = 0; i < s.size(); ++i) {
        const auto b = static_cast<unsigned char>(s[i]);
        if ((b & 0xC0) == 0x80) {
            continue; // a continuation byte belongs to the character before
        }
        if (s[i] == '*' || s[i] == '?') {
            return nChar;
        }
        ++nChar;
    }
    return -1;
}

// The explanation's note on a wildcard whose plan was cut off at the word or character limit.
void AppendCutOffNote(CQuery& query, const CQueryTerm& term)
{
    query.sExplanation += "Note: Because the search term [" + term.sText +
                          "] returned so many word, your results have been filtered. (You may get more/better "
                          "results by using a more selective wildcard, such as Rob* instead of R*)\r\n";
}

} // namespace

// Gives the form of a pattern that serves as key in mapPlans and in column Wildcard, and as the
// GLOB argument, where '%' would be an ordinary character. "a%b" and "a*b" thus share one plan.
// Pairs are merged once only: "a%*b" becomes "a*b", but "***" becomes "**".
std::string CQueryEngine::NormalizePattern(const std::string& sText)
{
    std::string sOut;
    sOut.reserve(sText.size());
    for (std::size_t i = 0; i < sText.size(); ++i) {
        const char ch = sText[i] == '%' ? '*' : sText[i];
        const char chNext = i + 1 < sText.size() ? (sText[i + 1] == '%' ? '*' : sText[i + 1]) : '\0';
        sOut += ch;
        if (ch == '*' && chNext == '*') {
            ++i; // "**" -> "*", non-overlapping, left to right
        }
    }
    return sOut;
}

// Empties the memory only; the rows of FtsQueryPlan stay and are loaded again when next asked for.
// Pointers to records that _LoadPlan gave out are invalid afterwards.
void CQueryEngine::_ClearPlanCache()
{
    mapPlans.clear();
}

int CQueryEngine::_CurrentMaxFileID()
{
    if (pDb == nullptr) {
        return nMaxFileID;
    }
    const int64_t nNow = pDb->GetTick();
    const int64_t nAge = nNow - dwMaxFileIDTick;
    // A negative age means that the tick count went backwards; without that test the old value
    // could be kept far beyond its lifetime.
    if (!bMaxFileIDKnown || nAge > kMaxFileIDLifetimeMs || nAge < 0) {
        int nValue = nMaxFileID;
        if (pDb->QueryOneInt("SELECT MAX(FileID) FROM URI", nValue, true, -1, nullptr)) {
            nMaxFileID = nValue;
        }
        // The tick is renewed even if the query failed, so the last known number is then used for
        // another lifetime instead of asking the database at each call.
        dwMaxFileIDTick = nNow;
        bMaxFileIDKnown = true;
    }
    return nMaxFileID;
}

// Gives the term its plan, and returns false for a term without wildcard or while the full-text
// index is not ready. An outdated plan is not thrown away but passed on as the starting point of
// the compile.
bool CQueryEngine::GetWildcardPlan(CQuery& query, CQueryTerm& term)
{
    if (term.nWildcard == CQueryTerm::kNoWildcard || !_FullTextReady()) {
        return false;
    }
    const std::string sPattern = NormalizePattern(term.sText);
    CQueryPlan* pPlan = nullptr;
    auto it = mapPlans.find(sPattern);
    if (it != mapPlans.end()) {
        pPlan = &it->second;
    } else {
        pPlan = _LoadPlan(sPattern);
    }
    const int nMax = _CurrentMaxFileID();
    if (pPlan != nullptr) {
        term.nPlanChecksum = pPlan->nCompileChecksum;
        term.sPlanTables = pPlan->sPlanTables;
        // A plan that found no words has complexity 0 but "-" as its tables text, so it still
        // counts as filled and is not compiled again at each search.
        const bool bFilled = pPlan->nPlanComplexity != 0 || !pPlan->sPlanTables.empty();
        // A plan is current while no higher FileID has come up: compiled at 1200 it serves while
        // the maximum is 1200, and at 1201 it is extended. A record without a stored id is
        // compiled again as well, which gives it another chance to be stored.
        if (bFilled && nMax <= pPlan->nCompileChecksum && pPlan->nPlanID >= 0) {
            term.ApplyPlan(pPlan->nPlanID, pPlan->nPlanComplexity, pPlan->sPlanIds);
            // A plan cut off at its limits says so at every search that uses it, not only at its compile.
            if (pPlan->nPlanComplexity >= kPlanWordLimit ||
                static_cast<int64_t>(pPlan->sPlanIds.size()) >= kPlanCharLimit) {
                AppendCutOffNote(query, term);
            }
            return true;
        }
    }
    return _CompileWildcardPlan(query, term, pPlan, sPattern, nMax);
}

// Reads the stored row of a normalized pattern into mapPlans and returns the record there, which
// the map owns. Null means no database, no statement or no row.
CQueryPlan* CQueryEngine::_LoadPlan(const std::string& sPattern)
{
    if (pDb == nullptr) {
        return nullptr;
    }
    MLiteStmtPtr pStmt(pDb->StmtGet(
        "SELECT CompileChecksum,PlanTables,PlanComplexity,PlanIds,PlanIds2,PlanID FROM FtsQueryPlan WHERE Wildcard=?1",
        false, true));
    if (pStmt == nullptr) {
        return nullptr;
    }
    pStmt->Bind_TextStatic(1, sPattern);
    pStmt->Timing_Start();
    CQueryPlan* pPlan = nullptr;
    if (pStmt->Step_Row()) {
        // The record is created only once a row has been found, so an unknown pattern leaves no
        // empty plan in the map.
        CQueryPlan& rec = mapPlans[sPattern]; // assigned in place: pointers to the record stay valid
        rec.sWildcard = sPattern;
        rec.nCompileChecksum = pStmt->GetColumn_Int(0);
        rec.sPlanTables = pStmt->GetColumn_Text(1);
        rec.nPlanComplexity = pStmt->GetColumn_Int(2);
        // The id list may be spread over two columns, and only both together give the full text.
        // _SavePlan writes it all to PlanIds and empties PlanIds2, so that an old second half is
        // not appended to a new list.
        rec.sPlanIds = pStmt->GetColumn_Text(3) + pStmt->GetColumn_Text(4);
        rec.nPlanID = pStmt->GetColumn_Int(5);
        pPlan = &rec;
    }
    pStmt->TimingStop_Reset();
    return pPlan;
}

// Adds the words of one partition's table to the running state; called once for each table read,
// so counts, limits and known ids carry over from one to the next. The statement must yield WordID
// and text in this order. A null statement adds nothing.
void CQueryEngine::_CollectPlanWordIds(MLiteStmtPtr pStmt, PlanCollect& state, int nPartition)
{
    if (pStmt == nullptr) {
        return;
    }
    while (pStmt->Step_Row()) {
        if (state.nWords > kPlanWordLimit && state.nChars >= kPlanCharLimit) {
            break;
        }
        const int64_t nId = pStmt->GetColumn_Int64(0);
        // Ids are handled as int below, so larger ones are passed over. The insert into setIds
        // doubles as the duplicate test, which keeps repeated words out of both the lists and the
        // counts.
        if (nId < 0 || nId > INT_MAX || !state.setIds.insert(nId).second) {
            continue; // a word an earlier compile of the plan already holds
        }
        const int nWordID = static_cast<int>(nId);
        const std::string sId = std::to_string(nWordID);
        // Only words whose text is not yet in mapWordTexts are passed to the query as extra words.
        if (!mapWordTexts.count(nWordID)) {
            state.pQuery->arrExtraWords.push_back({nWordID, nPartition});
            // The row carries the text, so the compiler need not look it up again.
            const std::string sWord = pStmt->GetColumn_Text(1);
            if (!sWord.empty()) {
                mapWordTexts[nWordID] = sWord;
            }
        }
        // The word lives in the partition of the table it was read from (its postings in fwc<N> of the
        // same N), which is the partition of its first two characters.
        state.mapPartitionIds[nPartition] += sId + ",";
        // Counts the digits and the comma: id 1234 adds 5.
        state.nChars += static_cast<int>(sId.size()) + 1;
        state.nWords++;
    }
}

// Builds or extends the plan of a pattern, stores it and applies it to the term. pOld may be null;
// otherwise it is the record in mapPlans, whose words are kept and added to. It returns false only
// if the statement for a single partition cannot be had; in a scan over all partitions a table
// without a statement is skipped.
bool CQueryEngine::_CompileWildcardPlan(CQuery& query, CQueryTerm& term, CQueryPlan* pOld, const std::string& sPattern,
                                        int nMaxFileIDIn)
{
    // 1.-2. Start, from the old plan's words when there is one.
    const auto tStart = std::chrono::steady_clock::now();
    const bool bHadOld = pOld != nullptr;
    const int nOldComplexity = bHadOld ? pOld->nPlanComplexity : 0;
    const int nOldChecksum = bHadOld ? pOld->nCompileChecksum : 0;
    PlanCollect state;
    state.pQuery = &query;
    std::string sIds;
    if (bHadOld) {
        state.nWords = nOldComplexity;
        if (nOldComplexity >= 0) {
            sIds = pOld->sPlanIds;
            CQueryTerm restored;
            // A scratch term is used just to split the stored text into lists by partition, so the
            // id and complexity given here have no meaning. The ids also go into setIds, or an
            // expansion that meets them again would add them twice.
            restored.ApplyPlan(0, 0, sIds);
            for (const auto& [nPart, sList] : restored.mapPartitionIds) {
                state.mapPartitionIds[nPart] = sList;
                for (int64_t nId : SplitIds(sList)) {
                    state.setIds.insert(nId);
                }
            }
        }
    }

    // A stored complexity of -1 is the mark for too many matches. nWords keeps that value down to
    // _SavePlan, so the plan stays marked.
    bool bTooMany = state.nWords == -1;
    if (!bTooMany) {
        // 4.-7. Expansion.
        state.nChars = sIds.empty() ? 0 : static_cast<int>(sIds.size()) - 1;
        // An old plan with complexity 0 has no words to build on and is expanded without the lower
        // bound on WordID.
        const bool bIncremental = bHadOld && nOldComplexity > 0;
        auto expansionSql = [&](const std::string& sTable) {
            return "SELECT WordID,WordTextLower FROM " + sTable + " WHERE WordTextLower GLOB ?1" +
                   (bIncremental ? " AND WordID > ?2" : "");
        };
        auto bind = [&](MLiteStmt* pStmt) {
            pStmt->Bind_TextStatic(1, sPattern);
            // Parameter 2 exists only in the incremental form of the SQL, so both lambdas must
            // test the same flag.
            if (bIncremental) {
                pStmt->Bind_Int(2, nOldChecksum);
            }
        };
        // A word's partition depends on its first two characters only, so a pattern whose first two
        // characters are literal finds all its words in that one partition; any other scans them all.
        const int nOwnPart = zu::WordPartition(sPattern);
        // "rob*" has its wildcard at position 3 and needs one table, if its partition is known;
        // "r*" has it at 1, and its words may lie in any partition.
        const int nFirstWild = FirstWildcardChar(sPattern);
        const bool bScanAll = nOwnPart < 0 || (nFirstWild >= 0 && nFirstWild < 2);
        if (bScanAll) {
            for (int nPart = 0; nPart < zu::kPartitionCount; ++nPart) {
                // Tested before each table, so an old plan that is already at a limit reads no
                // further table in this scan.
                if (state.nWords >= kPlanWordLimit || state.nChars >= kPlanCharLimit) {
                    break;
                }
                MLiteStmtPtr pStmt(
                    pDb->StmtGet_SingleUse(expansionSql(CFullTextIo::FtsWord_TableName(nPart)), false, false));
                if (pStmt != nullptr) {
                    bind(pStmt.get());
                    _CollectPlanWordIds(std::move(pStmt), state, nPart);
                }
            }
        } else {
            MLiteStmtPtr pStmt(pDb->StmtGet(expansionSql(CFullTextIo::FtsWord_TableName(nOwnPart)) +
                                                MLiteDbCore::Gen_Top(kPlanWordLimit),
                                            false, true));
            if (pStmt == nullptr) {
                return false;
            }
            bind(pStmt.get());
            _CollectPlanWordIds(std::move(pStmt), state, nOwnPart);
        }

        // 8. The note on a cut-off plan.
        if (state.nWords >= kPlanWordLimit || state.nChars >= kPlanCharLimit) {
            AppendCutOffNote(query, term);
        }

        // 9. The plan's texts.
        sIds.clear();
        term.sPlanTables.clear();
        for (const auto& [nPart, sList] : state.mapPartitionIds) {
            if (sList.empty()) {
                continue;
            }
            // With the list "5,6," in partition 3 and "9," in partition 7, sIds becomes
            // "3;5,6,;7;9,;" and the tables text "3;7;". ApplyPlan has to read this same format
            // back, both here and when the stored row is used.
            sIds += std::to_string(nPart) + ";" + sList + ";";
            term.sPlanTables += std::to_string(nPart) + ";";
        }
        // The "-" tells a plan that was expanded without a match from one that was never filled;
        // GetWildcardPlan relies on it.
        if (state.nWords == 0 && term.sPlanTables.empty()) {
            term.sPlanTables = "-";
        }
    } else {
        // 10. A plan marked as too many matches is never expanded; only its tables text is renewed.
        if (sPattern[0] == '*' || sPattern[0] == '?') {
            const std::string sTable = CFullTextIo::FtsWord_GetTableName(sPattern);
            MLiteStmtPtr pStmt(sTable.empty()
                                   ? nullptr
                                   : pDb->StmtGet("SELECT DISTINCT(SUBSTR(WordTextLower,1,1)) FROM " + sTable +
                                                      " WHERE WordTextLower GLOB ?1 AND WordID > ?2",
                                                  false, false));
            if (pStmt != nullptr) {
                pStmt->Bind_TextStatic(1, sPattern);
                pStmt->Bind_Int(2, nOldChecksum);
                std::set<int> setParts;
                while (pStmt->Step_Row()) {
                    const int nPart = zu::WordPartition(pStmt->GetColumn_Text(0));
                    if (nPart >= 0) {
                        setParts.insert(nPart);
                    }
                }
                pStmt.reset();
                term.sPlanTables.clear();
                for (int nPart : setParts) {
                    term.sPlanTables += std::to_string(nPart);
                }
            }
        } else {
            term.nPartition = zu::WordPartition(sPattern);
            term.sPlanTables = std::to_string(term.nPartition);
        }
        sIds.clear();
        bTooMany = true;
    }

    // 11. Store and apply.
    term.nPlanChecksum = nMaxFileIDIn;
    // Saving comes first because it yields the id that the term needs. It is -1 if no row could be
    // stored or found, and _FillPlanTable refuses such an id.
    const int nPlanID =
        _SavePlan(bHadOld, nMaxFileIDIn, MsSince(tStart), sPattern, term.sPlanTables, sIds, state.nWords);
    if (!bTooMany) {
        term.ApplyPlan(nPlanID, state.nWords, sIds);
    }
    // Only a plan that was new can push the store over its limit. The call follows ApplyPlan so
    // that the new id is already among those in use.
    if (!bHadOld) {
        _DropOldPlans(query);
    }
    return true;
}

// Removes the oldest stored plans beyond nMaxStoredPlans together with their zPlan tables. Plans
// that the terms of the running query use are spared, since its SQL still needs their tables.
void CQueryEngine::_DropOldPlans(const CQuery& query)
{
    int nPlans = 0;
    if (pDb == nullptr || !pDb->QueryOneInt("SELECT COUNT(*) FROM FtsQueryPlan", nPlans, false) ||
        nPlans <= nMaxStoredPlans) {
        return;
    }
    std::set<int> setInUse;
    for (const auto& pTerm : query.aTerms) {
        setInUse.insert(pTerm->nPlanID);
    }
    // PlanIDs are never reused, so the smallest are the oldest.
    std::vector<int> arrOld;
    // The limit is taken before the plans in use are left out. With 1003 rows and a maximum of
    // 1000 the three oldest are read; if one is in use, two go and the store stays one over until
    // a later trim.
    MLiteStmtPtr pOld = pDb->StmtGetPtr("SELECT PlanID FROM FtsQueryPlan ORDER BY PlanID LIMIT " +
                                        std::to_string(nPlans - nMaxStoredPlans));
    while (pOld && pOld->Step_Row()) {
        const int nId = pOld->GetColumn_Int(0);
        if (!setInUse.count(nId)) {
            arrOld.push_back(nId);
        }
    }
    // The read is ended before the drops, because SQLite refuses to drop a table while a statement
    // of the same connection is still running.
    pOld.reset();
    if (arrOld.empty() || !pDb->BeginTrans()) {
        return;
    }
    bool bOk = true;
    for (int nId : arrOld) {
        // Table and row are removed within one transaction. After the first failure bOk skips all
        // further steps, and the whole batch is rolled back.
        bOk = bOk && cacheExtender.DropZTable(nId) &&
              pDb->Exec_NoRowCt("DELETE FROM FtsQueryPlan WHERE PlanID=" + std::to_string(nId));
    }
    if (!bOk || !pDb->CommitTrans()) {
        pDb->RollbackTrans();
        return;
    }
    // The memory follows only after the commit, so a rollback leaves it matching the stored rows.
    // Pointers to the erased records become invalid.
    const std::set<int> setOld(arrOld.begin(), arrOld.end());
    for (auto it = mapPlans.begin(); it != mapPlans.end();) {
        it = setOld.count(it->second.nPlanID) ? mapPlans.erase(it) : std::next(it);
    }
}

// Stores a plan in the table and in mapPlans and returns its id, or -1. An update keeps the id,
// and with it the name of the plan's table; if no row was changed it falls through to the insert,
// and if that fails to the row already stored.
int CQueryEngine::_SavePlan(bool bUpdate, int nChecksum, int64_t nDurMs, const std::string& sPattern,
                            const std::string& sPlanTables, const std::string& sPlanIds, int nComplexity)
{
    if (pDb == nullptr) {
        return -1;
    }
    if (bUpdate) {
        auto it = mapPlans.find(sPattern);
        if (it != mapPlans.end()) {
            CQueryPlan& rec = it->second;
            rec.nCompileChecksum = nChecksum;
            rec.sWildcard = sPattern;
            rec.sPlanTables = sPlanTables;
            rec.nPlanComplexity = nComplexity;
            rec.sPlanIds = sPlanIds;
            MLiteStmtPtr pStmt(pDb->StmtGet("UPDATE FtsQueryPlan SET CompileChecksum=?1,CompileDurIncremental=?2,"
                                            "PlanTables=?3,PlanComplexity=?4,PlanIds=?5,PlanIds2='' WHERE Wildcard=?6",
                                            false, true));
            if (pStmt != nullptr) {
                pStmt->Bind_Int(1, nChecksum);
                pStmt->Bind_Int64(2, nDurMs);
                pStmt->Bind_TextStatic(3, sPlanTables);
                pStmt->Bind_Int(4, nComplexity);
                pStmt->Bind_TextStatic(5, sPlanIds);
                pStmt->Bind_TextStatic(6, sPattern);
                const bool bRan = pStmt->ExecSl();
                // An UPDATE that matches no row still succeeds, so the change count decides. It
                // belongs to the last completed statement of the connection: it must be read
                // before anything else runs, and means nothing here if the update itself failed.
                const bool bChanged = bRan && sqlite3_changes(pDb->GetHandle()) > 0;
                pStmt.reset();
                // A row cleared away meanwhile (the plans were reset) is inserted again below.
                if (bChanged && rec.nPlanID >= 0) {
                    return rec.nPlanID;
                }
            }
        }
    }
    MLiteStmtPtr pIns(pDb->StmtGet("INSERT INTO FtsQueryPlan(CompileChecksum,CompileDurFull,CompileDurIncremental,"
                                   "Wildcard,PlanTables,PlanComplexity,PlanIds,PlanIds2)VALUES(?1,?2,0,?3,?4,?5,?6,'')",
                                   false, false));
    bool bInserted = false;
    if (pIns != nullptr) {
        pIns->Bind_Int(1, nChecksum);
        pIns->Bind_Int64(2, nDurMs);
        pIns->Bind_TextStatic(3, sPattern);
        pIns->Bind_TextStatic(4, sPlanTables);
        pIns->Bind_Int(5, nComplexity);
        pIns->Bind_TextStatic(6, sPlanIds);
        bInserted = pIns->ExecSl();
    }
    if (bInserted) {
        const int64_t nIdentity = pDb->QueryIdentity();
        // PlanID is held as int, so an identity outside that range is not used and the lookup
        // below decides.
        if (nIdentity > 0 && nIdentity <= INT_MAX) {
            // If the update found its row gone, this is the same record as before, now with the
            // new id.
            CQueryPlan& rec = mapPlans[sPattern];
            rec.nPlanID = static_cast<int>(nIdentity);
            rec.nCompileChecksum = nChecksum;
            rec.sWildcard = sPattern;
            rec.sPlanTables = sPlanTables;
            rec.sPlanIds = sPlanIds;
            rec.nPlanComplexity = nComplexity;
            return rec.nPlanID;
        }
    }
    // Another process stored the pattern first (or the insert failed): use the stored row's id.
    const CQueryPlan* pStored = _LoadPlan(sPattern);
    return pStored != nullptr ? pStored->nPlanID : -1;
}

// Makes sure that the plan's table holds the files and use counts for the present index state, and
// fills it if not. The plan must have been applied to the term. True means that the SQL may join
// the table.
bool CQueryEngine::_FillPlanTable(const CQueryTerm& term)
{
    if (term.nPlanID < 0 || pDb == nullptr || !cacheExtender.IsInit()) {
        return false;
    }
    const std::string sPattern = NormalizePattern(term.sText);
    // The index state is read before the postings, so a file written meanwhile makes the next search
    // refill rather than be missed.
    const int nState = _CurrentMaxFileID();
    pDb->Disable_Sqlite_log(true);
    const bool bCurrent = cacheExtender.IsZTableCurrent(term.nPlanID, sPattern, nState, term.nPlanChecksum);
    // Switched back on before the result is looked at, so that neither branch leaves the log off.
    pDb->Disable_Sqlite_log(false);
    if (bCurrent) {
        return true;
    }

    // FileID -> the summed use counts of the plan's words, partition by partition.
    std::unordered_map<int64_t, int64_t> mapUse;
    // A plan without words passes the loop with this still true, so an empty table is written and
    // the term matches no file.
    bool bReadOk = true;
    constexpr std::size_t kIdsPerStatement = 500;
    for (const auto& [nPart, sList] : term.mapPartitionIds) {
        const std::string sTable = CFullTextIo::FtsWordCount_TableName(nPart);
        const std::vector<int64_t> arrIds = SplitIds(sList);
        // Long lists are read in blocks to bound the length of each statement: 1200 ids take
        // three, with 500, 500 and 200. SplitIds lets through whole non-negative numbers only, so
        // the IN list holds just digits and commas.
        for (std::size_t nFrom = 0; bReadOk && !sTable.empty() && nFrom < arrIds.size(); nFrom += kIdsPerStatement) {
            std::string sIn;
            for (std::size_t i = nFrom; i < arrIds.size() && i < nFrom + kIdsPerStatement; ++i) {
                sIn += (sIn.empty() ? "" : ",") + std::to_string(arrIds[i]);
            }
            MLiteStmtPtr pStmt(pDb->StmtGet_SingleUse(
                "SELECT Fid,UseCt FROM " + sTable + " WHERE WordID IN(" + sIn + ")", false, true));
            if (pStmt == nullptr) {
                bReadOk = false;
                break;
            }
            while (pStmt->Step_Row()) {
                // A new key starts at 0. If file 40 has word 5 twice and word 6 three times, its
                // entry ends at 5, also when the words come from different blocks or partitions.
                mapUse[pStmt->GetColumn_Int64(0)] += pStmt->GetColumn_Int64(1);
            }
            // The loop ends in the same way after the last row and after an error, so the error
            // must be asked for. Otherwise a broken read would pass as a complete one.
            bReadOk = !pStmt->HasError();
        }
        // A partition without a table name fails the whole fill, because leaving its words out
        // would lose files without notice.
        if (sTable.empty()) {
            bReadOk = false;
        }
        if (!bReadOk) {
            break;
        }
    }
    // Nothing is written unless every partition was read in full. The state and checksum stored
    // are the ones the check above compares at the next search.
    const bool bOk = bReadOk && cacheExtender.WriteZTable(term.nPlanID, sPattern, mapUse, nState, term.nPlanChecksum);
    if (!bOk) {
        // No half-filled table stays: the search then fails visibly instead of missing files.
        cacheExtender.DropZTable(term.nPlanID);
        if (pLog != nullptr) {
            pLog->AlwaysLog("CompileQuery, zPlan fill failed, PlanID=" + std::to_string(term.nPlanID) +
                            ", pattern=" + sPattern + ", " + pDb->GetLastErrorText());
        }
    }
    return bOk;
}
