// The patch steps of the index database, the Extension writers, the default text-indexed set and the
// partitioning of the word keys.
#include "app/CDbPatch.h"

#include "app/CDbProgress.h"
#include "base/db/CIndexSchema.h"
#include "base/db/MLiteDb.h"
#include "base/index/CFullTextTypes.h"
#include "base/index/ZuFileWords.h"
#include "base/index/ZuNoiseFolders.h"
#include "base/index/ZuWordKeys.h"
#include "base/log/CLogMgr.h"
#include "base/text/ZuText.h"
#include "base/util/ZuStrings.h"
#include "platform/ZuTime.h"

#include <fmt/format.h>
#include <sqlite3.h>

#include <chrono>
#include <cstring>

namespace {

// The texts of the indexer rows are the program's own and are written exactly as they stand (the blanks
// around the bars included).
const std::vector<CDbPatch::FtsAppRow> s_arrFtsApp = {
    {0, "None", "No Text Indexing", 16, false},
    {100, "Text | Velbrosoft", "Text Index filename and path, plus content of a text file", 16, true},
    {101, "Text-HTML | Velbrosoft",
     "Text Index filename and path, plus content of a text file, but just text within the <body> tag", 36, true},
    {400, "Binary exe | Velbrosoft",
     "Text Index filename and path, plus Executable content of a binary file(Experimental)", 16, false},
    {401, "Binary doc | Velbrosoft",
     "Text Index filename and path, plus Document content of a binary file(Experimental)", 16, false},
    {500, "Media | Velbrosoft", "Text Index filename and path", 16, false},
    {700, "iFilter | *Any*", "Text Index filename and path, plus content using all currently installed iFilters", 16,
     false},
    {800, "Docx | Velbrosoft", "Text Index filename and path, plus content of a Docx file", 16, false},
    {801, "Archive: Contained Filenames",
     "Text Index only the names contained within the archive (and not the text of those)", 16, true},
    {802, "Open Office Document",
     "Text Index filename and path, plus content using the Zu-Finder native Open Office document viewer", 16, true},
    {803, "Apple Pages Document",
     "Text Index filename and path, plus content using the Zu-Finder native Apple Pages document viewer", 24, true},
    {804, "7z Archive: Contained Filenames",
     "Text Index only the names contained within the archive (and not the text of those)", 44, false},
    {805, "Rtf              |  Velbrosoft",
     "Text Index filename and path, plus content of an RTF file using the Zu-Finder native RTF viewer", 45, false},
    {1000, "PDF: General",
     "Text Index filename and path, plus content using the Zu-Finder PDF General viewer.  This general purpose PDF "
     "viewer reads most files, except those that are encrypted.",
     17, false},
    {1010, "Msg              |  Velbrosoft",
     "Text Index filename and path, plus content of a Microsoft Msg file using this Zu-Finder native viewer", 31,
     false},
    {1020, "Xml              |  Velbrosoft",
     "Text Index filename and path, plus XML content (Same indexing as Text, but enables XML PrettyPrint upon View.)",
     35, true},
    {1021, "XmlMinify    |  Velbrosoft", "Text Index filename and path, plus XML key values and tags.", 35, true},
};

const std::vector<const char*> s_arrExclusions = {
    ".tlog", ".dsw", ".dsp", ".inf", ".csv", ".log",    ".out", ".resx",       ".rc2",      ".res", ".tlh",
    ".tli",  ".nws", ".cls", ".dic", ".sam", ".sample", ".lic", ".sf",         ".spb",      ".sps", ".vmx",
    ".vmsd", ".in",  ".dat", ".mht", ".ini", ".config", ".idl", ".properties", ".manifest", ".pst", ".xlt",
};

// The indexer of an extension's row, and its size limit only when the size given is 0 or more.
const char* const kUpdateByTextSql = "UPDATE Extension SET FtsAppID=?1,"
                                     "FtsMaxSizeKb=CASE WHEN ?3>=0 THEN ?3 ELSE FtsMaxSizeKb END WHERE ExtText=?2";

} // namespace

const std::vector<CDbPatch::FtsAppRow>& CDbPatch::FtsAppRows()
{
    return s_arrFtsApp;
}

bool CDbPatch::IsTextTypeIndexer(int nFtsAppID)
{
    for (const FtsAppRow& row : s_arrFtsApp) {
        if (row.nFtsAppID == nFtsAppID) {
            return row.bTextType;
        }
    }
    return false;
}

const std::vector<const char*>& CDbPatch::DefaultExclusions()
{
    return s_arrExclusions;
}

CDbPatch::CDbPatch(CLogMgr* pLog, MLiteDb* pDb, CFullTextIo* pReader) : m_pLog(pLog), m_pDb(pDb), m_pReader(pReader) {}

