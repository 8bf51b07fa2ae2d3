// The file-type table of the indexer: the indexer ids (FtsAppID) and what they extract, the extensions the
// indexer knows by itself (with their indexer id and size limit), the "#" type tags of a search text, the
// 22 tag words that the first build registers, and description texts of an indexer and a text encoding.
//
// Everything here is constant data: all functions are static, pure and thread-safe.
#pragma once

#include <string>
#include <vector>

class CFullTextTypes
{
public:
    // Indexer ids (FtsAppID), as table FtsApp names them.
    static constexpr int kNone = 0;          // no text indexing (name and path only)
    static constexpr int kText = 100;        // text file
    static constexpr int kHtml = 101;        // HTML: text of the <body>
    static constexpr int kBinaryExe = 400;   // printable strings of an executable
    static constexpr int kBinaryDoc = 401;   // printable strings of a binary document
    static constexpr int kMedia = 500;       // pictures, sound, video: name and path only
    static constexpr int kIFilter = 700;     // "any": dispatched by content
    static constexpr int kDocx = 800;        // Word 2007+ document
    static constexpr int kArchive = 801;     // zip-based archive: names of its members
    static constexpr int kOpenOffice = 802;  // OpenDocument
    static constexpr int kApplePages = 803;  // Apple Pages
    static constexpr int kArchive7z = 804;   // 7z archive: names of its members
    static constexpr int kRtf = 805;         // RTF
    static constexpr int kPdf = 1000;        // PDF
    static constexpr int kOutlookMsg = 1010; // Outlook .msg
    static constexpr int kXml = 1020;        // XML indexed as text
    static constexpr int kXmlMinify = 1021;  // XML: element and attribute names, values and texts

    // The text encodings of Uri.TagEncoding.
    static constexpr int kEncNone = 0;
    static constexpr int kEncAscii = 1;       // "#TextAscii"
    static constexpr int kEncUtf16BE = 2;     // "#TextUnicode16b"
    static constexpr int kEncUtf16LE = 3;     // "#TextUnicode16l"
    static constexpr int kEncUtf8 = 4;        // "#TextUnicode8"
    static constexpr int kEncAsciiBinary = 5; // "#TextAsciiBinary"

    // One extension the indexer knows by itself.
    struct KnownType
    {
        const char* pszExt; // with its dot, lower case: ".pdf"
        int nFtsAppID;      // the indexer id
        int nMaxSizeKb;     // FtsMaxSizeKb: 0 = the default limit (SysSetting 3), -1 = not applicable, > 0 KB
    };
    // The indexer's known file types, sorted by extension. Used to seed table Extension and by the
    // defaults detection (the default text-indexed extensions are these, less indexers 400 and 401).
    static const std::vector<KnownType>& KnownTypes();
    // The known type of a lower-case extension with its dot; nullptr when unknown.
    static const KnownType* FindKnownType(const std::string& sExtLower);

    // True for the indexer ids whose content is text-indexed by default ("text-type": 100, 101, 801, 802,
    // 803, 1020, 1021).
    static bool IsTextType(int nFtsAppID);
    // True when the indexer id extracts content at all (every id but 0 and 500).
    static bool ExtractsContent(int nFtsAppID);
    // True for an indexer id this build knows.
    static bool IsKnownFtsAppID(int nFtsAppID);

    // A "#" word of a search text (for example "#Pdf", any letter case, with its '#') that names a file
    // type: true and nFtsAppID := its indexer id ("#None" 0, "#Media" 500, "#iFilter" 700, "#Docx" 800,
    // "#Archive" 801, "#OpenOffice" 802, "#ApplePages" 803, "#Pdf" 1000, "#OutlookMsg" 1010, "#XmlMinify"
    // 1021). False, with nFtsAppID unchanged, for every other text, the 12 fixed tags ("#Logs", "#NoData",
    // "#TextAscii", ...) included: those filter on Uri's tag columns instead.
    static bool GetTypeId(const std::string& sHashToken, int& nFtsAppID);

    // The 22 tag words that the first build registers in the word tables, in registration order:
    // "#Logs", "#HighAscii", "#NoData", "#NoOpen", "#TooBig", "#PathTooLong", "#TextAscii",
    // "#TextAsciiBinary", "#TextUnicode16l", "#TextUnicode16b", "#TextUnicode8", "#TextUnicode",
    // "#Archive", "#Docx", "#iFilter", "#Media", "#None", "#OpenOffice", "#ApplePages", "#Pdf",
    // "#OutlookMsg", "#XmlMinify".
    static const std::vector<std::string>& TagWords();

    // Up to three description texts for the Examine dialog: sIndexer (the indexer's name), sEncoding
    // (the encoding's name; encodings outside 0..5 count as 0) and sNote (what the indexer reads). True
    // when the indexer id is known. bVerbose is reserved.
    static bool GetTypeDesc(std::string& sIndexer, std::string& sEncoding, std::string& sNote, int nFtsAppID,
                            int nEncoding, bool bVerbose = false);
    // The tag word of an encoding ("#TextAscii" ...), "" for 0 and unknown values.
    static std::string EncodingTag(int nEncoding);

    // True for the extensions of sound files (with the dot, any case): ".mp3", ".wav", ".wma", ".flac",
    // ".ogg", ".oga", ".m4a", ".aac", ".mid", ".opus".
    static bool IsAudioFileExt(const std::string& sExt);
    // True for the extensions the file viewer plays (with the dot, any case): ".avi", ".mp3", ".mpg",
    // ".wav", ".wma", ".wmv", and the common ones of a Linux desktop, ".mp4", ".mkv", ".webm", ".ogg",
    // ".oga", ".flac", ".m4a", ".opus".
    static bool IsMediaFileExt(const std::string& sExt);
    // False for indexer ids whose extraction the AutoIndexer cannot run unattended: unknown ids. (The "any"
    // dispatcher, 700, runs the program's own loaders here, which need nothing from the user.)
    static bool IsbAutoIndexerCompatible(int nFtsAppID);
};
