// The obvious corpus: writing it, its expected words, indexing it and reading a file's words back.
#include "support/CorpusFixture.h"

#include "base/db/CIndexSchema.h"
#include "base/db/CSysSettings.h"
#include "base/db/MLiteDb.h"
#include "base/index/CFullTextIo.h"
#include "base/index/MFileFind.h"
#include "base/index/ZuWordKeys.h"
#include "base/text/ZuText.h"
#include "platform/ZuPaths.h"
#include "support/TempHome.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fmt/format.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <set>
#include <tuple>

namespace zu::test {

namespace {

// Writes a corpus of numbered files, derives the words an index of it must hold, and reads back
// what an index does hold, so that tests can compare the two maps. Expected words come from the
// same word breaker and partition rule as the index keys; IndexedWords collects the stored counts
// from the partitions' tables. New databases are copied from a cached template, and IndexFolder
// runs the crawler over a folder. The Older functions only return SQL that rebuilds earlier table
// layouts, and the All functions dump tables as sorted text for comparison before and after a
// conversion.
void AddWords(std::map<std::string, int>& map, const std::string& sText)
{
    std::vector<zu::IndexWord> arr;
    zu::BreakIndexWords(sText, arr);
    for (const auto& w : arr) {
        // A key with a negative partition has no word table to be stored in, so IndexedWords could
        // not return it and it must not be expected.
        if (zu::WordPartition(w.sKey) >= 0) {
            ++map[w.sKey];
        }
    }
}

} // namespace

const std::vector<std::string>& CorpusFixture::BitWords()
{
    static const std::vector<std::string> s_arr = {"alpha", "bravo", "charlie", "delta",  "echo", "foxtrot",
                                                   "golf",  "hotel", "india",   "juliet", "kilo", "lima"};
    return s_arr;
}

CorpusFixture::CorpusFixture(std::string sRoot, int nFiles, int nBits)
    : m_sRoot(std::move(sRoot)), m_nFiles(nFiles), m_nBits(nBits)
{
    if (!m_sRoot.empty() && m_sRoot.back() != '/') {
        m_sRoot += '/';
    }
    // Text uses the bit number as an index into BitWords, so the count is capped at the list's
    // length: asking for 20 bits gives 12.
    if (m_nBits > static_cast<int>(BitWords().size())) {
        m_nBits = static_cast<int>(BitWords().size());
    }
}

std::string CorpusFixture::Folder(int k) const
{
    return fmt::format("{}sub{}/", m_sRoot, k % 4);
}

std::string CorpusFixture::Name(int k)
{
    return fmt::format("f{}.txt", k);
}

// File 5 has bits 0 and 2 set, so it holds "alpha" once and "charlie" three times. A number with
// none of the first m_nBits bits set, such as 64 with six bits, gives an empty file.
std::string CorpusFixture::Text(int k) const
{
    std::string s;
    for (int i = 0; i < m_nBits; ++i) {
        if ((k >> i) & 1) {
            for (int n = 0; n <= i; ++n) {
                s += BitWords()[i] + "\n";
            }
        }
    }
    return s;
}

// With ten files, bit 2 gives 4, 5, 6 and 7. nBit is not checked against m_nBits, and Text writes
// no word for bits from there on, so the answer matches the files only for a bit below BitCount().
std::set<int> CorpusFixture::FilesWithBit(int nBit) const
{
    std::set<int> set;
    for (int k = 1; k <= m_nFiles; ++k) {
        if ((k >> nBit) & 1) {
            set.insert(k);
        }
    }
    return set;
}

bool CorpusFixture::Build() const
{
    for (int k = 1; k <= m_nFiles; ++k) {
        if (!WriteFile(FilePath(k), Text(k))) {
            return false;
        }
    }
    return true;
}

// All three sources count into one map, so a word found in both the text and the folder path has
// the sum of its uses.
std::map<std::string, int> CorpusFixture::ExpectedWordsOf(const std::string& sFolder, const std::string& sName,
                                                          const std::string& sText)
{
    std::map<std::string, int> map;
    AddWords(map, sText);
    AddWords(map, sName);
    AddWords(map, sFolder);
    return map;
}

std::map<std::string, int> CorpusFixture::ExpectedWords(int k) const
{
    return ExpectedWordsOf(Folder(k), Name(k), Text(k));
}

namespace {

// The template database of this test executable: made once (under a lock, so that test processes that
// run at the same time make it once) in the temporary folder, named after the executable and its build
// time, so that a rebuilt executable with a changed schema makes a new one. Older templates of the same
// executable are removed.
std::string TemplateIndex()
{
    static std::string s_sTemplate;
    // The remembered path is checked again because another process may have removed the file
    // since.
    if (!s_sTemplate.empty() && std::filesystem::exists(s_sTemplate)) {
        return s_sTemplate;
    }
    const std::string sExe = SelfExe();
    struct stat st
    {
    };
    stat(sExe.c_str(), &st);
    const std::string sStem = fmt::format("zu-index-template-{:x}", std::hash<std::string>{}(sExe));
    const std::string sFolder = zu::TempFolder();
    const std::string sFile = fmt::format("{}{}-{}.db", sFolder, sStem, static_cast<long long>(st.st_mtime));
    const int nLock = open((sFolder + sStem + ".lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (nLock >= 0) {
        // Waits for a process that is already making the template. The existence check has to come
        // after this, so that the waiting process finds the finished file and does not make it
        // again. If the lock file cannot be opened, the work goes on without a lock.
        flock(nLock, LOCK_EX);
    }
    if (!std::filesystem::exists(sFile)) {
        std::error_code ec;
        // Older templates of this executable go, and any template (of any build) not used for a day.
        const auto tStale = std::filesystem::file_time_type::clock::now() - std::chrono::hours(24);
        for (const auto& e : std::filesystem::directory_iterator(sFolder, ec)) {
            const std::string sName = e.path().filename().string();
            if (sName.rfind("zu-index-template-", 0) != 0) {
                continue;
            }
            std::error_code ecTime;
            // On an error last_write_time returns the earliest possible time, which would count as
            // stale; the test of ecTime keeps such an entry.
            const bool bStale = e.last_write_time(ecTime) < tStale && !ecTime;
            // The dash after the stem spares this executable's own lock file, which continues with
            // ".lock", but takes in work folders left by a run that ended early.
            if (sName.rfind(sStem + "-", 0) == 0 || bStale) {
                std::filesystem::remove_all(e.path(), ec);
            }
        }
        const std::string sWork = fmt::format("{}{}-work-{}/", sFolder, sStem, getpid());
        std::filesystem::create_directories(sWork, ec);
        {
            MLiteDb dbTemplate;
            if (dbTemplate.PreOpen(sWork, false, "zu-finder") && dbTemplate.Open(true)) {
                // Only ZuSl.db is moved out and the rest of the work folder is deleted, so
                // everything must be in that one file, and the database closed, before the rename.
                // The rename stays inside one folder, so other processes see either no template or
                // a complete one.
                dbTemplate.DoCheckpoint(true, 0);
                dbTemplate.Close();
                std::filesystem::rename(sWork + "ZuSl.db", sFile, ec);
            }
        }
        std::filesystem::remove_all(sWork, ec);
    }
    if (nLock >= 0) {
        flock(nLock, LOCK_UN);
        close(nLock);
    }
    // On failure the result is empty, which OpenNewIndex takes as the sign to make the schema
    // itself; an empty value is not treated as cached, so the next call tries again.
    s_sTemplate = std::filesystem::exists(sFile) ? sFile : std::string();
    if (!s_sTemplate.empty()) {
        std::error_code ec;
        // Marks the template as used now, so that the one-day limit runs from its last use. The
        // name is not affected, as it carries the executable's time and not the template's.
        std::filesystem::last_write_time(s_sTemplate, std::filesystem::file_time_type::clock::now(), ec);
    }
    return s_sTemplate;
}

} // namespace

bool OpenNewIndex(MLiteDb& db)
{
    // Registration comes before TemplateIndex, which may itself open a database to make the
    // template.
    CIndexSchema::Register();
    const std::string sData = zu::DataFolder();
    const std::string sTemplate = TemplateIndex();
    std::error_code ec;
    if (sTemplate.empty() || !std::filesystem::copy_file(sTemplate, sData + "ZuSl.db",
                                                         std::filesystem::copy_options::overwrite_existing, ec)) {
        // Without a template the schema is made here.
        std::filesystem::remove(sData + "ZuSl.db", ec);
    }
    return db.PreOpen(sData, false, "zu-finder") && db.Open(true);
}

int IndexFolder(MLiteDb& db, const std::string& sRoot, int nThreads, std::string* psStatus,
                const std::function<void(MFileFind&)>& fnSetup)
{
    CIndexSchema::Register();
    if (!db.IsOpen() && !db.Open(true)) {
        return MFileFind::kResultFailed;
    }
    std::string sFolder = sRoot;
    if (!sFolder.empty() && sFolder.back() != '/') {
        sFolder += '/';
    }
    // The quotes doubled, as the settings-path insert takes them.
    std::string sDoubled;
    for (char c : sFolder) {
        sDoubled += c;
        if (c == '\'') {
            sDoubled += '\'';
        }
    }
    db.Add_SettingPath(sDoubled, true);
    MFileFind finder;
    finder.GetIndexer().SetAppMode(1);
    if (!finder.Init(&db, db.GetLogMgr())) {
        return MFileFind::kResultFailed;
    }
    finder.CreateThreadpool(false, nThreads);
    finder.PrepareReindex(false);
    finder.StartReindex2(8192, nullptr, false, true, false);
    // The callback runs after the crawler is prepared and just before the pass, so those preparing
    // calls cannot undo what it sets. The finder is local to this function, so the callback must
    // not keep the reference.
    if (fnSetup) {
        fnSetup(finder);
    }
    const int nResult = finder.SearchDrives2("Zu-Finder 26.0", "");
    finder.GetIndexer().CompleteReindex();
    if (psStatus != nullptr) {
        *psStatus = finder.m_status.sMessage;
    }
    return nResult;
}

// Returns -1 both when no row matches and when the statement cannot be prepared. sFolder needs its
// final slash, as IndexedWords passes it.
int64_t IndexedFileID(MLiteDb& db, const std::string& sFolder, const std::string& sName)
{
    MLiteStmtPtr p = db.StmtGetPtr("SELECT U.FileID FROM Uri U,Path P WHERE U.PathID=P.PathID AND P.Path=?1 AND "
                                   "U.UriExtText=?2");
    if (!p) {
        return -1;
    }
    p->Bind_TextStatic(1, sFolder);
    p->Bind_TextStatic(2, sName);
    return p->Step_Row() ? p->GetColumn_Int64(0) : -1;
}

std::map<std::string, int> IndexedWords(MLiteDb& db, const std::string& sFullPath)
{
    std::map<std::string, int> map;
    const std::size_t nSlash = sFullPath.rfind('/');
    if (nSlash == std::string::npos) {
        return map;
    }
    // The slash stays with the folder: "/c/sub1/f1.txt" is looked up as "/c/sub1/" and "f1.txt".
    const int64_t nFileID = IndexedFileID(db, sFullPath.substr(0, nSlash + 1), sFullPath.substr(nSlash + 1));
    if (nFileID < 0) {
        return map;
    }
    for (int n = 0; n < zu::kPartitionCount; ++n) {
        MLiteStmtPtr p = db.StmtGetPtr(fmt::format(
            "SELECT W.WordTextLower,C.UseCt FROM fwc{0} C,FtsWord_{0} W WHERE W.WordID=C.WordID AND C.Fid=?1", n));
        if (!p) {
            continue;
        }
        p->Bind_Int64(1, nFileID);
        while (p->Step_Row()) {
            map[p->GetColumn_Text(0)] += p->GetColumn_Int(1);
        }
    }
    return map;
}

// Each partition's rows are copied out of FtsMeta first, and FtsMetaWords is dropped only after
// the last copy. The indexes are made after the rows are in, and only where fnKeyed agrees.
std::string OlderWordKeysSql(const std::function<bool(int)>& fnKeyed)
{
    std::string sSql;
    for (int n = 0; n < zu::kPartitionCount; ++n) {
        sSql += fmt::format("CREATE TABLE FtsMeta_{0}(WordID INTEGER NOT NULL, WordMeta TEXT NOT NULL);INSERT INTO "
                            "FtsMeta_{0} SELECT WordID,WordMeta FROM FtsMeta WHERE Part={0} ORDER BY 1,2;",
                            n);
        if (fnKeyed(n)) {
            sSql += fmt::format("CREATE INDEX IDX_FtsMeta_{0}_WordID ON FtsMeta_{0}(WordID);CREATE INDEX "
                                "IDX_FtsMeta_{0}_WordMeta ON FtsMeta_{0}(WordMeta);",
                                n);
        }
    }
    return sSql + "DROP TABLE FtsMetaWords;";
}

// The rows pass through a temporary table because the new table takes the name they are read from.
// bKeyed changes only the order of the primary key's columns, and with it the order in which the
// rows are stored.
std::string OlderKeyRowsSql(bool bKeyed)
{
    // Read through FtsMeta before the real table of that name hides it.
    return std::string("CREATE TEMP TABLE ZuOldKeys AS SELECT Part,WordID,WordMeta FROM FtsMeta;") +
           "CREATE TABLE main.FtsMeta(Part INTEGER NOT NULL, WordID INTEGER NOT NULL, WordMeta TEXT NOT NULL, " +
           (bKeyed ? "PRIMARY KEY(Part, WordMeta, WordID)" : "PRIMARY KEY(Part, WordID, WordMeta)") +
           ") WITHOUT ROWID;INSERT INTO main.FtsMeta SELECT Part,WordID,WordMeta FROM temp.ZuOldKeys;"
           "DROP TABLE temp.ZuOldKeys;DROP TABLE FtsMetaWords;DELETE FROM SysSetting WHERE SettingID=" +
           std::to_string(zu::sys::kWordKeysMade) + ";";
}

std::string OlderPostingTablesSql()
{
    std::string sSql;
    for (int n = 0; n < zu::kPartitionCount; ++n) {
        // Read through the partition's table before the real one of that name hides it.
        sSql += fmt::format("CREATE TEMP TABLE ZuOldRows AS SELECT WordID,Fid,UseCt FROM fwc{0};"
                            "CREATE TABLE fwc{0}(WordID INTEGER NOT NULL, Fid INTEGER NOT NULL, UseCt INTEGER NOT "
                            "NULL, PRIMARY KEY(WordID, Fid)) WITHOUT ROWID;"
                            "INSERT INTO main.fwc{0} SELECT WordID,Fid,UseCt FROM temp.ZuOldRows;"
                            "DROP TABLE temp.ZuOldRows;",
                            n);
    }
    return sSql + "DROP TABLE FtsPosting;";
}

// The old blocks carry no partition, so FtsWordPart is filled first and the join supplies it.
// WordID is the primary key there, so an id present in two partitions makes the script fail, and a
// block whose word is in no word table is left out by the join.
std::string OlderBlockKeySql()
{
    std::string sSql = "CREATE TABLE FtsWordPart(WordID INTEGER PRIMARY KEY, Part INTEGER NOT NULL);";
    for (int n = 0; n < zu::kPartitionCount; ++n) {
        sSql += fmt::format("INSERT INTO FtsWordPart(WordID,Part) SELECT WordID,{0} FROM FtsWord_{0};", n);
    }
    return sSql + "CREATE TEMP TABLE ZuOldBlocks AS SELECT WordID,FidFirst,Data FROM FtsPosting;DROP TABLE FtsPosting;"
                  "CREATE TABLE FtsPosting(Part INTEGER NOT NULL, WordID INTEGER NOT NULL, FidFirst INTEGER NOT NULL, "
                  "Data BLOB NOT NULL, PRIMARY KEY(Part, WordID, FidFirst)) WITHOUT ROWID;"
                  "INSERT INTO FtsPosting SELECT W.Part,B.WordID,B.FidFirst,B.Data FROM temp.ZuOldBlocks B JOIN "
                  "FtsWordPart W ON W.WordID=B.WordID;DROP TABLE temp.ZuOldBlocks;";
}

// Here the source is itself replaced, so its rows are saved before the drop. The unique index
// exists before the rows return, so two equal lower-case words in one partition would fail the
// insert.
std::string OlderWordTablesSql()
{
    std::string sSql;
    for (int n = 0; n < zu::kPartitionCount; ++n) {
        sSql +=
            fmt::format("CREATE TEMP TABLE ZuOldWords AS SELECT WordID,WordTextLower,WordTextCase FROM "
                        "main.FtsWord_{0};DROP TABLE main.FtsWord_{0};"
                        "CREATE TABLE main.FtsWord_{0}(WordID INTEGER PRIMARY KEY, WordTextLower TEXT NOT NULL, "
                        "WordTextCase TEXT NOT NULL);"
                        "CREATE UNIQUE INDEX main.UDX_FtsWord_{0}_WordTextLower ON FtsWord_{0}(WordTextLower);"
                        "INSERT INTO main.FtsWord_{0} SELECT WordID,WordTextLower,WordTextCase FROM temp.ZuOldWords;"
                        "DROP TABLE temp.ZuOldWords;",
                        n);
    }
    return sSql;
}

// Gives the case form as read through WordCaseSql beside the raw stored value, so two dumps differ
// even when only the storage does. A stored text "abc" ends its line with "text 616263".
std::string AllWords(MLiteDb& db)
{
    std::string s;
    for (int n = 0; n < zu::kPartitionCount; ++n) {
        MLiteStmtPtr p = db.StmtGetPtr(fmt::format("SELECT WordID,WordTextLower,{},typeof(WordTextCase)||' '||"
                                                   "hex(WordTextCase) FROM FtsWord_{} ORDER BY WordID",
                                                   CFullTextIo::WordCaseSql(), n));
        while (p && p->Step_Row()) {
            s += fmt::format("{}|{}|{}|{}|{}\n", n, p->GetColumn_Int64(0), p->GetColumn_Text(1), p->GetColumn_Text(2),
                             p->GetColumn_Text(3));
        }
    }
    return s;
}

std::string AllPostings(MLiteDb& db)
{
    std::string s;
    for (int n = 0; n < zu::kPartitionCount; ++n) {
        MLiteStmtPtr p = db.StmtGetPtr(fmt::format("SELECT WordID,Fid,UseCt FROM fwc{} ORDER BY 1,2", n));
        while (p && p->Step_Row()) {
            s += fmt::format("{}|{}|{}|{}\n", n, p->GetColumn_Int64(0), p->GetColumn_Int64(1), p->GetColumn_Int64(2));
        }
    }
    return s;
}

std::string AllWordKeys(MLiteDb& db)
{
    std::string s;
    MLiteStmtPtr p = db.StmtGetPtr("SELECT Part,WordID,WordMeta FROM FtsMeta ORDER BY 1,2,3");
    while (p && p->Step_Row()) {
        s += p->GetColumn_Text(0) + "|" + p->GetColumn_Text(1) + "|" + p->GetColumn_Text(2) + "\n";
    }
    return s;
}

// The set sorts by partition, then word id, then key, with numbers compared as numbers (2 before
// 10), which is the order AllWordKeys asks of the database. It also drops a key that a word yields
// twice, so the two dumps can be compared as strings.
std::string WordKeysOfTheWords(MLiteDb& db)
{
    std::set<std::tuple<int, int64_t, std::string>> setKeys;
    for (int n = 0; n < zu::kPartitionCount; ++n) {
        MLiteStmtPtr p = db.StmtGetPtr(fmt::format("SELECT WordID,WordTextLower FROM FtsWord_{}", n));
        while (p && p->Step_Row()) {
            for (std::string& sKey : zu::WordSoundKeys(p->GetColumn_Text(1))) {
                setKeys.emplace(n, p->GetColumn_Int64(0), std::move(sKey));
            }
        }
    }
    std::string s;
    for (const auto& [n, nWordID, sKey] : setKeys) {
        s += fmt::format("{}|{}|{}\n", n, nWordID, sKey);
    }
    return s;
}

} // namespace zu::test