CDbPatch::~CDbPatch() = default;

void CDbPatch::Log(const std::string& sText) const
{
    if (m_pLog) {
        m_pLog->AlwaysLog(sText);
    }
}

int CDbPatch::DiagLevel() const
{
    return m_pLog ? m_pLog->GetDiagLevel() : 0;
}

void CDbPatch::LogPatch(int nStep)
{
    if (m_pLog && m_pLog->GetDiagLevel() > 1) {
        m_pLog->AlwaysLog(fmt::format("  *** Applying Patch 1.{} ***", nStep));
    }
}

// ---- Statements and their outcomes ----------------------------------------------------------------

bool CDbPatch::IsAllowedFailure(unsigned nAllow) const
{
    sqlite3* pHandle = m_pDb->GetHandle();
    if (!pHandle || nAllow == kAllowNone) {
        return false;
    }
    const int nCode = sqlite3_extended_errcode(pHandle);
    const char* pszMsg = sqlite3_errmsg(pHandle);
    const std::string sMsg = pszMsg ? pszMsg : "";
    if ((nCode & 0xff) == SQLITE_ERROR) {
        if ((nAllow & kAllowDupColumn) && sMsg.rfind("duplicate column name", 0) == 0) {
            return true;
        }
        if ((nAllow & kAllowExists) && sMsg.find(" already exists") != std::string::npos) {
            return true;
        }
        if ((nAllow & kAllowNoTable) && sMsg.rfind("no such table", 0) == 0) {
            return true;
        }
    }
    if ((nAllow & kAllowDupRow) && (nCode == SQLITE_CONSTRAINT_PRIMARYKEY || nCode == SQLITE_CONSTRAINT_UNIQUE)) {
        return true;
    }
    return false;
}

bool CDbPatch::StepFailed(const std::string& sWhat)
{
    if (m_sError.empty()) {
        m_sError = sWhat + (m_pDb->GetLastErrorText().empty() ? "" : ": " + m_pDb->GetLastErrorText());
    }
    return false;
}

bool CDbPatch::Exec(const std::string& sSql, unsigned nAllow)
{
    m_pDb->ClearLastError();
    if (m_pDb->Exec_NoRowCt(sSql, false, false)) {
        return true;
    }
    if (IsAllowedFailure(nAllow)) {
        return true;
    }
    return StepFailed(sSql);
}

bool CDbPatch::InsertFtsApp(int nFtsAppID)
{
    for (const FtsAppRow& row : s_arrFtsApp) {
        if (row.nFtsAppID == nFtsAppID) {
            return Exec(fmt::format("INSERT INTO FtsApp (FtsAppID,FtsAppDesc,FtsAppOverview) VALUES({},{},{})",
                                    row.nFtsAppID, zu::SqlLiteral(row.pszDesc), zu::SqlLiteral(row.pszOverview)),
                        kAllowDupRow);
        }
    }
    return StepFailed(fmt::format("no FtsApp row {}", nFtsAppID));
}

bool CDbPatch::InsertDomainExt(int nDgID, const char* pszExt)
{
    const int nExtID = m_pDb->Get_ExtID(pszExt);
    if (nExtID <= 0) {
        return true; // no such extension: nothing to add to the domain
    }
    m_pDb->ClearLastError();
    const bool bLogOff = m_pDb->IsSqliteLogDisabled();
    m_pDb->Disable_Sqlite_log(true); // the membership may be there already
    const bool bOk = m_pDb->StmtExec_ii("INSERT INTO DomainExt(DgID,ExtID)VALUES(?1,?2)", nDgID, nExtID, false) ||
                     IsAllowedFailure(kAllowDupRow);
    m_pDb->Disable_Sqlite_log(bLogOff);
    if (bOk) {
        return true;
    }
    return StepFailed(fmt::format("DomainExt ({}, {})", nDgID, pszExt));
}

bool CDbPatch::AddExts(const std::vector<const char*>& arrExts, int nFtsAppID, int nMaxSizeKb)
{
    for (const char* pszExt : arrExts) {
        if (!AddExt(pszExt, nFtsAppID, nMaxSizeKb)) {
            return StepFailed(fmt::format("extension {}", pszExt));
        }
    }
    return true;
}

// ---- Extension writers ----------------------------------------------------------------------------

bool CDbPatch::UpdateExt(const std::string& sSql, const std::string& sExt, int nFtsAppID, int nMaxSizeKb, int& nChanged)
{
    nChanged = 0;
    if (!m_pDb->StmtExec_isi(sSql, nFtsAppID, sExt, nMaxSizeKb, false)) {
        return false;
    }
    nChanged = sqlite3_changes(m_pDb->GetHandle());
    return true;
}

