// The entry points of the text extraction: opens the file (regular files only, never blocking on a FIFO),
// applies the size rule, runs the loader of the indexer id, chooses a loader by content for "any installed
// filter" (700), and gives every text the same final form and tags.
#include "base/extract/ZuExtract.h"

#include "base/extract/COleMsgReader.h"
#include "base/extract/CRtfReader.h"
#include "base/extract/ZuExtractDetail.h"
#include "platform/CUniqueFd.h"

#include <fmt/format.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <limits>
#include <new>
#include <sys/stat.h>
#include <unistd.h>

namespace zu {

using namespace extract_detail;

const char* TagEncodingWord(int nTagEncoding)
{
    switch (nTagEncoding) {
    case kTagEncAscii:
        return "#TextAscii";
    case kTagEncUtf16BE:
        return "#TextUnicode16b";
    case kTagEncUtf16LE:
        return "#TextUnicode16l";
    case kTagEncUtf8:
        return "#TextUnicode8";
    case kTagEncAsciiBinary:
        return "#TextAsciiBinary";
    default:
        return "";
    }
}

namespace extract_detail {

bool ReadPrefix(const CSource& src, int64_t nMax, std::string& sOut, std::string& sError)
{
    int64_t nWant = std::clamp<int64_t>(nMax, 0, src.nSize);
    if (src.InMemory()) {
        sOut.assign(src.sMem.substr(0, static_cast<size_t>(nWant)));
        return true;
    }
    sOut.resize(static_cast<size_t>(nWant));
    size_t nDone = 0;
    while (nDone < sOut.size()) {
        ssize_t r = pread(src.nFd, sOut.data() + nDone, sOut.size() - nDone, static_cast<off_t>(nDone));
        if (r < 0) {
            if (errno == EINTR) {
                continue;
            }
            sError = std::string("Read error: ") + std::strerror(errno);
            sOut.clear();
            return false;
        }
        if (r == 0) {
            break; // the file shrank while it was read
        }
        nDone += static_cast<size_t>(r);
    }
    sOut.resize(nDone);
    return true;
}

CContext::CContext(const CExtractOptions& options, CExtractResult& out, std::string sName)
    : m_options(options), m_out(out), m_sName(std::move(sName))
{
    m_nMaxBytes = options.nMaxBytes > 0 ? options.nMaxBytes : kDefaultMaxBytes;
    m_nMaxExpanded =
        options.nMaxExpandedBytes > 0 ? options.nMaxExpandedBytes : std::max(m_nMaxBytes, kMinExpandedBytes);
    m_eRule = options.eSizeRule;
}

size_t CContext::TextCap() const
{
    int64_t nCap = m_eRule == ESizeRule::Prefix ? std::min(m_nMaxBytes, m_nMaxExpanded) : m_nMaxExpanded;
    return static_cast<size_t>(nCap);
}

bool CContext::Canceled() const
{
    return m_options.pCancel && m_options.pCancel->load(std::memory_order_relaxed);
}

void CContext::AddMessage(std::string_view sText)
{
    if (sText.empty()) {
        return;
    }
    if (!m_out.sMessage.empty()) {
        m_out.sMessage += "; ";
    }
    m_out.sMessage += sText;
}

void CContext::NoteCanceled()
{
    if (!m_bCancelNoted) {
        m_bCancelNoted = true;
        m_out.bPartial = true;
        AddMessage("Canceled");
    }
}

} // namespace extract_detail

namespace {

constexpr int kIdNone = 0, kIdText = 100, kIdHtml = 101, kIdBinaryExe = 400, kIdBinaryDoc = 401, kIdMedia = 500,
              kIdAnyFilter = 700, kIdDocx = 800, kIdArchive = 801, kIdOpenOffice = 802, kIdPages = 803,
              kIdSevenZip = 804, kIdRtf = 805, kIdPdf = 1000, kIdMsg = 1010, kIdXml = 1020, kIdXmlMinify = 1021;
// Loaders that only the content filter chooses: a manual page's text, and a lone compressed file.
constexpr int kIdRoff = -100, kIdCompressed = -101;
// What the content filter gives content that no loader reads.
constexpr int kNoLoader = -1;
// The bytes that the content filter sniffs.
constexpr int64_t kSniffBytes = 8192;

// Loaders that read a prefix of the file under the Prefix rule; every id not listed elsewhere reads as text.
bool IsTextLoader(int nId)
{
    switch (nId) {
    case kIdDocx:
    case kIdArchive:
    case kIdOpenOffice:
    case kIdPages:
    case kIdSevenZip:
    case kIdPdf:
    case kIdMsg:
    case kIdAnyFilter:
        return false;
    default:
        return true;
    }
}

void ExtractMsg(const CSource& src, CContext& ctx)
{
    CExtractResult& out = ctx.Out();
    if (src.nSize > ctx.MaxExpanded()) {
        out.bNoData = true;
        ctx.AddMessage(fmt::format("The message file is larger than {} bytes and was not read", ctx.MaxExpanded()));
        return;
    }
    std::string sBytes, sError;
    if (!ReadPrefix(src, src.nSize, sBytes, sError)) {
        out.bNoOpen = true;
        ctx.AddMessage(sError);
        return;
    }
    COleMsgReader reader;
    if (!reader.Open(sBytes, sError)) {
        out.bNoData = true;
        ctx.AddMessage("The file is not a readable Outlook message: " + sError);
        return;
    }
    std::string sNote;
    bool bCut = false;
    if (!reader.ReadMessage(ctx.TextCap(), out.sText, sNote, bCut)) {
        out.bNoData = true;
    }
    ctx.AddMessage(sNote);
    if (bCut) {
        out.bPartial = true;
    }
}

bool RunLoader(int nId, const CSource& src, CContext& ctx, bool bByContent);
bool ExtractByContent(const CSource& src, CContext& ctx);

bool IsMostlyText(std::string_view sHead)
{
    if (sHead.empty()) {
        return true;
    }
    if (sHead.substr(0, 2) == "\xFF\xFE" || sHead.substr(0, 2) == "\xFE\xFF") {
        return true;
    }
    CExtractResult probe;
    DecodeTextImpl(sHead, true, nullptr, probe);
    if (probe.nTagEncoding == kTagEncAsciiBinary) {
        return false;
    }
    size_t nControls = 0;
    for (char c : probe.sText) {
        auto b = static_cast<unsigned char>(c);
        nControls += (b < 0x20 && b != '\t' && b != '\n' && b != '\r' && b != '\f') || b == 0x7f;
    }
    return nControls * 100 <= probe.sText.size();
}

bool ContainsNoCase(std::string_view s, std::string_view sLowerNeedle)
{
    auto it = std::search(s.begin(), s.end(), sLowerNeedle.begin(), sLowerNeedle.end(),
                          [](char a, char b) { return ((a >= 'A' && a <= 'Z') ? static_cast<char>(a + 32) : a) == b; });
    return it != s.end();
}

// The loader of a zip by its first member names.
int ZipLoader(const CSource& src)
{
    std::string sNames;
    PeekArchiveNames(src, 400, sNames);
    const std::string sLines = "\n" + sNames;
    if (sLines.find("\nword/document.xml\n") != std::string::npos) {
        return kIdDocx;
    }
    if (sLines.find("\ncontent.xml\n") != std::string::npos) {
        return kIdOpenOffice;
    }
    if (sLines.find("\nindex.xml\n") != std::string::npos || sLines.find("\nindex.xml.gz\n") != std::string::npos ||
        sLines.find("\nIndex/Document.iwa\n") != std::string::npos) {
        return kIdPages;
    }
    return kIdArchive;
}

// The loader of a compound file: an Outlook message, else another binary document.
int OleLoader(const CSource& src, CContext& ctx)
{
    std::string sBytes, sError;
    if (src.nSize <= ctx.MaxExpanded() && ReadPrefix(src, src.nSize, sBytes, sError)) {
        COleMsgReader reader;
        std::string sOleError;
        if (reader.Open(sBytes, sOleError) && reader.HasMessageStreams()) {
            return kIdMsg;
        }
    }
    return kIdBinaryDoc;
}

// The kind of the first bytes by their magic numbers alone: used where the system has no magic database.
ESniffKind HandSniff(std::string_view sHead)
{
    auto starts = [&](std::string_view s) { return sHead.substr(0, s.size()) == s; };
    if (sHead.substr(0, 1024).find("%PDF-") != std::string::npos) {
        return ESniffKind::Pdf;
    }
    if (starts("PK\x03\x04") || starts(std::string_view("PK\x05\x06", 4))) {
        return ESniffKind::Zip;
    }
    if (starts("{\\rtf")) {
        return ESniffKind::Rtf;
    }
    if (starts("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1")) {
        return ESniffKind::Ole;
    }
    if (starts("7z\xBC\xAF\x27\x1C")) {
        return ESniffKind::SevenZip;
    }
    if (starts("Rar!") || (sHead.size() > 262 && sHead.compare(257, 5, "ustar") == 0)) {
        return ESniffKind::Archive;
    }
    if (!IsMostlyText(sHead)) {
        return ESniffKind::Unknown;
    }
    std::string_view sStart(sHead);
    if (sStart.substr(0, 3) == "\xEF\xBB\xBF") {
        sStart.remove_prefix(3);
    }
    while (!sStart.empty() && (sStart[0] == ' ' || sStart[0] == '\n' || sStart[0] == '\r' || sStart[0] == '\t')) {
        sStart.remove_prefix(1);
    }
    if (ContainsNoCase(sHead, "<html") || ContainsNoCase(sHead, "<!doctype html")) {
        return ESniffKind::Html;
    }
    if (sStart.substr(0, 5) == "<?xml") {
        return ESniffKind::Xml;
    }
    return ESniffKind::Text;
}

// The loader that the first bytes call for: kIdCompressed for a lone compressed stream, kNoLoader for content
// that no loader reads.
int SniffLoader(const CSource& src, CContext& ctx, std::string_view sHead)
{
    if (sHead.substr(0, 2) == "#!") {
        return kIdText; // a script
    }
    if (IsCompressedStream(sHead)) {
        return kIdCompressed;
    }
    // A text cut inside a character at the end of the first bytes reads as a text all the same.
    std::string_view sSniff = sHead;
    if (src.nSize > static_cast<int64_t>(sHead.size())) {
        size_t nCut = sSniff.size();
        while (nCut > 0 && sSniff.size() - nCut < 4 && (static_cast<unsigned char>(sSniff[nCut - 1]) & 0xC0) == 0x80) {
            --nCut;
        }
        if (nCut > 0 && static_cast<unsigned char>(sSniff[nCut - 1]) >= 0xC0) {
            sSniff = sSniff.substr(0, nCut - 1);
        }
    }
    // Plain text that no markup opens is text, whatever the magic database would call it (a C source, a
    // makefile, a script): the database, whose thousands of patterns cost about a millisecond a file, is
    // asked only about the rest (binary content, markup, documents).
    const ESniffKind eHand = HandSniff(sSniff);
    const size_t nFirst = sSniff.find_first_not_of(" \t\r\n\xEF\xBB\xBF");
    const bool bPlainText = eHand == ESniffKind::Text && (nFirst == std::string_view::npos || sSniff[nFirst] != '<');
    std::string sMime;
    const ESniffKind eKind =
        bPlainText ? ESniffKind::Text : (SniffMime(sSniff, sMime) ? SniffKindOfMime(sMime) : eHand);
    switch (eKind) {
    case ESniffKind::Text:
        return LooksLikeRoff(sHead) ? kIdRoff : kIdText;
    case ESniffKind::Roff:
        return kIdRoff;
    case ESniffKind::Html:
        return kIdHtml;
    case ESniffKind::Xml:
        return kIdXmlMinify;
    case ESniffKind::Rtf:
        return kIdRtf;
    case ESniffKind::Pdf:
        return kIdPdf;
    case ESniffKind::Zip:
        return ZipLoader(src);
    case ESniffKind::Ole:
        return OleLoader(src, ctx);
    case ESniffKind::SevenZip:
        return kIdSevenZip;
    case ESniffKind::Archive:
        return kIdArchive;
    case ESniffKind::Unknown:
        break;
    }
    return kNoLoader;
}

// True for the name of a manual page: "ls.1", "printf.3p", "git.1ssl", "Tcl.n", "mount.8".
bool IsManPageName(std::string_view sName)
{
    const size_t nDot = sName.rfind('.');
    if (nDot == std::string_view::npos || nDot == 0 || nDot + 1 >= sName.size()) {
        return false;
    }
    const std::string_view sExt = sName.substr(nDot + 1);
    if (sExt == "n" || sExt == "l") {
        return true;
    }
    return sExt.size() <= 6 && sExt[0] >= '0' && sExt[0] <= '9' &&
           sExt.find_first_not_of("abcdefghijklmnopqrstuvwxyz", 1) == std::string_view::npos;
}

// The name that a gzip header keeps (the member's original name), "" when it keeps none or not as ASCII.
std::string GzipMemberName(std::string_view sHead)
{
    if (sHead.size() < 10 || sHead.substr(0, 2) != "\x1F\x8B" || (sHead[3] & 0x08) == 0) {
        return "";
    }
    size_t i = 10;
    if ((sHead[3] & 0x04) != 0) { // an extra field before the name
        if (sHead.size() < 12) {
            return "";
        }
        i = 12 +
            (static_cast<unsigned char>(sHead[10]) | (static_cast<size_t>(static_cast<unsigned char>(sHead[11])) << 8));
    }
    const size_t nEnd = sHead.find('\0', i);
    if (i >= sHead.size() || nEnd == std::string_view::npos || nEnd == i) {
        return "";
    }
    std::string sName(sHead.substr(i, nEnd - i));
    if (std::any_of(sName.begin(), sName.end(), [](char c) { return c < 0x20 || c > 0x7E; })) {
        return "";
    }
    return sName.substr(sName.find_last_of('/') + 1);
}

// A lone compressed file (.gz, .bz2, .xz, .zst): read through its decompressor and indexed as the member's
// name calls for (a tar inside lists its member names), the member's name first. The bytes decompressed
// are bounded like every expansion: the expanded bound (the size limit under the Prefix rule), the time
// limit and cancellation.
void ExtractCompressed(const CSource& src, CContext& ctx, std::string_view sHead)
{
    CExtractResult& out = ctx.Out();
    std::string sMember = GzipMemberName(sHead);
    if (sMember.empty()) {
        sMember = LoneMemberName(ctx.Name());
    }
    std::string sMemberLower = sMember;
    std::transform(sMemberLower.begin(), sMemberLower.end(), sMemberLower.begin(),
                   [](char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c; });
    if (sMemberLower.ends_with(".tar") || sMemberLower.ends_with(".cpio")) {
        ExtractArchiveNames(src, ctx);
        return;
    }
    const auto& fnLoader = ctx.Options().fnLoaderOfName;
    int nLoader = fnLoader ? fnLoader(sMember) : kIdAnyFilter;
    if (IsManPageName(sMemberLower)) {
        nLoader = kIdAnyFilter; // the section number is no file type: the content tells (roff, else text)
    }
    out.sText = sMember + "\n";
    if (nLoader == kIdNone || nLoader == kIdMedia) {
        return; // a member that is indexed by its name
    }
    const int64_t nCap =
        ctx.SizeRule() == ESizeRule::Prefix ? std::min(ctx.MaxBytes(), ctx.MaxExpanded()) : ctx.MaxExpanded();
    std::string sBytes, sError;
    // Room for the name line in front and for mending: the member's text then stays in the expanded bytes.
    const EDecompress eEnd = DecompressStream(src, ctx, nCap, sBytes, sError, out.sText.size() + kMendSpareBytes);
    switch (eEnd) {
    case EDecompress::Done:
        break;
    case EDecompress::Failed:
        out.bNoData = true;
        ctx.AddMessage("The compressed file could not be read: " + sError);
        return;
    case EDecompress::Cut:
        out.bPartial = true;
        ctx.AddMessage(fmt::format("{} expands beyond {} bytes; the text is cut", sMember, nCap));
        break;
    case EDecompress::Damaged:
        out.bPartial = true;
        ctx.AddMessage(fmt::format("The compressed file is damaged after {} bytes: {}", sBytes.size(), sError));
        break;
    case EDecompress::TimedOut:
        out.bGaveUp = true;
        out.bTooBig = true;
        out.bPartial = true;
        ctx.AddMessage(
            fmt::format("Decompressing stopped after {} ms, at {} bytes", ctx.Options().nTimeLimitMs, sBytes.size()));
        break;
    case EDecompress::Canceled:
        ctx.NoteCanceled();
        return;
    }
    // The member is read in memory with the same bounds, as a first part when the stream was cut.
    CExtractOptions memberOptions = ctx.Options();
    memberOptions.nMaxBytes = std::max<int64_t>(1, static_cast<int64_t>(sBytes.size()));
    memberOptions.eSizeRule = ESizeRule::Prefix;
    memberOptions.nMaxExpandedBytes = ctx.MaxExpanded();
    memberOptions.fnLoaderOfName = nullptr;
    CExtractResult member;
    CContext memberCtx(memberOptions, member, sMember);
    CSource mem;
    mem.sMem = sBytes;
    mem.nSize = static_cast<int64_t>(sBytes.size());
    mem.pTakeOver = &sBytes;
    if (nLoader == kIdAnyFilter) {
        std::string_view sMemberHead = std::string_view(sBytes).substr(0, 8192);
        nLoader = IsManPageName(sMemberLower) && LooksLikeRoff(sMemberHead) ? kIdRoff
                                                                            : SniffLoader(mem, memberCtx, sMemberHead);
        if (nLoader == kIdCompressed || nLoader == kNoLoader) {
            out.bNoData = true; // binary content, or a second compression that is not expanded
            ctx.AddMessage(nLoader == kNoLoader
                               ? "No loader reads the content of " + sMember + "; only the names are indexed"
                               : sMember + " is compressed again; only the names are indexed");
            return;
        }
    }
    RunLoader(nLoader, mem, memberCtx, true);
    out.nTagEncoding = member.nTagEncoding;
    out.bHighAscii = member.bHighAscii;
    out.bPartial = out.bPartial || member.bPartial;
    out.bGaveUp = out.bGaveUp || member.bGaveUp;
    out.bTooBig = out.bTooBig || member.bTooBig;
    out.bNoData = member.bNoData || IsBlank(member.sText);
    ctx.AddMessage(member.sMessage);
    // The member's text after its name line; the expanded bytes go first, so that a large member is not
    // held three times.
    sBytes = std::string();
    member.sText.insert(0, out.sText);
    out.sText = std::move(member.sText);
}

// "Any installed filter": Linux has no system-wide document filters, so the content picks a loader (the
// system's magic database names its type), a lone compressed file is read through its decompressor, and
// content that no loader reads is indexed by its name alone.
bool ExtractByContent(const CSource& src, CContext& ctx)
{
    std::string sHead, sError;
    if (!ReadPrefix(src, kSniffBytes, sHead, sError)) {
        ctx.AddMessage(sError);
        return false;
    }
    const int nId = SniffLoader(src, ctx, sHead);
    if (nId == kIdCompressed) {
        ExtractCompressed(src, ctx, sHead);
        return true;
    }
    if (nId == kNoLoader) {
        ctx.Out().bNoData = true;
        ctx.AddMessage("No filter reads this content on Linux; only the name is indexed");
        return true;
    }
    return RunLoader(nId, src, ctx, true);
}

// Runs the loader. False only on a read error of the file.
bool RunLoader(int nId, const CSource& src, CContext& ctx, bool bByContent)
{
    CExtractResult& out = ctx.Out();
    switch (nId) {
    case kIdNone:
    case kIdMedia:
        return true;
    case kIdAnyFilter:
        if (bByContent) {
            break; // never chosen by content
        }
        return ExtractByContent(src, ctx);
    case kIdDocx:
        ExtractDocx(src, ctx);
        return true;
    case kIdArchive:
    case kIdSevenZip:
        ExtractArchiveNames(src, ctx);
        return true;
    case kIdOpenOffice:
        ExtractOpenDocument(src, ctx);
        return true;
    case kIdPages:
        ExtractPages(src, ctx);
        return true;
    case kIdPdf:
        ExtractPdf(src, ctx);
        return !out.bNoOpen;
    case kIdMsg:
        ExtractMsg(src, ctx);
        return !out.bNoOpen;
    default:
        break;
    }

    // The text loaders read the file, or its first nMaxBytes under the Prefix rule: a file into a buffer of
    // their own, a buffer in memory in place.
    std::string sRead, sError;
    if (!src.InMemory()) {
        sRead.reserve(static_cast<size_t>(std::clamp<int64_t>(ctx.MaxBytes(), 0, src.nSize)) + kMendSpareBytes);
    }
    if (!src.InMemory() && !ReadPrefix(src, ctx.MaxBytes(), sRead, sError)) {
        ctx.AddMessage(sError);
        return false;
    }
    const std::string_view sBytes =
        src.InMemory() ? src.sMem.substr(0, static_cast<size_t>(std::clamp<int64_t>(ctx.MaxBytes(), 0, src.nSize)))
                       : std::string_view(sRead);
    const std::size_t nRead = sBytes.size();
    const bool bTruncated = src.nSize > static_cast<int64_t>(nRead);
    // Plain text takes the bytes over as its text where it may: the buffer read here, or the caller's.
    auto fnDecodeText = [&] {
        std::string* pOwn = !src.InMemory()                                              ? &sRead
                            : src.pTakeOver != nullptr && src.pTakeOver->size() == nRead ? src.pTakeOver
                                                                                         : nullptr;
        if (pOwn != nullptr) {
            DecodeOwnedText(std::move(*pOwn), bTruncated, nullptr, out);
        } else {
            DecodeTextImpl(sBytes, bTruncated, nullptr, out);
        }
    };
    switch (nId) {
    case kIdHtml: {
        DecodeMarkup(sBytes, true, bTruncated, out);
        out.sText = HtmlToText(out.sText);
        break;
    }
    case kIdXml:
        DecodeMarkup(sBytes, false, bTruncated, out);
        break;
    case kIdXmlMinify: {
        DecodeMarkup(sBytes, false, bTruncated, out);
        // A first part of a file ends inside the document: the part parsed so far is what it holds.
        std::string sKeys, sParseError;
        if (XmlKeysToText(out.sText, bTruncated, sKeys, sParseError)) {
            out.sText = std::move(sKeys);
        } else {
            ctx.AddMessage(sParseError + "; the file was read as text");
        }
        break;
    }
    case kIdBinaryExe:
    case kIdBinaryDoc: {
        bool bCut = false;
        out.sText = StringRuns(sBytes, static_cast<size_t>(ctx.MaxExpanded()), bCut);
        if (bCut) {
            out.bPartial = true;
            ctx.AddMessage("The string runs were cut");
        }
        break;
    }
    case kIdRoff:
        fnDecodeText();
        out.sText = RoffToText(out.sText);
        break;
    case kIdRtf: {
        CRtfReader reader;
        std::string sNote;
        bool bCut = false;
        if (reader.Read(sBytes, static_cast<size_t>(ctx.MaxExpanded()), out.sText, sNote, bCut)) {
            ctx.AddMessage(sNote);
            if (bCut) {
                out.bPartial = true;
                ctx.AddMessage("The RTF text was cut");
            }
        } else {
            fnDecodeText();
            ctx.AddMessage("Not an RTF document; it was read as text");
        }
        break;
    }
    default:
        fnDecodeText();
        break;
    }
    if (bTruncated) {
        out.bPartial = true;
        ctx.AddMessage(fmt::format("Only the first {} of {} bytes were read", nRead, src.nSize));
    }
    return true;
}

// Gives the text its final form and sets bNoData.
void Finish(int nId, CContext& ctx)
{
    CExtractResult& out = ctx.Out();
    size_t nCap = IsTextLoader(nId) ? static_cast<size_t>(ctx.MaxExpanded()) : ctx.TextCap();
    if (FinishText(out.sText, nCap)) {
        out.bPartial = true;
        ctx.AddMessage(fmt::format("The text was cut at {} bytes", nCap));
    }
    if (IsBlank(out.sText) && !out.bTooBig) {
        out.bNoData = true;
        if (out.sMessage.empty()) {
            ctx.AddMessage("No text found");
        }
    }
}

// Runs one extraction on an opened source, keeping every exception inside.
bool Extract(int nId, const CSource& src, const CExtractOptions& options, const std::string& sName, CExtractResult& out)
{
    try {
        CContext ctx(options, out, sName);
        if (ctx.SizeRule() == ESizeRule::Refuse && src.nSize > ctx.MaxBytes()) {
            out.bTooBig = true;
            ctx.AddMessage(fmt::format("The file is {} bytes, above the limit of {} bytes", src.nSize, ctx.MaxBytes()));
            return true;
        }
        if (!RunLoader(nId, src, ctx, false)) {
            out.sText.clear();
            out.bNoOpen = true;
            return false;
        }
        Finish(nId, ctx);
        return true;
    } catch (const std::bad_alloc&) {
        out = CExtractResult();
        out.bNoData = true;
        out.sMessage = "Out of memory while reading the file";
    } catch (...) {
        out = CExtractResult();
        out.bNoData = true;
        out.sMessage = "Unexpected error while reading the file";
    }
    return true;
}

} // namespace

bool CutExtractedText(std::string& sText, int64_t nCap)
{
    if (nCap < 0 || sText.size() <= static_cast<size_t>(nCap)) {
        return false;
    }
    return extract_detail::FinishText(sText, static_cast<size_t>(nCap));
}

bool ExtractText(int nFtsAppID, const std::string& sPath, const CExtractOptions& options, CExtractResult& out)
{
    out = CExtractResult();
    if (nFtsAppID == kIdNone || nFtsAppID == kIdMedia) {
        return true; // name and path only: the file is not read
    }
    // O_NONBLOCK: opening a FIFO must not wait for a writer; non-regular files are refused below.
    const CUniqueFd fd(
        open(sPath.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY | (options.bNoFollow ? O_NOFOLLOW : 0)));
    if (!fd) {
        out.bNoOpen = true;
        out.sMessage = errno == ELOOP && options.bNoFollow
                           ? std::string("The file was replaced by a symbolic link; it was not read")
                           : std::string("Cannot open the file: ") + std::strerror(errno);
        return false;
    }
    struct stat st;
    if (fstat(fd.Get(), &st) != 0) {
        out.bNoOpen = true;
        out.sMessage = std::string("Cannot read the file's status: ") + std::strerror(errno);
        return false;
    }
    if (!S_ISREG(st.st_mode)) {
        out.bNoOpen = true;
        out.sMessage = "Not a regular file";
        return false;
    }
    if (options.nExpectIno != 0 && (static_cast<uint64_t>(st.st_dev) != options.nExpectDev ||
                                    static_cast<uint64_t>(st.st_ino) != options.nExpectIno)) {
        out.bNoOpen = true;
        out.sMessage = "The symbolic link points to another file than when it was listed; it was not read";
        return false;
    }
    CSource src;
    src.nFd = fd.Get();
    src.sPath = sPath;
    src.nSize = st.st_size;
    return Extract(nFtsAppID, src, options, sPath, out);
}

bool ExtractText(int nFtsAppID, const std::string& sPath, int64_t nMaxBytes, CExtractResult& out)
{
    CExtractOptions options;
    options.nMaxBytes = nMaxBytes;
    return ExtractText(nFtsAppID, sPath, options, out);
}

void DecodeTextBuffer(std::string_view sBytes, CExtractResult& out, bool bTruncated)
{
    out = CExtractResult();
    try {
        DecodeTextImpl(sBytes, bTruncated, nullptr, out);
        FinishText(out.sText, std::numeric_limits<size_t>::max());
        out.bNoData = IsBlank(out.sText);
    } catch (const std::bad_alloc&) {
        out = CExtractResult();
        out.bNoData = true;
        out.sMessage = "Out of memory while decoding the text";
    }
}

void ExtractTextFromBuffer(int nFtsAppID, std::string_view sBytes, const std::string& sName,
                           const CExtractOptions& options, CExtractResult& out)
{
    out = CExtractResult();
    if (nFtsAppID == kIdNone || nFtsAppID == kIdMedia) {
        return;
    }
    CSource src;
    src.sMem = sBytes;
    src.nSize = static_cast<int64_t>(sBytes.size());
    Extract(nFtsAppID, src, options, sName, out);
}

} // namespace zu
