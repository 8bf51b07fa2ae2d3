// Text extraction per indexer id (FtsAppID): turns one file into its readable text, in reading order, with
// the tags that the index keeps for it (TagEncoding, TagNoData, TagNoOpen, TagTooBig, TagHasHighAscii) and a
// message for the log. The indexer calls it for the words of a file and the file viewer for the text it
// shows, so the text is the document's own text (lines, tabs), never a word list.
//
// Threading: every function here is thread-safe and reentrant. They keep no shared mutable state; the
// libraries they use (ICU converters, libarchive, pugixml, poppler) get one object per call, and poppler's
// one global setting (its error printer) is made once under std::call_once. Nothing is logged: the caller
// logs the message.
//
// What each indexer id yields on Linux:
//
// | id   | loader                    | text                                                                  |
// |------|---------------------------|-----------------------------------------------------------------------|
// | 0    | None                      | nothing (name and path only; the file is not opened); no tag          |
// | 100  | Text                      | the file decoded by DecodeTextBuffer                                  |
// | 101  | Text-HTML                 | text inside <body> (whole document without <head> when there is no    |
// |      |                           | body): tags stripped, entities decoded, script/style dropped, blocks  |
// |      |                           | on their own lines; a <meta> charset is honoured                      |
// | 400  | Binary exe                | printable string runs: >= 4 ASCII/UTF-8 characters, and UTF-16LE runs |
// |      |                           | of >= 4 characters, one per line in file order (as `strings` does)    |
// | 401  | Binary doc                | as 400. Linux has no system-wide document filters for legacy binary   |
// |      |                           | documents, so the string runs are the least that serves               |
// | 500  | Media                     | nothing (name and path only; the file is not opened); no tag          |
// | 700  | any installed filter      | Linux has no such filters: the content decides. A "#!" line -> 100;   |
// |      |                           | a lone gzip, bzip2, xz or zstd stream: decompressed (bounded as every |
// |      |                           | expansion) and read as its member's name calls for (fnLoaderOfName;   |
// |      |                           | a manual page's roff as text, a tar: its names), the member's name    |
// |      |                           | its first line; else the MIME type of the first 8 KB by libmagic:     |
// |      |                           | PDF -> 1000, zip with word/document.xml -> 800, with content.xml ->   |
// |      |                           | 802, with a Pages index -> 803, other zip or any archive -> 801, RTF  |
// |      |                           | -> 805, OLE with message streams -> 1010, other OLE -> 401, HTML ->   |
// |      |                           | 101, XML -> 1021, roff -> its text, other text -> 100; anything else  |
// |      |                           | (binary): name only, TagNoData                                        |
// | 800  | Docx                      | word/document.xml (then footnotes, endnotes): w:t runs, one paragraph |
// |      |                           | a line, table cells separated by tabs                                 |
// | 801  | Archive names             | the member paths, one a line: zip, 7z, tar, cpio, ar, iso9660, rar,   |
// | 804  | 7z Archive names          | rar5, cab, lha, xar, warc, each also inside gzip, bzip2, xz, lzma,    |
// |      |                           | lzip, zstd, lz4 or compress (never mtree, whose entries name local   |
// |      |                           | files); a lone compressed file gives its own name without the suffix; |
// |      |                           | no recursion into members; encrypted members: names, with a message   |
// | 802  | Open Office               | content.xml: text:p / text:h paragraphs a line, in reading order      |
// | 803  | Apple Pages               | old format: index.xml or index.xml.gz; new format: the protobuf text  |
// |      |                           | strings of Index/*.iwa (snappy chunks decoded here); else             |
// |      |                           | QuickLook/Preview.pdf; else name only, TagNoData                      |
// | 805  | Rtf                       | CRtfReader: the document text without control words and destinations |
// |      |                           | (a file that is not RTF is read as 100, with a message)               |
// | 1000 | PDF                       | poppler: the text of every page in reading order, pages separated by  |
// |      |                           | a blank line; password-locked or no text layer: TagNoData + message   |
// | 1010 | Msg                       | COleMsgReader: lines "Subject: ", "From: ", "To: ", "Cc: ", "Bcc: ",  |
// |      |                           | "Date: " (UTC), "Attachments: " (each when set), a blank line, then   |
// |      |                           | the body (plain, else HTML, else the compressed RTF); an OLE file     |
// |      |                           | without message streams: TagNoData                                    |
// | 1020 | Xml                       | as 100 (an encoding="..." declaration is honoured)                    |
// | 1021 | XmlMinify                 | element names, attribute names and values and text nodes, one element |
// |      |                           | a line indented by depth; on a parse error the text as for 1020       |
//
// Any other id is read as 100.
//
// Bounds (hostile input never crashes, hangs or exhausts memory):
// - nMaxBytes bounds the bytes read of the file; see ESizeRule for what happens above it.
// - nMaxExpandedBytes (default max(nMaxBytes, 64 MiB)) bounds the bytes decompressed out of a container
//   (a zip member, a gzip stream, an IWA chunk, a compressed RTF body) and the length of the returned text.
//   Past it decompression stops, the text is cut and bPartial is set, with a message.
// - Listing an archive that sits inside a compression filter (tar.gz, ...) means decompressing the members
//   that are skipped; the listing stops (bPartial) before the decompressed position would pass
//   max(nMaxExpandedBytes, 32 x the file size).
// - Structures are bounds-checked (OLE sectors, chains with loop detection, RTF nesting, XML depth).
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

