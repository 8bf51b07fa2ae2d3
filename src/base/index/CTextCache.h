// The text cache: the text that extraction produced for the files whose text is dear to extract (PDF, the
// office formats, .msg, archives' listings, RTF, HTML, minified XML, binaries' strings, and a file of any
// other loader whose extraction took more than kDearUs; never plain text), kept
// zstd-compressed in a small SQLite file beside the index (ZuSl-Text.db), so that phrase verification and
// the viewer read it back in milliseconds instead of running the extractor again.
//
// Keys: an entry belongs to its FileID (the pass writes it with the file's words, and it goes when the file
// goes) and holds the file's modification state when it was read: path, size, modification time in
// nanoseconds, inode and loader. A reader takes an entry only when all five match the file as it is now,
// so an entry that outlived its file (a crash between the two files' commits, a rebuilt index whose ids
// start again) is never wrong, only unused; the pass's clean-up removes the entries whose FileID is gone.
// The worker takes the file's state before it extracts, and keeps no text when the state changed while it
// read, so an entry never pairs a newer state with an older text.
//
// Recovery: the file is the cache's alone. One that is not an SQLite file, is damaged or has another
// schema version is removed and made anew (empty) when opened; an entry whose body does not decompress
// (zstd's frame checksum) is a miss and is dropped. Everything here is best effort: a failure is a miss.
//
// Size: the pass stores no new entry once the bodies reach kMaxBytes; entries go with their files.
//
// Threading: the static helpers are thread-safe. A CTextCache object (a reader with its own connection)
// may be used from any number of threads; its calls are serialised but decompression runs outside its lock.
#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <string_view>

struct sqlite3;
struct stat;

class CTextCache
{
public:
    static constexpr const char* kFileName = "ZuSl-Text.db";
    static constexpr int kSchemaVersion = 1;
    // Extraction that took this long makes a file's text worth keeping whatever its loader.
    static constexpr int64_t kDearUs = 5000;
    // The most bytes of compressed bodies the pass keeps.
    static constexpr int64_t kMaxBytes = 512LL * 1024 * 1024;
    // Texts shorter than this are not kept (reading them again is as quick as reading the entry).
    static constexpr std::size_t kMinTextBytes = 256;

    // A file's modification state.
    struct CKey
    {
        std::string sPath;
        int64_t nSize = -1;
        int64_t nMTimeNs = 0;
        int64_t nIno = 0;
        int nLoader = 0;

        // The state of the file at sPath now (following a symbolic link); false when it cannot be stat'ed or
        // is not a regular file.
        static bool Of(const std::string& sPath, int nLoader, CKey& key);
        static CKey FromStat(const std::string& sPath, int nLoader, const struct stat& st);
        bool operator==(const CKey& o) const = default;
    };

    // The cache file of the index in sDataFolder (which ends with '/').
    static std::string FileFor(const std::string& sDataFolder);
    // The cache file beside the index file sDbPath.
    static std::string FileBeside(const std::string& sDbPath);

    // True when a text is worth keeping: complete (not cut, not given up, read), long enough, and from a loader
    // that parses (documents, containers, RTF, HTML, minified XML, binaries) or slow to extract (nExtractUs);
    // never plain text or the content filter.
    static bool WorthKeeping(int nLoader, int64_t nExtractUs, std::string_view sText, bool bPartial, bool bGaveUp);
    // False for a loader whose texts are never kept (plain text, the content filter): a reader need not
    // look them up.
    static bool MayKeep(int nLoader);
    // Whether a loader's text is the document's text whatever the size rule (the document and container
    // loaders read the whole file and cut the text); the text loaders read a prefix of the file instead.
    static bool IsDocumentLoader(int nLoader);

    // zstd with a frame checksum. Pack gives false only when compression failed.
    static bool Pack(std::string_view sText, std::string& sBody);
    // False when the body is damaged or does not decompress to nRawBytes bytes.
    static bool Unpack(std::string_view sBody, int64_t nRawBytes, std::string& sText);

    // Makes sure sFile is a usable cache: made (empty, WAL) when missing, made anew when damaged, of another
    // version or not an SQLite file. False when it cannot be made (the cache is then off).
    static bool Prepare(const std::string& sFile, std::string* pError = nullptr);
    // The statement that stores one entry, for a connection where the cache is attached as sSchema.
    static std::string InsertSql(const std::string& sSchema);

    explicit CTextCache(std::string sFile);
    ~CTextCache();
    CTextCache(const CTextCache&) = delete;
    CTextCache& operator=(const CTextCache&) = delete;

    const std::string& File() const { return m_sFile; }

    // The text kept for key (the file as it is now) into sText, with its encoding tag. False on a miss (no
    // entry, a stale one, a damaged one, no cache file).
    bool Find(const CKey& key, std::string& sText, int* pnEncoding = nullptr);
    // Keeps a text that a reader had to extract (best effort: false when the cache is busy or cannot be
    // written). nFileID > 0.
    bool Store(int64_t nFileID, const CKey& key, std::string_view sText, int nEncoding);

    std::atomic<int64_t> m_nHits{0};
    std::atomic<int64_t> m_nMisses{0};

private:
    // The connection, opened on first use (m_mx held); nullptr when the cache cannot be opened.
    sqlite3* Handle();
    void Drop(int64_t nFileID);

    std::string m_sFile;
    std::mutex m_mx;
    sqlite3* m_pDb = nullptr;
    bool m_bTried = false; // Handle has tried to open (a failed open is not retried at every call)
};