bool CDbPatch::UpdateExtByText(const std::string& sExt, int nFtsAppID, int nMaxSizeKb)
{
    if (!m_pDb) {
        return false;
    }
    int nChanged = 0;
    return UpdateExt(kUpdateByTextSql, zu::LowerText(sExt), nFtsAppID, nMaxSizeKb, nChanged);
}

bool CDbPatch::InsertOrUpdateExt(const std::string& sExt, int nFtsAppID, int nMaxSizeKb)
{
    if (!m_pDb || sExt.empty()) {
        return false;
    }
    const std::string sKey = zu::LowerText(sExt);
    // The insert is expected to fail for an extension that has its row; that is no error to log.
    const bool bLogOff = m_pDb->IsSqliteLogDisabled();
    m_pDb->Disable_Sqlite_log(true);
    const bool bInserted =
        m_pDb->StmtExec_isi("INSERT INTO Extension(ExtText,FtsAppID,NoSearch,FtsMaxSizeKb)VALUES(?2,?1,0,?3)",
                            nFtsAppID, sKey, nMaxSizeKb, false);
    m_pDb->Disable_Sqlite_log(bLogOff);
    if (bInserted) {
        return true;
    }
    // Only an update that found the row counts: an insert that failed for another reason (a busy lock)
    // must not be reported as a written row.
    int nChanged = 0;
    if (UpdateExt("UPDATE Extension SET FtsAppID=?1,FtsMaxSizeKb=?3 WHERE ExtText=?2", sKey, nFtsAppID, nMaxSizeKb,
                  nChanged) &&
        nChanged > 0) {
        return true;
    }
    if (UpdateExt(kUpdateByTextSql, sKey, nFtsAppID, nMaxSizeKb, nChanged) && nChanged > 0) {
        return true;
    }
    Log(fmt::format("Extension Add Failure: [{}] ", sKey));
    return false;
}

bool CDbPatch::AddExt(const std::string& sExt, int nFtsAppID, int nMaxSizeKb)
{
    if (!InsertOrUpdateExt(sExt, nFtsAppID, nMaxSizeKb)) {
        return false;
    }
    if (IsTextTypeIndexer(nFtsAppID)) {
        const int nExtID = m_pDb->Get_ExtID(sExt);
        if (nExtID > 0 && !m_pDb->Add_FtsExt(nExtID, false)) {
            return false;
        }
    }
    return true;
}

// ---- The patch pass -------------------------------------------------------------------------------

int CDbPatch::ApplyPatches(int nCurVer, int nTargetVer)
{
    const int64_t nStart = zu::SteadyNowMs();
    if (DiagLevel() > 1) {
        Log(fmt::format("Patch Start (CurVer={})", nCurVer));
    }
    int nVersion = nCurVer;
    if (m_pDb && m_pDb->IsOpen()) {
        bool bOk = true;
        if (nCurVer < 41 && nTargetVer > nCurVer) {
            bOk = RunPreStep();
        }
        for (int nStep = 16; bOk && nStep <= nTargetVer; ++nStep) {
            const bool bDue = nStep == 16 ? nCurVer <= 15 : nStep > nCurVer;
            if (!bDue) {
                continue;
            }
            bOk = RunStep(nStep, nCurVer);
            if (bOk) {
                nVersion = nStep;
            }
        }
        if (nCurVer < kLastLayoutStep && nVersion >= kFirstLayoutStep) {
            CompactAfterLayoutSteps();
        }
    }
    if (m_pLog) {
        Log(fmt::format("Patch Complete ({:.2f} seconds)", double(zu::SteadyNowMs() - nStart) * 0.001));
    }
    return nVersion;
}

void CDbPatch::CompactAfterLayoutSteps()
{
    int64_t nPages = 0;
    int64_t nFree = 0;
    if (!m_pDb->QueryOneInt64("PRAGMA page_count", nPages, false) ||
        !m_pDb->QueryOneInt64("PRAGMA freelist_count", nFree, false) || nFree * 4 < nPages) {
        return;
    }
    const int64_t nStart = zu::SteadyNowMs();
    const bool bOk = m_pDb->Vacuum();
    Log(fmt::format("  Compacted after the layout change: {} of {} pages were free ({} ms){}", nFree, nPages,
                    zu::SteadyNowMs() - nStart, bOk ? "" : ", failed: " + m_pDb->GetLastErrorText()));
}

