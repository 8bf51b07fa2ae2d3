// Internals of the text extraction (ZuExtract.h), shared by its source files and by CRtfReader and
// COleMsgReader: the byte source of one extraction, its bounds and result, text decoding helpers, and the
// per-format extractors. Not for use outside the extraction code. Every function is thread-safe: state
// lives in the arguments.
#pragma once

#include "base/extract/ZuExtract.h"
#include "base/text/ZuText.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

namespace zu::extract_detail {

// The bytes of one extraction: an open regular file (nFd >= 0, read with pread) or a buffer in memory.
struct CSource
{
    int nFd = -1;
    std::string sPath;     // the file's path (files only)
    std::string_view sMem; // the bytes (memory only)
    // The string that sMem views, when the loader may take it over as its text (memory only; the caller then
    // reads it no more).
    std::string* pTakeOver = nullptr;
    int64_t nSize = 0; // size in bytes
    bool InMemory() const { return nFd < 0; }
};

// Reads up to nMax bytes from the start of the source into sOut. False on a read error (sError says why).
bool ReadPrefix(const CSource& src, int64_t nMax, std::string& sOut, std::string& sError);
// Room that a buffer of bytes read or expanded for a text keeps past them, so that the text is mended in
// place (two bytes more for each of its first bad bytes) and not copied whole.
inline constexpr std::size_t kMendSpareBytes = 256;

// The bounds and the result of one extraction.
class CContext
{
public:
    CContext(const CExtractOptions& options, CExtractResult& out, std::string sName);

