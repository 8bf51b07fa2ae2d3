// A reader of OLE compound files (Compound File Binary: header, FAT, DIFAT, mini FAT, directory, mini
// stream) and of the Outlook message (.msg) properties stored in them, for the Msg loader (1010): subject,
// sender, recipients, date, attachment names and the body (plain text, else HTML, else the compressed RTF).
//
// The file is held in memory and every offset, sector number, chain and directory link is checked against
// it: a chain that loops or leaves the file ends with an error, a directory tree is walked with a visited
// set, and no stream is read past its bound. Damaged files give an error message, never a crash.
//
// Threading: an object serves one thread at a time; separate objects share nothing.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

class COleMsgReader
{
public:
    static constexpr uint32_t kNoStream = 0xFFFFFFFF;

    enum EObjectType : uint8_t
    {
        kTypeEmpty = 0,
        kTypeStorage = 1,
        kTypeStream = 2,
        kTypeRoot = 5
    };

    struct CEntry
    {
        std::string sName; // UTF-8
        uint8_t nType = kTypeEmpty;
        uint32_t nLeft = kNoStream, nRight = kNoStream, nChild = kNoStream;
        uint32_t nStart = 0;
        uint64_t nSize = 0;
    };

    // Parses the compound file held in sData, which must stay alive and unchanged while the object is used.
    // False, with sError saying why, when it is no compound file or its header, FAT or directory is damaged.
    bool Open(std::string_view sData, std::string& sError);

    // Directory entry nId, or nullptr when there is none.
    const CEntry* Entry(uint32_t nId) const;
    // The entries directly inside storage nStorage (0 is the root), in directory order. Links that loop or
    // point outside the directory are ignored.
    std::vector<uint32_t> Children(uint32_t nStorage) const;
    // The child of nStorage with this name (ASCII letters compared without regard to case); kNoStream if none.
    uint32_t FindChild(uint32_t nStorage, std::string_view sName) const;
    // Reads stream nId (at most nMax bytes) into sOut. False with sError when its chain is damaged (sOut then
    // holds what was read before the damage).
    bool ReadStream(uint32_t nId, size_t nMax, std::string& sOut, std::string& sError) const;

    // Damage that Open found but read past (a FAT sector outside the file, a directory chain cut short,
    // directory links that loop or point nowhere); "" for a sound file.
    const std::string& Notes() const { return m_sNotes; }

    // True when the root storage holds message property streams ("__substg1.0_...").
    bool HasMessageStreams() const;

    // The message as text: "Subject: ", "From: ", "To: ", "Cc: ", "Bcc: ", "Date: " and "Attachments: " lines
    // (each only when it has a value), a blank line, then the body. At most nMaxText bytes (bCut when cut).
    // sMessage gets notes on damaged streams. False, with sMessage, when the file holds no message.
    bool ReadMessage(size_t nMaxText, std::string& sText, std::string& sMessage, bool& bCut) const;

    // Decompresses an RTF body stored compressed (the "LZFu" format; "MELA" is stored uncompressed), at most
    // nMax bytes. False with sError when the data is damaged (sOut keeps what was decoded).
    static bool DecompressRtf(std::string_view sIn, size_t nMax, std::string& sOut, std::string& sError);

private:
    bool Chain(uint32_t nStart, const std::vector<uint32_t>& arrFat, uint64_t nMaxLinks, std::vector<uint32_t>& arrOut,
               std::string& sError) const;
    std::string_view Sector(uint32_t nSector) const;
    // In-order walk of the sibling tree below nFirst; entries already in arrSeen end their branch. bDamaged is
    // set by a link that loops or points outside the directory.
    std::vector<uint32_t> WalkSiblings(uint32_t nFirst, std::vector<bool>& arrSeen, bool& bDamaged) const;
    void CheckTree();
    void AddNote(const std::string& sNote);
    // A string property (type 001F, else 001E in nCodePage) of a storage; "" when absent.
    std::string ReadStringProperty(uint32_t nStorage, uint16_t nPropId, int nCodePage, std::string& sMessage) const;
    std::string ReadStringPropertyMax(uint32_t nStorage, uint16_t nPropId, int nCodePage, size_t nMax,
                                      std::string& sMessage) const;
    bool ReadBinaryProperty(uint32_t nStorage, uint16_t nPropId, size_t nMax, std::string& sOut,
                            std::string& sMessage) const;

    std::string_view m_sData;
    uint32_t m_nSectorSize = 512;
    uint32_t m_nMiniSectorSize = 64;
    uint32_t m_nMiniCutoff = 4096;
    uint64_t m_nSectorCount = 0; // sectors that start inside the file
    std::vector<uint32_t> m_arrFat;
    std::vector<uint32_t> m_arrMiniFat;
    std::vector<CEntry> m_arrEntries;
    std::string m_sMiniStream;
    std::string m_sNotes;
};
