// Hostile documents built from one compressed block repeated: deflate's full flush resets its history, so
// the same input block compresses to the same bytes every time, and the stream is those bytes n times.
#include "support/HostileFiles.h"

#include <archive.h>
#include <archive_entry.h>
#include <zlib.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <functional>
#include <stdexcept>
#include <vector>

namespace zu::test {

namespace {

// Deflates sBlock with a full flush; bHeader: the zlib header leads the output.
std::string FlushBlock(z_stream& zs, const std::string& sBlock)
{
    // The 64 spare bytes leave room for the flush marker on top of deflateBound's estimate, since
    // the flush is done in a single call and not continued with a second buffer.
    std::string sOut(deflateBound(&zs, sBlock.size()) + 64, '\0');
    zs.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(sBlock.data()));
    zs.avail_in = static_cast<uInt>(sBlock.size());
    zs.next_out = reinterpret_cast<Bytef*>(sOut.data());
    zs.avail_out = static_cast<uInt>(sOut.size());
    // Input left over would mean that the output filled up too early, so it counts as a failure
    // too.
    if (deflate(&zs, Z_FULL_FLUSH) != Z_OK || zs.avail_in != 0) {
        throw std::runtime_error("deflate failed");
    }
    // avail_out is the unused tail of the buffer; what remains after the cut is just the bytes
    // deflate wrote.
    sOut.resize(sOut.size() - zs.avail_out);
    return sOut;
}

// A zlib stream of sBlock repeated nRepeats times (at least 2).
std::string ZlibRepeated(const std::string& sBlock, int64_t nRepeats)
{
    z_stream zs{};
    deflateInit(&zs, Z_BEST_COMPRESSION);
    // The order of the calls matters: the first output carries the zlib header and may stand only
    // once, at the start; the second is the form that can be repeated.
    const std::string sFirst = FlushBlock(zs, sBlock); // with the header
    const std::string sNext = FlushBlock(zs, sBlock);
    // A third flush is compared with the second, because the loop below relies on every further
    // block giving these same bytes.
    if (FlushBlock(zs, sBlock) != sNext) {
        throw std::runtime_error("a flushed block does not repeat");
    }
    deflateEnd(&zs);
    std::string s = sFirst;
    uLong nAdler = adler32(0L, Z_NULL, 0);
    // The checksum of one block is enough: adler32_combine derives the sum of two joined pieces
    // from their sums and the second one's length, so the repeated data is never built.
    const uLong nBlockAdler = adler32(adler32(0L, Z_NULL, 0), reinterpret_cast<const Bytef*>(sBlock.data()),
                                      static_cast<uInt>(sBlock.size()));
    nAdler = adler32_combine(nAdler, nBlockAdler, static_cast<z_off_t>(sBlock.size()));
    // Starts at 1 because sFirst is already one block: nRepeats 3 gives sFirst and two copies of
    // sNext.
    for (int64_t i = 1; i < nRepeats; ++i) {
        s += sNext;
        nAdler = adler32_combine(nAdler, nBlockAdler, static_cast<z_off_t>(sBlock.size()));
    }
    // The length is passed because the second byte is NUL, where a plain C string would end. A
    // flush ends on a byte boundary, so these bytes can follow directly.
    s += std::string("\x03\x00", 2); // an empty final block
    // The zlib trailer has the checksum's high byte first: 0x11223344 is written as 11 22 33 44.
    for (int nShift = 24; nShift >= 0; nShift -= 8) {
        s += static_cast<char>((nAdler >> nShift) & 0xFF);
    }
    return s;
}

// Appends whole units until nBytes is reached, so the result can run over: a unit of 39 bytes and
// 1048576 asked give 26887 units, 1048593 bytes. sUnit must not be empty, or the loop would not
// end.
std::string Repeat(const std::string& sUnit, std::size_t nBytes)
{
    std::string s;
    s.reserve(nBytes + sUnit.size());
    while (s.size() < nBytes) {
        s += sUnit;
    }
    return s;
}

} // namespace