bool CDbPatch::RunPreStep()
{
    m_sError.clear();
    if (!m_pDb->BeginTrans()) {
        Log("Patch pre-step failed, the database could not be locked: " + m_pDb->GetLastErrorText());
        return false;
    }
    int64_t nMaxFileID = 0;
    bool bOk = Exec("ALTER TABLE Extension ADD COLUMN IsFtsExt int NOT NULL DEFAULT(0)", kAllowDupColumn) &&
               Exec("UPDATE Extension SET IsFtsExt=1 where ExtID in (SELECT ExtID from FtsExt)", kAllowNoTable) &&
               Exec("DROP TABLE FtsExt", kAllowNoTable) &&
               Exec("ALTER TABLE Extension ADD COLUMN IsCustomized int NOT NULL DEFAULT(0)", kAllowDupColumn) &&
               Exec("UPDATE Extension SET IsCustomized=0") &&
               Exec("CREATE TABLE MaxID(TableName varchar(10) Primary KEY, IdValue int not null)", kAllowExists);
    if (bOk) {
        m_pDb->QueryOneInt64("SELECT IFNULL(MAX(FileID),0) FROM URI", nMaxFileID, false);
        bOk = Exec(fmt::format("INSERT INTO MaxID VALUES('uri', {})", nMaxFileID), kAllowDupRow) &&
              Exec("DELETE FROM SysSetting WHERE SettingID=11");
    }
    if (bOk && m_pDb->CommitTrans()) {
        return true;
    }
    StepFailed("commit");
    m_pDb->RollbackTrans();
    Log("Patch pre-step failed, nothing was changed: " + m_sError);
    return false;
}

bool CDbPatch::RunStep(int nStep, int nCurVer)
{
    m_sError.clear();
    if (!m_pDb->BeginTrans()) {
        Log(fmt::format("Patch 1.{} not applied, the database could not be locked: {}", nStep,
                        m_pDb->GetLastErrorText()));
        return false;
    }
    const bool bOk = StepBody(nStep, nCurVer) && Exec(fmt::format("UPDATE IndexInfo SET DbVersion={}", nStep));
    if (bOk && m_pDb->CommitTrans()) {
        return true;
    }
    if (bOk) {
        StepFailed("commit");
    }
    m_pDb->RollbackTrans();
    Log(fmt::format("Patch 1.{} failed and was rolled back; the database stays at the version before it: {}", nStep,
                    m_sError));
    return false;
}

