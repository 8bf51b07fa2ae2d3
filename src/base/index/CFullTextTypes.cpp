// The indexer's constant file-type data: known extensions, type tags, tag words and descriptions.
#include "base/index/CFullTextTypes.h"

#include <algorithm>
#include <cstring>
#include <strings.h>

namespace {

// Sorted by extension (std::strcmp order); FindKnownType searches it by halves.
const std::vector<CFullTextTypes::KnownType> s_arrKnown = [] {
    using T = CFullTextTypes;
    // FindKnownType compares extensions exactly, so each must be in lower case with its dot. A row
    // gives the indexer id and the size limit: ".pdf" is read by indexer 1000 up to 16000 KB,
    // ".txt" by 100 with the default limit, and ".mp3" has -1 because no content is read from it.
    // ".tar" is listed with kNone, so it is a known type that is indexed by name and path only.
    std::vector<CFullTextTypes::KnownType> arr = {
        {".7z", T::kArchive7z, 0},
        {".aac", T::kMedia, -1},
        {".asm", T::kText, 0},
        {".avi", T::kMedia, -1},
        {".bat", T::kText, 0},
        {".bmp", T::kMedia, -1},
        {".bz2", T::kIFilter, 0},
        {".c", T::kText, 0},
        {".cc", T::kText, 0},
        {".cfg", T::kText, 0},
        {".cmake", T::kText, 0},
        {".cmd", T::kText, 0},
        {".conf", T::kText, 0},
        {".cpp", T::kText, 0},
        {".cs", T::kText, 0},
        {".css", T::kText, 0},
        {".csv", T::kText, 0},
        {".cxx", T::kText, 0},
        {".dll", T::kBinaryExe, 0},
        {".doc", T::kBinaryDoc, 0},
        {".docx", T::kDocx, 16384},
        {".dot", T::kBinaryDoc, 0},
        {".ear", T::kArchive, 0},
        {".eml", T::kText, 0},
        {".enex", T::kXmlMinify, 4096},
        {".epub", T::kArchive, 16384},
        {".exe", T::kBinaryExe, 0},
        {".flac", T::kMedia, -1},
        {".gif", T::kMedia, -1},
        {".go", T::kText, 0},
        {".gz", T::kIFilter, 0},
        {".h", T::kText, 0},
        {".hh", T::kText, 0},
        {".hpp", T::kText, 0},
        {".htm", T::kHtml, 0},
        {".html", T::kHtml, 0},
        {".hxx", T::kText, 0},
        {".ico", T::kMedia, -1},
        {".inc", T::kText, 0},
        {".ini", T::kText, 0},
        {".inl", T::kText, 0},
        {".jar", T::kArchive, 0},
        {".java", T::kText, 0},
        {".jpeg", T::kMedia, -1},
        {".jpg", T::kMedia, -1},
        {".js", T::kText, 0},
        {".json", T::kText, 0},
        {".log", T::kText, 0},
        {".m4a", T::kMedia, -1},
        {".mak", T::kText, 0},
        {".md", T::kText, 0},
        {".mid", T::kMedia, -1},
        {".mk", T::kText, 0},
        {".mkv", T::kMedia, -1},
        {".mov", T::kMedia, -1},
        {".mp3", T::kMedia, -1},
        {".mp4", T::kMedia, -1},
        {".mpg", T::kMedia, -1},
        {".msg", T::kOutlookMsg, 4096},
        {".nsi", T::kText, 0},
        {".odp", T::kOpenOffice, 24576},
        {".ods", T::kOpenOffice, 24576},
        {".odt", T::kOpenOffice, 24576},
        {".oga", T::kMedia, -1},
        {".ogg", T::kMedia, -1},
        {".opus", T::kMedia, -1},
        {".pages", T::kApplePages, 16384},
        {".pdf", T::kPdf, 16000},
        {".php", T::kText, 0},
        {".pl", T::kText, 0},
        {".png", T::kMedia, -1},
        {".pot", T::kBinaryDoc, 0},
        {".pps", T::kBinaryDoc, 0},
        {".ppt", T::kBinaryDoc, 0},
        {".pptx", T::kArchive, 16384},
        {".properties", T::kText, 0},
        {".py", T::kText, 0},
        {".rb", T::kText, 0},
        {".rs", T::kText, 0},
        {".rst", T::kText, 0},
        {".rtf", T::kRtf, 16384},
        {".sh", T::kText, 0},
        {".so", T::kBinaryExe, 0},
        {".sql", T::kText, 0},
        {".svg", T::kXmlMinify, 4096},
        {".tar", T::kNone, 0},
        {".tex", T::kText, 0},
        {".tif", T::kMedia, -1},
        {".tiff", T::kMedia, -1},
        {".tlb", T::kBinaryExe, 0},
        {".toml", T::kText, 0},
        {".ts", T::kText, 0},
        {".tsx", T::kXml, 2048},
        {".txt", T::kText, 0},
        {".war", T::kArchive, 0},
        {".wav", T::kMedia, -1},
        {".webm", T::kMedia, -1},
        {".webp", T::kMedia, -1},
        {".wma", T::kMedia, -1},
        {".wmv", T::kMedia, -1},
        {".xls", T::kBinaryDoc, 0},
        {".xlsx", T::kArchive, 16384},
        {".xlt", T::kBinaryDoc, 0},
        {".xml", T::kXmlMinify, 1024},
        {".xz", T::kIFilter, 0},
        {".yaml", T::kText, 0},
        {".yml", T::kText, 0},
        {".zip", T::kArchive, 0},
        {".zst", T::kIFilter, 0},
    };
    // FindKnownType's binary search relies on this same strcmp order. Sorting here means that a
    // new row may be added at any place in the list, while two rows for one extension would leave
    // it open which of them is found.
    std::sort(arr.begin(), arr.end(), [](const auto& a, const auto& b) { return std::strcmp(a.pszExt, b.pszExt) < 0; });
    return arr;
}();

// One type tag of a search text and the indexer id it stands for. GetTypeId compares without
// regard to case, so the spelling here need not match that in s_arrTagWords.
struct TypeTag
{
    const char* pszTag;
    int nFtsAppID;
};
// Not every indexer id has a tag: text, HTML, executables, binary documents, 7z, RTF and plain XML
// have none. A token such as "#rtf" is therefore not a file type to GetTypeId.
const TypeTag s_arrTypeTags[] = {
    {"#none", 0},         {"#media", 500},      {"#ifilter", 700}, {"#docx", 800},        {"#archive", 801},
    {"#openoffice", 802}, {"#applepages", 803}, {"#pdf", 1000},    {"#outlookmsg", 1010}, {"#xmlminify", 1021},
};

// The order matters, because callers register the words in this sequence. The first twelve
// describe a file's state or encoding. The last ten name the same types as s_arrTypeTags, so a new
// type tag needs an entry in both lists.
const std::vector<std::string> s_arrTagWords = {
    "#Logs",         "#HighAscii",   "#NoData",          "#NoOpen",         "#TooBig",
    "#PathTooLong",  "#TextAscii",   "#TextAsciiBinary", "#TextUnicode16l", "#TextUnicode16b",
    "#TextUnicode8", "#TextUnicode", "#Archive",         "#Docx",           "#iFilter",
    "#Media",        "#None",        "#OpenOffice",      "#ApplePages",     "#Pdf",
    "#OutlookMsg",   "#XmlMinify",
};

// The name and note shown for one indexer id. The table of these rows is also the list of valid
// ids, since IsKnownFtsAppID searches it.
struct IndexerDesc
{
    int nFtsAppID;
    const char* pszName;
    const char* pszNote;
};
// Each indexer id constant of the class has a row here. An id added to the class but not to this
// table would count as unknown: ExtractsContent and IsbAutoIndexerCompatible would return false
// for it, and GetTypeDesc would call it "Unknown".
const IndexerDesc s_arrDesc[] = {
    {0, "None", "Name and path only; no text indexing"},
    {100, "Text", "Name and path, plus the content of a text file"},
    {101, "Text-HTML", "Name and path, plus the text within the <body> tag"},
    {400, "Binary exe", "Name and path, plus printable strings of an executable"},
    {401, "Binary doc", "Name and path, plus printable strings of a binary document"},
    {500, "Media", "Name and path only"},
    {700, "iFilter",
     "Name and path, plus content read by the indexer that the file's content calls for (a "
     "compressed file: its member's)"},
    {800, "Docx", "Name and path, plus the text of a Docx document"},
    {801, "Archive: Contained Filenames", "Names of the archive's members"},
    {802, "Open Office Document", "Name and path, plus the text of an OpenDocument file"},
    {803, "Apple Pages Document", "Name and path, plus the text of a Pages document"},
    {804, "7z Archive: Contained Filenames", "Names of the archive's members"},
    {805, "Rtf", "Name and path, plus the text of an RTF file"},
    {1000, "PDF: General", "Name and path, plus the text of a PDF (not encrypted ones)"},
    {1010, "Msg", "Name and path, plus subject, sender and body of an Outlook message"},
    {1020, "Xml", "Name and path, plus XML content indexed as text"},
    {1021, "XmlMinify", "Name and path, plus XML element names, attributes and texts"},
};

// The position is the encoding number itself: 2 is big-endian and 3 little-endian, as in
// kEncUtf16BE and kEncUtf16LE. A new encoding must be added at the end, together with a higher
// upper bound in GetTypeDesc.
const char* const s_arrEncNames[] = {"None",
                                     "ASCII",
                                     "Unicode UTF-16 big-endian",
                                     "Unicode UTF-16 little-endian",
                                     "Unicode UTF-8",
                                     "ASCII with binary content"};

} // namespace