std::string PdfWithInflatingPage(const std::string& sFirstPageText, int64_t nInflatedBytes)
{
    constexpr std::size_t kBlock = 1 << 20;
    const std::string sBlock = Repeat("BT /F1 9 Tf 40 700 Td (bombword) Tj ET\n", kBlock);
    // The count is rounded down, and the floor of 2 is what ZlibRepeated requires.
    const std::string sBomb = ZlibRepeated(sBlock, std::max<int64_t>(2, nInflatedBytes / kBlock));
    // The text enters the PDF string unescaped, so it must hold no backslash and no unbalanced
    // parenthesis.
    const std::string sPage1 = "BT /F1 24 Tf 72 700 Td (" + sFirstPageText + ") Tj ET";
    // The position decides the object number: element i becomes object i + 1, and references such
    // as "4 0 R" are written by hand to match. Inserting an element means renumbering them.
    const std::vector<std::string> arrObjects = {
        "<< /Type /Catalog /Pages 2 0 R >>",
        "<< /Type /Pages /Kids [4 0 R 6 0 R] /Count 2 >>",
        "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Resources << /Font << /F1 3 0 R >> >> /Contents 5 0 R "
        ">>",
        "<< /Length " + std::to_string(sPage1.size()) + " >>\nstream\n" + sPage1 + "\nendstream",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Resources << /Font << /F1 3 0 R >> >> /Contents 7 0 R "
        ">>",
        "<< /Length " + std::to_string(sBomb.size()) + " /Filter /FlateDecode >>\nstream\n" + sBomb + "\nendstream",
    };
    std::string s = "%PDF-1.4\n";
    std::vector<std::size_t> arrOffsets;
    for (std::size_t i = 0; i < arrObjects.size(); ++i) {
        // Taken before the object is appended, since the cross-reference table needs the byte
        // where "N 0 obj" begins.
        arrOffsets.push_back(s.size());
        s += std::to_string(i + 1) + " 0 obj\n" + arrObjects[i] + "\nendobj\n";
    }
    const std::size_t nXref = s.size();
    // One more than the objects, for entry 0, the head of the free list: seven objects give "0 8".
    s += "xref\n0 " + std::to_string(arrObjects.size() + 1) + "\n0000000000 65535 f \n";
    for (std::size_t nOffset : arrOffsets) {
        char sz[32];
        // Each entry must be exactly 20 bytes, the space before the newline included, because
        // readers find an entry by multiplying its number.
        std::snprintf(sz, sizeof sz, "%010zu 00000 n \n", nOffset);
        s += sz;
    }
    s += "trailer\n<< /Size " + std::to_string(arrObjects.size() + 1) + " /Root 1 0 R >>\nstartxref\n" +
         std::to_string(nXref) + "\n%%EOF\n";
    return s;
}

std::string DocxWithLargeXml(const std::string& sLeadText, int64_t nXmlBytes)
{
    // sLeadText goes in as raw XML, so the caller escapes characters such as & and <.
    const std::string sHead = "<?xml version=\"1.0\" encoding=\"UTF-8\"?><w:document "
                              "xmlns:w=\"http://schemas.openxmlformats.org/wordprocessingml/2006/main\"><w:body>"
                              "<w:p><w:r><w:t>" +
                              sLeadText + "</w:t></w:r></w:p>";
    const std::string sTail = "</w:body></w:document>";
    const std::string sBlock = Repeat("<w:p><w:r><w:t>bombword</w:t></w:r></w:p>", 1 << 20);
    // Rounded down over a block slightly larger than 1 MiB (1048616 bytes), so 50 MiB asked gives
    // 49 blocks; at least one is written.
    const int64_t nBlocks = std::max<int64_t>(1, nXmlBytes / static_cast<int64_t>(sBlock.size()));

    std::string sOut;
    archive* a = archive_write_new();
    archive_write_set_format_zip(a);
    archive_write_open(
        a, &sOut, nullptr,
        [](archive*, void* p, const void* pBuf, size_t n) -> la_ssize_t {
            // The archive is gathered in sOut; returning n tells libarchive that everything was
            // taken.
            static_cast<std::string*>(p)->append(static_cast<const char*>(pBuf), n);
            return static_cast<la_ssize_t>(n);
        },
        nullptr);
    // The size is declared in the header before any data, so fnData must write exactly nSize
    // bytes.
    auto add = [&](const char* pszName, int64_t nSize, const std::function<void()>& fnData) {
        archive_entry* e = archive_entry_new();
        archive_entry_set_pathname(e, pszName);
        archive_entry_set_filetype(e, AE_IFREG);
        archive_entry_set_perm(e, 0644);
        archive_entry_set_size(e, nSize);
        archive_write_header(a, e);
        fnData();
        archive_entry_free(e);
    };
    const std::string sTypes = "<?xml version=\"1.0\"?><Types "
                               "xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\"/>";
    add("[Content_Types].xml", static_cast<int64_t>(sTypes.size()),
        [&] { archive_write_data(a, sTypes.data(), sTypes.size()); });
    add("word/document.xml",
        static_cast<int64_t>(sHead.size() + sTail.size()) + nBlocks * static_cast<int64_t>(sBlock.size()), [&] {
            archive_write_data(a, sHead.data(), sHead.size());
            // The same block is handed over each time, so memory holds one block of the XML and
            // not the whole.
            for (int64_t i = 0; i < nBlocks; ++i) {
                archive_write_data(a, sBlock.data(), sBlock.size());
            }
            archive_write_data(a, sTail.data(), sTail.size());
        });
    // Closing writes the zip's central directory through the callback, so sOut is complete only
    // after this.
    archive_write_close(a);
    archive_write_free(a);
    return sOut;
}

int64_t PeakResidentBytes()
{
    std::ifstream f("/proc/self/status");
    std::string sLine;
    while (std::getline(f, sLine)) {
        if (sLine.rfind("VmHWM:", 0) == 0) {
            // The kernel gives the value in kB and stoll stops at the unit: "2048 kB" becomes
            // 2097152.
            return std::stoll(sLine.substr(6)) * 1024;
        }
    }
    // Zero means that the line was not found, not that no memory was used.
    return 0;
}

void ResetPeakResident()
{
    std::ofstream f("/proc/self/clear_refs");
    f << "5";
}

} // namespace zu::test