bool CDbPatch::StepBody(int nStep, int nCurVer)
{
    switch (nStep) {
    case 16: {
        const bool bOk = InsertFtsApp(0) && InsertFtsApp(100) && InsertFtsApp(400) && InsertFtsApp(401) &&
                         InsertFtsApp(500) && InsertFtsApp(700) && InsertFtsApp(800) && InsertFtsApp(801) &&
                         AddExts({".zip"}, 801, 0);
        LogPatch(nCurVer + 1);
        return bOk && InsertFtsApp(802) && AddExts({".odt", ".odp"}, 802, 16384);
    }
    case 17: {
        LogPatch(nStep);
        if (!InsertFtsApp(1000)) {
            return false;
        }
        if (!InsertOrUpdateExt(".pdf", 1000, 16000)) {
            return StepFailed("extension .pdf");
        }
        const int nPdf = m_pDb->Get_ExtID(".pdf");
        if (nPdf > 0 && !m_pDb->Add_FtsExt(nPdf, false)) {
            return StepFailed("text-indexed .pdf");
        }
        return InsertDomainExt(5, ".cs") && AddExts({".mk"}, 100, 0);
    }
    case 18:
    case 19:
    case 23:
    case 26:
    case 27:
    case 37:
        LogPatch(nStep);
        return true;
    case 20:
        LogPatch(nStep);
        for (const char* pszExt : {".wav", ".mid"}) {
            if (!InsertOrUpdateExt(pszExt, 500, -1)) {
                return StepFailed(fmt::format("extension {}", pszExt));
            }
        }
        return AddExts({".php"}, 100, 0);
    case 21:
        LogPatch(nStep);
        return AddExts({".cmd", ".sqlcmd", ".sqlsettings", ".files", ".enex"}, 100, 0);
    case 22:
        LogPatch(nStep);
        return InsertDomainExt(3, ".png");
    case 24:
        LogPatch(nStep);
        return AddExts({".js"}, 100, 0) && InsertFtsApp(803) && AddExts({".pages"}, 803, 16384);
    case 25:
        LogPatch(nStep);
        return AddExts({".jar"}, 801, 0) && AddExts({".ctl"}, 100, 0);
    case 28: {
        if (!InsertOrUpdateExt(".tlog", 100, 0)) {
            return StepFailed("extension .tlog");
        }
        const int nTlog = m_pDb->Get_ExtID(".tlog");
        if (nTlog > 0 && !m_pDb->StmtExec_i("UPDATE Extension SET IsFtsExt=0 WHERE ExtID=?1", nTlog, false)) {
            return StepFailed("text-indexed .tlog");
        }
        return m_pDb->SysSetting_Insert(15, 1) || StepFailed("SysSetting 15");
    }
    case 29:
    case 30:
    case 33:
    case 39:
    case 42:
        return true;
    case 31: {
        if (!InsertFtsApp(1010) || !AddExts({".msg"}, 1010, 4096)) {
            return false;
        }
        const int nMsg = m_pDb->Get_ExtID(".msg");
        if (nMsg > 0 && !m_pDb->Add_FtsExt(nMsg, false)) {
            return StepFailed("text-indexed .msg");
        }
        return m_pDb->SysSetting_Insert(13, 1) || StepFailed("SysSetting 13");
    }
    case 32:
        return AddExts({".properties"}, 100, 0);
    case 34:
        return AddExts({".json"}, 100, 0);
    case 35:
        return AddExts({".ps1"}, 100, 0) && InsertFtsApp(1020) && InsertFtsApp(1021) && AddExts({".enex"}, 1021, 0) &&
               (UpdateExtByText(".enex", 1021, -1) || StepFailed("extension .enex")) &&
               Exec("UPDATE Extension SET FtsMaxSizeKb=240800 WHERE FtsAppID=801") &&
               Exec("UPDATE Extension SET FtsMaxSizeKb=24576 WHERE FtsAppID=802") &&
               Exec("UPDATE Extension SET FtsAppID=0 WHERE ExtText='.tlb'") &&
               Exec("UPDATE SysSetting SET Value=8192 WHERE settingid=3") &&
               (m_pDb->SysSetting_Insert(16, 1) || StepFailed("SysSetting 16"));
    case 36: {
        const bool bOk = InsertFtsApp(101);
        LogPatch(nStep);
        return bOk && AddExts({".htm", ".html"}, 101, 4096);
    }
    case 38:
        LogPatch(nStep);
        return AddExts({".tab", ".vcxproj"}, 100, 0);
    case 40:
        return AddExts({".netcheck", ".csproj"}, 100, 0);
    case 41:
        return AddExts({".htm", ".html"}, 101, 8096) && AddExts({".out", ".log*"}, 100, 8096);
    case 43:
        return AddExts({".xml"}, 1021, 1024) && AddExts({".md", ".ts"}, 100, 8096) && AddExts({".tsx"}, 1020, 2048) &&
               AddExts({".scss", ".npmrc", ".yml", ".mjs", ".code-snippets", ".config"}, 100, 8096);
    case 44:
        return InsertFtsApp(804) && AddExts({".7z"}, 804, 0) && AddExts({".py"}, 100, 8096);
    case 45:
        return InsertFtsApp(805) && AddExts({".rtf"}, 805, 16384) &&
               AddExts({".rb", ".go", ".rs", ".swift", ".kt", ".scala", ".lua", ".dart", ".groovy", ".yaml", ".toml"},
                       100, 8096) &&
               AddExts({".env"}, 100, 2048) && AddExts({".tf", ".gradle", ".cmake", ".proto"}, 100, 8096) &&
               AddExts({".graphql"}, 100, 4096) && AddExts({".rst", ".gitignore"}, 100, 8096) &&
               AddExts({".ods"}, 802, 16384) && AddExts({".xlsx", ".pptx", ".epub"}, 801, 16384) &&
               AddExts({".war", ".ear"}, 801, 0) && AddExts({".svg"}, 1021, 4096) && AddExts({".fsproj"}, 1021, 2048) &&
               (UpdateExtByText(".cfg", 100, -1) || StepFailed("extension .cfg"));
    case 46:
        return AddExts({".iss", ".out"}, 100, 4096);
    case 47:
        if (m_pDb->IsInitialIndexComplete()) {
            return (m_pDb->Install_CreateTagIndexes() || StepFailed("tag indexes")) &&
                   (m_pDb->AnalyzeDb(true) || StepFailed("ANALYZE"));
        }
        return true;
    case 48:
        return UpdateExtByText(".mid", 0, -1) || StepFailed("extension .mid");
    case 49:
        LogPatch(nStep);
        return Exec("ALTER TABLE Uri ADD COLUMN TagCloudDefer int NOT NULL DEFAULT(0)", kAllowDupColumn);
    case 50: {
        // The sound keys of the words of an index written before the writer filed them.
        LogPatch(nStep);
        int64_t nWords = 0;
        std::string sError;
        if (!zu::FillMissingWordKeys(*m_pDb, nWords, sError)) {
            return StepFailed("sound keys: " + sError);
        }
        if (nWords > 0) {
            Log(fmt::format("  Sound keys written for {} words", nWords));
        }
        return true;
    }
    case 51:
        // The trigram index of the file names and its triggers, filled from the names of an index made
        // before it existed (a new index has it from the start).
        return CIndexSchema::CreateNameTrigram(*m_pDb) || StepFailed("name trigram index");
    case 52: {
        // The content filter (700) reads what the extension does not say: the lone compressed files, and
        // the extensions whose row holds no choice (a lookup inserted it; it never had an indexer).
        std::string sKnown;
        for (const auto& type : CFullTextTypes::KnownTypes()) {
            sKnown += (sKnown.empty() ? "" : ",") + zu::SqlLiteral(type.pszExt);
        }
        return Exec("INSERT OR IGNORE INTO Extension(ExtText,FtsAppID,NoSearch,FtsMaxSizeKb) VALUES('.gz',0,0,0),"
                    "('.bz2',0,0,0),('.xz',0,0,0),('.zst',0,0,0)") &&
               Exec("UPDATE Extension SET FtsAppID=700,IsFtsExt=1 WHERE IsCustomized=0 AND FtsAppID IN(0,700) AND "
                    "ExtText IN('.gz','.bz2','.xz','.zst')") &&
               Exec("UPDATE Extension SET FtsAppID=700,IsFtsExt=1 WHERE IsCustomized=0 AND FtsAppID=0 AND ExtText "
                    "NOT GLOB '*[*?[]*' AND ExtText NOT IN(" +
                    sKnown + ")");
    }
    case 53: {
        // Each file's word list takes the place of the partitions' indexes by file (IDX_fwc<N>_Fid), which
        // held every posting a second time: the lists are made from the postings, then the indexes go.
        LogPatch(nStep);
        int64_t nFiles = 0;
        std::string sError;
        if (!zu::BuildFileWords(*m_pDb, nFiles, sError)) {
            return StepFailed("word lists: " + sError);
        }
        std::string sDrop;
        for (int n = 0; n < zu::kPartitionCount; ++n) {
            sDrop += fmt::format("DROP INDEX IF EXISTS IDX_fwc{}_Fid;\n", n);
        }
        if (!m_pDb->Exec_NoRowCt(sDrop, false, false)) {
            return StepFailed("the indexes by file: " + m_pDb->GetLastErrorText());
        }
        if (nFiles > 0) {
            Log(fmt::format("  Word lists written for {} files", nFiles));
        }
        return true;
    }
    case 54:
        return AddLinuxNoiseFolders();
    case 55: {
        // The sound keys stored once, clustered on (WordID, WordMeta), in place of a table with row ids and
        // two indexes that held each key three times.
        LogPatch(nStep);
        int nTables = 0;
        std::string sError;
        if (!zu::ClusterWordKeys(*m_pDb, nTables, sError)) {
            return StepFailed("sound keys: " + sError);
        }
        if (nTables > 0) {
            Log(fmt::format("  Sound key tables rewritten: {}", nTables));
        }
        return true;
    }
    case 56: {
        // The sound keys of all partitions in one table: each connection parsed the 998 tables and their
        // keys at its first statement, half the schema's objects.
        LogPatch(nStep);
        int nTables = 0;
        std::string sError;
        if (!zu::MergeWordKeys(*m_pDb, nTables, sError)) {
            return StepFailed("sound keys: " + sError);
        }
        if (nTables > 0) {
            Log(fmt::format("  Sound key tables merged into one: {}", nTables));
        }
        return true;
    }
    case 57: {
        // The merged sound keys clustered for the suggestions in place of their index on (Part, WordMeta),
        // which held every key a second time (21 MB on 39,674 real files).
        int nIndex = 0;
        if (!m_pDb->QueryOneInt_s("SELECT COUNT(*) FROM sqlite_master WHERE type='index' AND name=?1",
                                  CIndexSchema::kKeyIndexName, nIndex)) {
            return StepFailed("sound keys");
        }
        if (nIndex == 0) {
            return true; // clustered already, or the install's partitioning does it
        }
        LogPatch(nStep);
        return m_pDb->Exec_NoRowCt(CIndexSchema::KeyingSql()) || StepFailed("sound keys");
    }
    case 58: {
        // The postings in blocks of a word's files (FtsPosting) in place of a row a posting in each
        // partition's table, which took 185 of the 365 MB of an index of 39,674 real files.
        LogPatch(nStep);
        int nTables = 0;
        int64_t nPostings = 0;
        std::string sError;
        if (!zu::BlockPostingTables(*m_pDb, nTables, nPostings, sError)) {
            return StepFailed("postings: " + sError);
        }
        if (nTables > 0) {
            Log(fmt::format("  Posting tables rewritten as blocks: {} ({} postings)", nTables, nPostings));
        }
        return true;
    }
    case 59: {
        // The posting blocks keyed by the word alone, whose id no other partition's word has, and no table
        // of each word's partition: 16 MB of 229 on 39,674 real files, and a row the writer added a new word.
        LogPatch(nStep);
        int64_t nBlocks = -1;
        std::string sError;
        if (!zu::KeyPostingsByWord(*m_pDb, nBlocks, sError)) {
            return StepFailed("postings: " + sError);
        }
        if (nBlocks >= 0) {
            Log(fmt::format("  Posting blocks keyed by their word: {}", nBlocks));
        }
        return true;
    }
    case 60: {
        // The word tables clustered on their text in place of a table with row ids and a unique index on the
        // text, which held every word's text twice (95 of the 229 MB of an index of 39,674 real files).
        int nTables = 0;
        std::string sError;
        LogPatch(nStep);
        if (!CIndexSchema::ClusterWordTables(*m_pDb, nTables, sError)) {
            return StepFailed("word tables: " + sError);
        }
        if (nTables > 0) {
            Log(fmt::format("  Word tables rewritten clustered on their text: {}", nTables));
        }
        return true;
    }
    case 61: {
        // The sound keys as a list of word ids a key (FtsMetaWords) in place of a row a key and word, which
        // held each key once for every word filed under it (24 of 229 MB on 39,674 real files).
        LogPatch(nStep);
        int64_t nKeys = 0;
        std::string sError;
        if (!zu::ListWordKeys(*m_pDb, nKeys, sError)) {
            return StepFailed("sound keys: " + sError);
        }
        if (nKeys > 0) {
            Log(fmt::format("  Sound keys listed: {}", nKeys));
        }
        return true;
    }
    default:
        return StepFailed(fmt::format("no patch step {}", nStep));
    }
}