namespace zu {

// Values of Uri.TagEncoding.
enum ETagEncoding : int
{
    kTagEncNone = 0,
    kTagEncAscii = 1,       // "#TextAscii": ASCII, or 8-bit text in the legacy code page (with bHighAscii)
    kTagEncUtf16BE = 2,     // "#TextUnicode16b"
    kTagEncUtf16LE = 3,     // "#TextUnicode16l"
    kTagEncUtf8 = 4,        // "#TextUnicode8": UTF-8 with non-ASCII characters, or with a UTF-8 BOM
    kTagEncAsciiBinary = 5, // "#TextAsciiBinary": a text file holding binary bytes (NUL and other controls)
};

// The tag word of a TagEncoding value ("#TextAscii" ...); "" for 0 and for values outside 0..5.
const char* TagEncodingWord(int nTagEncoding);

// What a file larger than nMaxBytes gives.
enum class ESizeRule
{
    // No text: bTooBig is set, with a message. The indexer's rule: a file above its extension's size
    // limit gets TagTooBig and no words.
    Refuse,
    // A first load: the text loaders (100, 101, 400, 401, 805, 1020, 1021 and 700 on text) read the first
    // nMaxBytes bytes and set bPartial; document and container formats (PDF, zip-based documents, archives,
    // OLE) are read whole (an OLE file up to nMaxExpandedBytes) and their text is cut at nMaxBytes, with
    // bPartial when it was cut. The viewer's first load and its "load the entire file" use this rule (the
    // latter with a large nMaxBytes).
    Prefix,
};

struct CExtractOptions
{
    // Bytes of the file to read at most; 0 or below: kDefaultMaxBytes.
    int64_t nMaxBytes = 0;
    ESizeRule eSizeRule = ESizeRule::Refuse;
    // Bytes decompressed out of containers, and bytes of returned text, at most; 0 or below:
    // max(nMaxBytes, kMinExpandedBytes).
    int64_t nMaxExpandedBytes = 0;
    // When set and true, the extraction stops soon (between chunks, members, pages), returns what it has
    // with bPartial and the message "Canceled".
    const std::atomic<bool>* pCancel = nullptr;
    // Above 0: the loaders whose time cannot be bounded from outside (PDF, where one page's text is one
    // call into poppler) run in a child process of this executable (CExtractSandbox.h), killed after
    // nTimeLimitMs or when it needs more than nMemLimitBytes (0: no memory limit). The file then keeps the
    // text of the pages done, with bGaveUp, bTooBig and a message. 0: in this process, unbounded.
    int64_t nTimeLimitMs = 0;
    int64_t nMemLimitBytes = 0;
    // The file must not be reached through a symbolic link (the caller listed a regular file): open fails
    // with bNoOpen when its last component is a link now.
    bool bNoFollow = false;
    // Non-zero: the file opened must be this one (st_dev, st_ino), else bNoOpen. The crawler passes what a
    // symbolic link pointed to when it checked the target, so that a link re-pointed since reads nothing.
    uint64_t nExpectDev = 0;
    uint64_t nExpectIno = 0;
    // The loader of a file name by its extension (the indexer's table): the content filter (700) gives the
    // member of a lone compressed file the loader of the member's name. Empty: the member's content picks
    // its loader. Called on the extracting thread.
    std::function<int(const std::string& sName)> fnLoaderOfName;
};

inline constexpr int64_t kDefaultMaxBytes = 64LL * 1024 * 1024;
inline constexpr int64_t kMinExpandedBytes = 64LL * 1024 * 1024;

struct CExtractResult
{
    std::string sText;       // valid UTF-8; line ends are '\n'; no control characters but '\t' and '\n'
    int nTagEncoding = 0;    // ETagEncoding; set by the text loaders (100, 101, 1020, 1021), else 0
    bool bNoData = false;    // no text came out (empty, white space only, locked, unreadable content);
                             // never set for ids 0 and 500, which read no content by design
    bool bNoOpen = false;    // the file could not be opened or read (ExtractText returned false)
    bool bTooBig = false;    // above nMaxBytes under ESizeRule::Refuse: no text was read
    bool bHighAscii = false; // 8-bit text with bytes >= 0x80 decoded in a legacy code page (Windows-1252
                             // unless the file names its own)
    bool bPartial = false;   // the text is the first part only (size rule Prefix, a bound, or canceled)
    bool bGaveUp = false;    // the isolated loader passed its time or memory limit, or failed: the text is
                             // what came before (bTooBig set for a limit), the message says which
    std::string sMessage;    // what went wrong or what was cut, for the log; empty when all went well
};

// Extracts the text of the file at sPath with the loader of nFtsAppID. Resets out first. Returns false
// only when the file could not be opened or read (missing, no permission, not a regular file, read error):
// then bNoOpen is set and the message says why. Every other outcome (corrupt, encrypted, too big, no text)
// returns true with the tags and a message. Never throws.
bool ExtractText(int nFtsAppID, const std::string& sPath, const CExtractOptions& options, CExtractResult& out);

// The same with nMaxBytes and ESizeRule::Refuse (the indexer's rule).
bool ExtractText(int nFtsAppID, const std::string& sPath, int64_t nMaxBytes, CExtractResult& out);

// Cuts an extracted text (sText as ExtractText gave it) as an extraction with a text cap of nCap bytes
// would have given it: at a character boundary, trailing white space removed. True when it was cut.
bool CutExtractedText(std::string& sText, int64_t nCap);

// Decodes bytes held in memory as a text file (loader 100) into out (reset first): a UTF-8 BOM (tag 4),
// UTF-16 LE or BE BOM (tags 3, 2), BOM-less UTF-16 recognised by its NUL pattern, valid UTF-8 (tag 4 with
// non-ASCII characters, 1 without), mostly-valid UTF-8 with a few bad bytes (tag 4, the bad bytes become
// U+FFFD), else Windows-1252 (tag 1 with bHighAscii). NUL bytes without the UTF-16 pattern give tag 5: the
// text with each run of control bytes turned into one blank when controls are under a tenth of the bytes,
// else its string runs (as loader 400). An odd trailing byte of UTF-16 is dropped with a message.
// bTruncated says that the bytes are the first part of a longer file: an incomplete last character is then
// dropped silently. Never throws.
void DecodeTextBuffer(std::string_view sBytes, CExtractResult& out, bool bTruncated = false);

// The loader for bytes held in memory: like ExtractText on a file holding sBytes (sName, the file's name,
// gives the message context and the name that a lone compressed stream lists). Never throws.
void ExtractTextFromBuffer(int nFtsAppID, std::string_view sBytes, const std::string& sName,
                           const CExtractOptions& options, CExtractResult& out);

} // namespace zu
