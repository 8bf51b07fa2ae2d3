// The JPEG section reader and Exif decoder of the picture view: reads the sections of a JPEG file up to
// the start of the scan, takes the frame size and coding process from the start-of-frame section, the
// comment section, and decodes the Exif block (the TIFF directories of the APP1 section) into an
// ExifSummary; FillList turns the summary into the rows of the EXIF list.
//
// Hostile input: every read is checked against the real size of the buffer in 64-bit arithmetic (entry
// counts, component counts times format sizes, offsets plus byte counts, directory links, inline values,
// strings, the frame section); directory links are followed at most kMaxDepth deep and never to a
// directory already read, so a loop of links ends. A fault stops the directory with a message and
// loses nothing read before it.
//
// Threading: none; one reader per call.
#pragma once

#include <cstdint>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

struct ExifSummary
{
    std::string version;     // tag 0x9000, 4 characters
    std::string cameraMake;  // tag 271, at most 31 characters
    std::string cameraModel; // tag 272, at most 39 characters
    std::string dateTime;    // tag 36867, at most 19 characters
    int height = 0;          // start-of-frame
    int width = 0;
    int orientation = 0; // tag 274: 1 .. 8, else 0
    int isColor = 0;     // the frame has 3 components
    int process = 0;     // the start-of-frame marker (192 .. 207)
    int flashUsed = 0;
    float focalLength = 0;  // mm
    float exposureTime = 0; // seconds
    float apertureFNumber = 0;
    float distance = 0; // m, negative = infinite
    float ccdWidth = 0; // mm
    float exposureBias = 0;
    int whiteBalance = 0; // tag 37384, the light source
    int meteringMode = 0;
    int exposureProgram = 0;
    int isoEquivalent = 0;
    int compressionLevel = 0;
    float focalPlaneXRes = 0;
    float focalPlaneYRes = 0;
    float focalPlaneUnits = 0; // millimetres per focal-plane resolution unit
    float xResolution = 0;
    float yResolution = 0;
    float resolutionUnit = 0; // inches per resolution unit
    float brightness = 0;
    std::string comments;        // UserComment or the JPEG comment section
    int64_t thumbnailOffset = 0; // in the Exif block, from the TIFF header
    int thumbnailSize = 0;
    bool exifOk = true; // result of the last Exif decoding
};

class CExifReader
{
public:
    static constexpr int kMaxSections = 20;
    // Directory links followed at most this deep (IFD0 -> Exif -> interoperability, IFD0 -> IFD1 need 2).
    static constexpr int kMaxDepth = 8;

    explicit CExifReader(ExifSummary& summary) : m_summary(summary) {}

    // Reads the JPEG sections of the bytes of a file (the whole file, or at least its first
    // kHeaderBytes): fills the summary (zeroed first, exifOk true). False when the bytes are not a JPEG
    // (no 0xFF 0xD8); a section fault stops the reading with Error() set, and the sections before it count.
    bool ReadJpegSections(std::string_view sBytes);
    // The same for a file, reading at most kHeaderBytes of it. False when it cannot be opened.
    bool ReadJpegFile(const std::string& sPath);
    static constexpr std::size_t kHeaderBytes = 2u * 1024 * 1024; // more than 20 sections of 64 KiB

    // Decodes an Exif block that begins with "Exif\0\0". exifOk is its result.
    bool ParseExifSegment(std::string_view sData);

    // The rows (entry, value) of the EXIF list, sorted by entry; empty when exifOk is false.
    static std::vector<std::pair<std::string, std::string>> FillList(const ExifSummary& s);

    const std::string& Error() const { return m_sError; }
    int ExifImageWidth() const { return m_nExifImageWidth; }

private:
    // One directory entry, its value checked to lie inside the block.
    struct Entry
    {
        int nTag;
        int nFormat;         // TIFF format code 0 .. 12
        uint64_t nValue;     // offset of the value: inline in the entry, or where its offset points
        uint64_t nByteCount; // components times the format's size, more than 0
    };
    // Reads the directory at nStart, its entries and the directories it links to. False on a fault
    // (Error() says which); the fields read before it stay.
    bool ParseDirectory(uint64_t nStart, int nDepth);
    // Fills the summary field of one entry's tag, following a sub-directory link one level deeper.
    bool ApplyEntry(const Entry& e, int nDepth);
    bool Fail(const char* pszMessage);
    uint32_t Get16(uint64_t nOff) const;
    uint32_t Get32(uint64_t nOff) const;
    double ValueAsDouble(uint64_t nOff, int nFormat) const;
    std::string CopyText(uint64_t nOff, uint64_t nBytes, std::size_t nMax) const;

    ExifSummary& m_summary;
    std::string m_sError;
    std::string_view m_tiff; // the TIFF block: offsets are counted from its first byte
    bool m_bMotorola = false;
    int m_nExifImageWidth = 0;
    std::set<uint64_t> m_setVisited; // directory offsets already read
};