bool CDbPatch::AddLinuxNoiseFolders()
{
    // An index whose noise folders were written before a Linux home's defaults existed holds the Windows
    // program's defaults and none of the Linux ones: it gets those once, beside every entry of its own. An
    // index that holds any Linux default already (its user may have taken others out), or no default at
    // all (a new index, whose defaults the install writes after this chain), is left as it is.
    std::string sWindows;
    std::string sLinux;
    std::string sRows;
    for (const zu::NoiseFolder& n : zu::DefaultNoiseFolders()) {
        std::string& s = n.nId > zu::kFirstLinuxNoiseId ? sWindows : sLinux;
        s += (s.empty() ? "" : ",") + zu::SqlLiteral(n.pszName);
        if (n.nId <= zu::kFirstLinuxNoiseId) {
            sRows += std::string(sRows.empty() ? "" : ",") + "(" + zu::SqlLiteral(n.pszName) + ")";
        }
    }
    int64_t nWindows = 0;
    int64_t nLinux = 0;
    if (!m_pDb->QueryOneInt64("SELECT COUNT(*) FROM SettingPathOmit WHERE IdxPath COLLATE NOCASE IN(" + sWindows + ")",
                              nWindows, false) ||
        !m_pDb->QueryOneInt64("SELECT COUNT(*) FROM SettingPathOmit WHERE IdxPath COLLATE NOCASE IN(" + sLinux + ")",
                              nLinux, false)) {
        return StepFailed("noise folders: " + m_pDb->GetLastErrorText());
    }
    if (nWindows == 0 || nLinux > 0) {
        return true;
    }
    LogPatch(54);
    if (!Exec("INSERT OR IGNORE INTO SettingPathOmit(IdxPath) VALUES" + sRows)) {
        return false;
    }
    Log("  The noise folders of a Linux home were added to the index's own");
    return true;
}

