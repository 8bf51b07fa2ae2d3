// The word dictionary of the index: look-ups of word ids and texts in the partition tables FtsWord_<N>
// (N = 0 .. 997), the names of a word's tables (FtsWord_<N>, fwc<N>), the registration of single words,
// and the id sequence that file ids and word ids share (table MaxID, row 'uri').
//
// The query side (allocation type 0) only reads; the writer side (allocation type 1) also registers words
// and draws ids. Both use the connection's cached prepared statements, one per partition and kind.
//
// Words are looked up by their stored key, WordTextLower: the text that zu::IndexWordKey (base/ZuText.h)
// makes of a cleaned word, that is lower-cased, without apostrophes, and for a word of more than 30
// characters its first 29 characters followed by '#'. The caller computes the partition with
// MLiteDb::Part_LookupTable5 (= zu::WordPartition) of the same text. A row's WordTextCase keeps the word
// as first met in the short forms of base/db/sqlite/ZuWordCase.h ("" where it is the key itself); an index
// written before holds the text, or the key, there. Readers select WordCaseSql(), which reads every form.
//
// Threading: one object is used by the thread that owns its connection. Nothing here throws.
#pragma once

#include "base/db/sqlite/ZuWordCase.h"

#include <cstdint>
#include <string>

class MLiteDb;
class MLiteStmt;
class CLogMgr;

class CFullTextIo
{
public:
    static constexpr int kAllocQuery = 0;  // Init4 allocation type of the query side: look-ups only
    static constexpr int kAllocWriter = 1; // the writer side: look-ups, word registration and ids

    CFullTextIo() = default;
    CFullTextIo(const CFullTextIo&) = delete;
    CFullTextIo& operator=(const CFullTextIo&) = delete;

    // Binds the object to a connection (not owned; it must outlive the object or a later Init4) and a
    // log (may be nullptr). Any state of an earlier Init4 is dropped. False when pDb is null or closed;
    // every look-up then answers "none".
    bool Init4(int nAllocType, MLiteDb* pDb, CLogMgr* pLog);
    bool IsInit() const { return m_pDb != nullptr; }
    int GetAllocType() const { return m_nAllocType; }

    // ---- Query side --------------------------------------------------------------------------------

    // The WordID of the word whose stored key is exactly sWordLower in partition nPartition; -1 when the
    // partition is out of range (-1 included), the word is not there, or the look-up fails.
    int64_t FtsWord_GetWordID4(const std::string& sWordLower, int nPartition);

    // The stored key (WordTextLower) of word id nWordID of partition nPartition (the table it was read
    // from), "" when that partition has no word of that id. The word table is keyed by the text, so this
    // reads the partition's rows (a few thousand): for a word now and then, not for each of many.
    std::string FtsWord_GetWordText(int64_t nWordID, int nPartition);

    // The names of the word table and the WordCount (postings) table of a word's partition:
    // "FtsWord_<N>" and "fwc<N>" with N = zu::WordPartition(sWord); "" when the word has no partition
    // (a text that begins with a wildcard, or an empty text). A statement built on "" fails to prepare,
    // which the callers treat as "nothing found".
    static std::string FtsWord_GetTableName(const std::string& sWord);
    static std::string FtsWordCount_GetTableName(const std::string& sWord);
    // The same by partition number ("" outside 0 .. 997).
    static std::string FtsWord_TableName(int nPartition);
    static std::string FtsWordCount_TableName(int nPartition);

    // The SQL expression of a word row's text as first met, from WordTextLower and WordTextCase. sAlias:
    // the table's alias with its dot ("W."), or "".
    static std::string WordCaseSql(const std::string& sAlias = "");
    // Binds a stored case form (zu::StoreWordCase) to parameter nParam: a mask as a blob, else its text.
    static bool BindStoredCase(MLiteStmt& stmt, int nParam, const zu::StoredWordCase& stored);

    // ---- Writer side (allocation type 1) -------------------------------------------------------------

    // Registers one word: when partition nPartition has no word with the key sWordLower, inserts it
    // (WordTextLower = sWordLower, WordTextCase = zu::StoreWordCase(sWord, sWordLower)) with a new id from the id
    // sequence. Returns the word's id (the existing one or the new one); -1
    // on failure, on a bad partition or on the query side. The caller's transaction, when one is open,
    // holds the writes; without one each call is its own.
    int64_t Auto_WordText4(const std::string& sWord, const std::string& sWordLower, int nPartition);

    // Draws the next id of the sequence shared by FileIDs and WordIDs: larger than every id handed out
    // before, never reused. The sequence is read from MaxID on first use and written back by
    // SaveIdSequence (call it inside the transaction that stores the ids). -1 on the query side or when
    // the sequence cannot be read.
    int64_t NewId();
    // Writes the last id handed out back to MaxID (nUpTo >= 0: that id, the last one of the rows the open
    // transaction holds, while later ids are already drawn for rows still to come). True on success (and
    // when nothing was drawn).
    bool SaveIdSequence(int64_t nUpTo = -1);
    // The last id handed out; -1 before the first.
    int64_t LastId() const { return m_nLastId; }
    // Forgets the in-memory sequence (after a rolled-back transaction), so the next NewId reads MaxID.
    void DropIdSequence()
    {
        m_nLastId = -1;
        m_nSavedId = -1;
    }

private:
    bool LoadIdSequence();

    MLiteDb* m_pDb = nullptr;  // not owned
    CLogMgr* m_pLog = nullptr; // not owned, may be nullptr
    int m_nAllocType = kAllocQuery;
    int64_t m_nLastId = -1;  // last id handed out; -1 until read from MaxID
    int64_t m_nSavedId = -1; // value of MaxID as last read or written
};
