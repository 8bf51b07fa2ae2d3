// A test corpus whose answers are obvious by construction: file k (1 .. N) holds exactly the content words
// whose bits are set in k, word i written i + 1 times. So "which files hold word i" is "every k with bit i
// set", and each file's use count of word i is i + 1. Files are spread over a few sub-folders. The fixture
// can write the corpus, change it (edit, add, delete a file) and index it with the crawler, so that the
// indexer's and the query engine's tests share one corpus.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

class MLiteDb;
class MFileFind;

namespace zu::test {

class CorpusFixture
{
public:
    // The content words, one per bit: "alpha", "bravo", ... (lower case, none a prefix of another).
    static const std::vector<std::string>& BitWords();

    // A corpus of nFiles files over the first nBits words under sRoot (a folder path; '/' is added).
    explicit CorpusFixture(std::string sRoot, int nFiles = 40, int nBits = 6);

    // Writes every file (creating the folders). False on a write failure.
    bool Build() const;

    const std::string& Root() const { return m_sRoot; }
    int FileCount() const { return m_nFiles; }
    int BitCount() const { return m_nBits; }

    // The folder (ending with '/') and the name of file k, and its full path.
    std::string Folder(int k) const;
    static std::string Name(int k);
    std::string FilePath(int k) const { return Folder(k) + Name(k); }
    // The text of file k: for every set bit i, word i repeated i + 1 times, one word a line.
    std::string Text(int k) const;
    // The files that hold content word i.
    std::set<int> FilesWithBit(int nBit) const;

    // The words (WordTextLower -> use count) the index must hold for file k: its content words, its name's
    // words and its folder path's words, broken by the shared word rules.
    std::map<std::string, int> ExpectedWords(int k) const;
    // The same for any file path and text (for files a test adds by hand).
    static std::map<std::string, int> ExpectedWordsOf(const std::string& sFolder, const std::string& sName,
                                                      const std::string& sText);

private:
    std::string m_sRoot;
    int m_nFiles;
    int m_nBits;
};

// Opens a new, empty index database in the data folder of the current ZUFINDER_HOME: a copy of one made
// with the index schema once per test process (making the 998 partitions takes seconds). The connection
// keeps the log it had. True when open.
bool OpenNewIndex(MLiteDb& db);

// Opens the index database of the current ZUFINDER_HOME (with the index schema), sets sRoot as its only
// index path, and runs a pass over it with the crawler. nThreads: extraction workers (0: one per core).
// Returns the crawler's result code (1 success, 3 cancelled, 4 failed); psStatus, when given, gets the
// crawler's status text. The database stays open for the caller.
// fnSetup, when given, configures the crawler before the pass (test seams, thresholds).
int IndexFolder(MLiteDb& db, const std::string& sRoot, int nThreads = 2, std::string* psStatus = nullptr,
                const std::function<void(MFileFind&)>& fnSetup = {});

// The index's view of one file: its words (WordTextLower -> UseCt), read through Uri, Path, FtsWord_N
// and fwcN. Empty when the file is not indexed.
std::map<std::string, int> IndexedWords(MLiteDb& db, const std::string& sFullPath);
// FileID of a file by folder and name (exact), -1 when absent.
int64_t IndexedFileID(MLiteDb& db, const std::string& sFolder, const std::string& sName);

// SQL that leaves the words' sound keys as an index before version 55 held them: FtsMeta split into a
// table with row ids per partition, FtsMeta_<n>(WordID, WordMeta), with the keys IDX_FtsMeta_<n>_WordID
// and IDX_FtsMeta_<n>_WordMeta on each partition n for which fnKeyed(n), and no FtsMeta or key lists.
std::string OlderWordKeysSql(const std::function<bool(int)>& fnKeyed);
// SQL that leaves the words' sound keys as an index before version 61 held them: a real table FtsMeta(Part,
// WordID, WordMeta) with a row a key and word, clustered on (Part, WordMeta, WordID) when bKeyed (the
// install's deferred key made), else on (Part, WordID, WordMeta); no key lists.
std::string OlderKeyRowsSql(bool bKeyed);
// SQL that leaves the postings as an index before version 58 held them: a table fwc<n>(WordID, Fid, UseCt)
// with a row a posting on each partition, no FtsPosting.
std::string OlderPostingTablesSql();
// SQL that leaves the posting blocks as an index before version 59 held them: FtsPosting keyed by (Part,
// WordID, FidFirst), and FtsWordPart(WordID, Part) naming the partition of every word of the word tables.
std::string OlderBlockKeySql();
// SQL that leaves the word tables as an index before version 60 held them: FtsWord_<n>(WordID INTEGER PRIMARY
// KEY, WordTextLower, WordTextCase) with the unique index UDX_FtsWord_<n>_WordTextLower on each partition.
std::string OlderWordTablesSql();
// Every word of the index as "partition|word id|key|case form|stored case (type and hex)" lines, in that order.
std::string AllWords(MLiteDb& db);
// Every posting of the index as "partition|word id|file id|use count" lines, in that order.
std::string AllPostings(MLiteDb& db);
// Every sound key of the index as "partition|word id|key" lines, in that order.
std::string AllWordKeys(MLiteDb& db);
// The sound keys that the words of the word tables are filed under, as AllWordKeys gives them.
std::string WordKeysOfTheWords(MLiteDb& db);

} // namespace zu::test