// ---- Default text-indexed extensions --------------------------------------------------------------

int CDbPatch::GetExts_fti(CMapIntToInt& setExts, CDbProgress* pProgress)
{
    setExts.clear();
    if (pProgress) {
        pProgress->Display(0, "Setting Defaults...");
    }
    if (!m_pExtMgr) {
        if (!m_pDb) {
            Log("GetExts_fti failure");
            return 2;
        }
        m_pExtMgr = std::make_unique<CExtMgr>(m_pDb);
    }
    const auto& arrTypes = CFullTextTypes::KnownTypes();
    setExts.reserve(arrTypes.size());
    for (const auto& type : arrTypes) {
        if (type.nFtsAppID == CFullTextTypes::kBinaryExe || type.nFtsAppID == CFullTextTypes::kBinaryDoc) {
            continue;
        }
        const int nExtID = m_pExtMgr->GetExtID(type.pszExt);
        if (nExtID >= 0) {
            setExts[nExtID] = 1;
        }
    }
    for (const char* pszExt : s_arrExclusions) {
        setExts.erase(m_pExtMgr->GetExtID(pszExt));
    }
    if (pProgress) {
        pProgress->Display(0, "Detecting: Pdf Indexer...");
    }
    const int nPdf = m_pExtMgr->GetExtID(".pdf");
    if (nPdf >= 0) {
        setExts.erase(nPdf);
        setExts[nPdf] = 1;
    }
    return 2;
}