const std::vector<CFullTextTypes::KnownType>& CFullTextTypes::KnownTypes()
{
    return s_arrKnown;
}

// The result points into the constant table, so it stays valid while the program runs and must not
// be freed. The search does not fold case: ".PDF" finds nothing.
const CFullTextTypes::KnownType* CFullTextTypes::FindKnownType(const std::string& sExtLower)
{
    // lower_bound gives the first entry that is not less than the text, which need not be equal to
    // it. ".pd" stops at ".pdf", and ".zzz" runs to the end of the table. The test below therefore
    // checks for the end before it reads the entry, and then compares the whole text.
    auto it =
        std::lower_bound(s_arrKnown.begin(), s_arrKnown.end(), sExtLower,
                         [](const KnownType& t, const std::string& s) { return std::strcmp(t.pszExt, s.c_str()) < 0; });
    if (it != s_arrKnown.end() && sExtLower == it->pszExt) {
        return &*it;
    }
    return nullptr;
}

// This is narrower than ExtractsContent. Word documents (800) and PDF (1000) have their content
// extracted, yet they fall to the default branch and are not text types here.
bool CFullTextTypes::IsTextType(int nFtsAppID)
{
    switch (nFtsAppID) {
    case kText:
    case kHtml:
    case kArchive:
    case kOpenOffice:
    case kApplePages:
    case kXml:
    case kXmlMinify:
        return true;
    default:
        return false;
    }
}