    CExtractResult& Out() { return m_out; }
    const std::string& Name() const { return m_sName; }
    int64_t MaxBytes() const { return m_nMaxBytes; }
    int64_t MaxExpanded() const { return m_nMaxExpanded; }
    ESizeRule SizeRule() const { return m_eRule; }
    // The longest text a document or container loader returns: nMaxBytes under the Prefix rule, else the
    // expanded bound.
    size_t TextCap() const;
    bool Canceled() const;
    // Appends a sentence to the result's message ("; " between sentences).
    void AddMessage(std::string_view sText);
    // Sets bPartial with the message "Canceled" once.
    void NoteCanceled();
    const CExtractOptions& Options() const { return m_options; }
    // Whether the isolated loaders run in a child process (a time limit is set).
    bool Isolated() const { return m_options.nTimeLimitMs > 0; }
    // Called by a loader that builds its text page by page with each piece it appended to the text (the
    // child process of CExtractSandbox streams them to its parent).
    void SetPieceSink(std::function<void(std::string_view)> fn) { m_fnPieceSink = std::move(fn); }
    void PieceDone(std::string_view sPiece)
    {
        if (m_fnPieceSink) {
            m_fnPieceSink(sPiece);
        }
    }

private:
    const CExtractOptions& m_options;
    std::function<void(std::string_view)> m_fnPieceSink;
    CExtractResult& m_out;
    std::string m_sName;
    int64_t m_nMaxBytes;
    int64_t m_nMaxExpanded;
    ESizeRule m_eRule;
    bool m_bCancelNoted = false;
};

// ---- UTF-8 and code pages (ZuExtractText.cpp) ----

// DecodeUtf8Char is the text rules' (base/text/ZuText.h).
void AppendUtf8(std::string& s, char32_t c);
// Writes c as UTF-8 at p (room for 4 bytes), as AppendUtf8 does; returns the bytes written.
size_t EncodeUtf8(char32_t c, char* p);
// UTF-16 bytes (an odd last byte ignored) to UTF-8; unpaired surrogates become U+FFFD.
std::string Utf16ToUtf8(std::string_view sBytes, bool bBigEndian);
// The ICU converter name of a Windows code page number ("windows-1252", "ibm-437", "macintosh", ...);
// nullptr when it has none.
const char* CharsetOfCodePage(int nCodePage);
// Converts sBytes in the named charset to UTF-8 (appended to sOut); bytes that do not map become U+FFFD.
// False when ICU does not know the charset (sOut unchanged).
bool DecodeCharset(std::string_view sBytes, const char* pszCharset, std::string& sOut);
// The text decoding of DecodeTextBuffer, with pszLegacy as the 8-bit charset in place of Windows-1252
// (nullptr: Windows-1252). Sets sText, nTagEncoding, bHighAscii and appends notes to sMessage.
void DecodeTextImpl(std::string_view sBytes, bool bTruncated, const char* pszLegacy, CExtractResult& out);
// DecodeTextImpl, taking the bytes over as the text where they are their own decoding (sBytes then empty).
void DecodeOwnedText(std::string&& sBytes, bool bTruncated, const char* pszLegacy, CExtractResult& out);
// The string runs of binary data (loaders 400 and 401), one a line, at most nCap bytes (bCut when more).
std::string StringRuns(std::string_view sBytes, size_t nCap, bool& bCut);
// Makes sText what CExtractResult::sText promises: valid UTF-8 (bad bytes become U+FFFD), "\r\n", '\r',
// '\f', '\v', U+2028 and U+2029 as '\n', other control characters as one blank a run, no U+FEFF, no
// trailing white space, at most nCap bytes cut at a character boundary. Returns true when it cut.
bool FinishText(std::string& sText, size_t nCap);
// True when s holds no character but white space.
bool IsBlank(std::string_view s);

// ---- Markup (ZuExtractHtml.cpp, ZuExtractXml.cpp) ----

// The charset that an HTML <meta> (bHtml) or an XML declaration names in the first bytes; "" if none.
std::string DeclaredCharset(std::string_view sBytes, bool bHtml);
// Decodes markup bytes as DecodeTextImpl does, with the declared charset for 8-bit text.
void DecodeMarkup(std::string_view sBytes, bool bHtml, bool bTruncated, CExtractResult& out);
// The readable text of an HTML document held as UTF-8.
std::string HtmlToText(std::string_view sHtml);
// XML held as UTF-8 to "keys and tags" text (loader 1021). False with sError on a parse error, unless
// bAcceptPartial (the XML is the first part of a file): then the part parsed before the error is used.
bool XmlKeysToText(std::string_view sXml, bool bAcceptPartial, std::string& sText, std::string& sError);
enum class EXmlDialect
{
    Docx,
    OpenDocument,
    PagesXml
};
// The document text of a WordprocessingML part, an OpenDocument content.xml or an old Pages index.xml.
// Parses what it can: a part cut short gives the text before the cut. sError gets a parse error. Takes the
// XML (parsed in place, so that a large part is not held twice).
std::string DocumentXmlToText(std::string sXml, EXmlDialect eDialect, std::string& sError);

// ---- Archives and zip-based documents (ZuExtractArchive.cpp) ----

void ExtractArchiveNames(const CSource& src, CContext& ctx);
void ExtractDocx(const CSource& src, CContext& ctx);
void ExtractOpenDocument(const CSource& src, CContext& ctx);
void ExtractPages(const CSource& src, CContext& ctx);
// The names of the first members of a zip or other archive (at most nMax), for content sniffing. False when
// it is not an archive that libarchive reads.
bool PeekArchiveNames(const CSource& src, size_t nMax, std::string& sNames);
// Decodes Apple's snappy-chunked IWA stream, appending at most nCap bytes to sOut (bCut when cut).
bool DecodeIwa(std::string_view sIn, size_t nCap, std::string& sOut, bool& bCut, std::string& sError);
// The text strings of decoded IWA protobuf data, one a line.
std::string IwaStrings(std::string_view sData, size_t nCap);

// How a lone compressed stream was read.
enum class EDecompress
{
    Done,     // all of it
    Cut,      // the first nCap bytes: there was more
    Damaged,  // what came before a damaged part
    TimedOut, // what came before the time limit (nTimeLimitMs of the options)
    Canceled,
    Failed // not a compressed stream, or nothing readable (sError says why)
};
// Decompresses a lone compressed file (gzip, bzip2, xz, lzma, lzip, zstd, ...) into sOut, at most nCap bytes
// (a file that is one whole gzip member through libdeflate, everything else through libarchive). A whole
// gzip member's buffer, made at the size its trailer states, has room for nSpare bytes more, for what the
// caller adds to it in place.
EDecompress DecompressStream(const CSource& src, CContext& ctx, int64_t nCap, std::string& sOut, std::string& sError,
                             std::size_t nSpare = 0);
// The name of the one member of a lone compressed file: its own name without the suffix (".gz" ...).
std::string LoneMemberName(const std::string& sName);

// ---- Content sniffing (ZuExtractSniff.cpp) ----

// What a file's first bytes are, as far as the loaders care.
enum class ESniffKind
{
    Unknown, // binary or opaque: no loader reads it
    Text,
    Html,
    Xml,
    Rtf,
    Roff, // a manual page
    Pdf,
    Zip, // a zip: its member names tell which document it is
    Ole, // a compound file: an Outlook message or another binary document
    SevenZip,
    Archive
};
// gzip, bzip2, xz or zstd magic bytes.
bool IsCompressedStream(std::string_view sHead);
// The kind of a MIME type ("text/x-c", "application/pdf" ...).
ESniffKind SniffKindOfMime(std::string_view sMime);
// The MIME type of the bytes by the system's magic database. False when the database cannot be loaded.
bool SniffMime(std::string_view sHead, std::string& sMime);

// ---- Manual pages (ZuExtractRoff.cpp) ----

// True when the first bytes read as a manual page in roff (a .TH or .Dd page, or a .so pointer).
bool LooksLikeRoff(std::string_view sHead);
// The text of a roff manual page held as UTF-8: requests, macro names, comments and escapes removed.
std::string RoffToText(std::string_view sRoff);

// ---- PDF (ZuExtractPdf.cpp) ----

// The text of a PDF: a file (by its path) or bytes in memory. With ctx.Isolated(), in a child process.
void ExtractPdf(const CSource& src, CContext& ctx);
// The same in this process, whatever the options.
void ExtractPdfHere(const CSource& src, CContext& ctx);

} // namespace zu::extract_detail