// ---- Key partitioning -----------------------------------------------------------------------------

void CDbPatch::PartitionKeys(CDbProgress* pProgress, bool bVacuum)
{
    if (!m_pDb || m_pDb->IsSchemaComplete()) {
        return;
    }
    if (!m_pDb->CloseAndReopen(nullptr) || m_pDb->SqliteCorruptionDetected()) {
        Log("PartitionKeys, the database could not be reopened cleanly; the keys are not partitioned");
        return;
    }
    if (!m_pDb->IsInitialIndexComplete() && bVacuum) {
        if (pProgress) {
            pProgress->Display(0, "Vacuuming");
        }
        m_pDb->Vacuum();
    }
    Log("Partitioning Keys...");
    if (DiagLevel() > 0) {
        Log("  Add Index: IDX_FtsMeta_*_WordID, IDX_FtsMeta_*_WordMeta");
    }
    int nStart = 0;
    if (pProgress) {
        pProgress->Display(1, "Phase 3: Partitioning");
        pProgress->Display(2, "Zu-Finder 26.0 - Partitioning...");
        nStart = pProgress->GetPercentComplete();
    }
    const int nSpan = 100 - nStart;
    int nLastShown = 0;
    // Step i of 998: the keys fill the bar's remaining span.
    auto showStep = [&](int nStep) {
        const int nPercent = int(double(nStart) + double(nStep + 1) * double(nSpan) / 998.0) - 1;
        if (pProgress && nPercent != nLastShown && nPercent > 0) {
            nLastShown = nPercent;
            pProgress->PercentComplete(nPercent, nPercent, true);
            pProgress->Display(0, fmt::format("Partitioning Keys ({}%), Please Wait...", nPercent));
        }
    };
    if (pProgress) {
        pProgress->Display(0, "Partitioning Keys (0%), Please Wait...");
    }

    // SQLite reloads every row of the planner statistics after each CREATE INDEX: with the statistics
    // of an indexed database, the ~3,000 indexes below took minutes instead of seconds. The post-install
    // pass analyses the database right after.
    m_pDb->ClearStats();
    // The sort memory of the keying (a sort holds up to the page cache's size before it writes a run): with
    // 8 MB and no helper threads the 1.3 million sound keys of 39,674 real files were sorted into their
    // clustered table in 2.2-2.9 s against 2.3-2.4 s with 128 MB and four threads (load 40), holding 30 MB
    // instead of 76. The connection's size comes back after.
    int nSavedCache = 0;
    m_pDb->QueryOneInt("PRAGMA cache_size", nSavedCache, false);
    m_pDb->Exec_NoRowCt("PRAGMA cache_size=-8192", false, false);
    auto restore = [&] { m_pDb->Exec_NoRowCt(fmt::format("PRAGMA cache_size={}", nSavedCache), false, false); };

    // Transactions of 24 partitions: a stop keeps what is done, and the next pass goes on from there
    // (every statement is "IF NOT EXISTS").
    constexpr int kPerTrans = 24;
    bool bOk = m_pDb->BeginTrans();
    for (int i = 0; bOk && i < zu::kPartitionCount; ++i) {
        if (i > 0 && i % kPerTrans == 0) {
            bOk = m_pDb->CommitTrans() && m_pDb->BeginTrans();
        }
        bOk = bOk && m_pDb->Part_CrKeys5(i);
        showStep(i);
    }
    bOk = bOk && m_pDb->CommitTrans();
    if (!bOk) {
        const std::string sError = m_pDb->GetLastErrorText();
        m_pDb->RollbackTrans();
        Log("PartitionKeys failed; the partitions done so far are kept and the rest are done next time: " + sError);
        restore();
        return;
    }
    m_pDb->LogHardwareUtilEx("complete: Part_CrKeys5");
    // The partition tables need no index beyond their keys (a file's postings are found through its word
    // list); Install_CreateIndexes has nothing to make.
    restore();
    m_pDb->DoCheckpoint(true, 0);
    if (pProgress) {
        pProgress->PercentComplete(100, 100, true);
        pProgress->Display(0, "Partitioning Keys (100%), Please Wait...");
    }
}