bool CFullTextTypes::ExtractsContent(int nFtsAppID)
{
    // The last condition makes unregistered numbers fail as well: 700 gives true, whereas 0, 500
    // and 999 give false.
    return nFtsAppID != kNone && nFtsAppID != kMedia && IsKnownFtsAppID(nFtsAppID);
}

bool CFullTextTypes::IsKnownFtsAppID(int nFtsAppID)
{
    for (const auto& d : s_arrDesc) {
        if (d.nFtsAppID == nFtsAppID) {
            return true;
        }
    }
    return false;
}

bool CFullTextTypes::GetTypeId(const std::string& sHashToken, int& nFtsAppID)
{
    for (const auto& t : s_arrTypeTags) {
        // The whole token has to match apart from its case. "#PDF" gives 1000, while "pdf" without
        // its '#' and "#pdfs" match nothing and leave nFtsAppID as the caller set it.
        if (strcasecmp(t.pszTag, sHashToken.c_str()) == 0) {
            nFtsAppID = t.nFtsAppID;
            return true;
        }
    }
    return false;
}

const std::vector<std::string>& CFullTextTypes::TagWords()
{
    return s_arrTagWords;
}

bool CFullTextTypes::GetTypeDesc(std::string& sIndexer, std::string& sEncoding, std::string& sNote, int nFtsAppID,
                                 int nEncoding, bool /*bVerbose*/)
{
    // The number is used directly as an index into the six names below, so it has to be brought
    // into range first. An encoding of 9, for example, is described as "None".
    if (nEncoding < 0 || nEncoding > 5) {
        nEncoding = 0;
    }
    sEncoding = s_arrEncNames[nEncoding];
    for (const auto& d : s_arrDesc) {
        if (d.nFtsAppID == nFtsAppID) {
            sIndexer = d.pszName;
            sNote = d.pszNote;
            return true;
        }
    }
    // An unknown id still fills the outputs: 999 gives "Unknown (999)" with an empty note, so no
    // text of an earlier call remains in the caller's strings. The encoding name has already been
    // set above.
    sIndexer = "Unknown (" + std::to_string(nFtsAppID) + ")";
    sNote.clear();
    return false;
}

// These spellings must stay the same as the entries of s_arrTagWords, since those are the words
// that get registered. "#TextUnicode" is in that list too, but no single encoding returns it.
std::string CFullTextTypes::EncodingTag(int nEncoding)
{
    switch (nEncoding) {
    case kEncAscii:
        return "#TextAscii";
    case kEncUtf16BE:
        return "#TextUnicode16b";
    case kEncUtf16LE:
        return "#TextUnicode16l";
    case kEncUtf8:
        return "#TextUnicode8";
    case kEncAsciiBinary:
        return "#TextAsciiBinary";
    default:
        return "";
    }
}

// This list is not a subset of the one in IsMediaFileExt: ".aac" and ".mid" are sound files here
// but are missing there. Both lists are also separate from the kMedia rows of s_arrKnown, which
// include pictures such as ".png".
bool CFullTextTypes::IsAudioFileExt(const std::string& sExt)
{
    static const char* const arr[] = {".mp3", ".wav", ".wma", ".flac", ".ogg", ".oga", ".m4a", ".aac", ".mid", ".opus"};
    for (const char* p : arr) {
        if (strcasecmp(p, sExt.c_str()) == 0) {
            return true;
        }
    }
    return false;
}

// A kMedia type is not enough for a true result: ".mov" and ".jpg" have that type in s_arrKnown
// but are not in this list.
bool CFullTextTypes::IsMediaFileExt(const std::string& sExt)
{
    static const char* const arr[] = {".avi", ".mp3",  ".mpg", ".wav", ".wma",  ".wmv", ".mp4",
                                      ".mkv", ".webm", ".ogg", ".oga", ".flac", ".m4a", ".opus"};
    for (const char* p : arr) {
        if (strcasecmp(p, sExt.c_str()) == 0) {
            return true;
        }
    }
    return false;
}

// Any id with a row in s_arrDesc passes, including 0 and 500, from which no content is read.
bool CFullTextTypes::IsbAutoIndexerCompatible(int nFtsAppID)
{
    return IsKnownFtsAppID(nFtsAppID);
}
