// Small, valid files of every document format the indexer reads, written in code: Office and OpenDocument
// text, old-style Pages, RTF, a PDF with a text layer, an Outlook message (a compound file), zip and 7z
// archives whose member names carry the words, an executable-like binary, plain text, HTML and XML. The
// end-to-end format tests and the format benchmark share them. Only libarchive and the standard library
// are used, so a program outside the test binaries can build this file too.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace zu::test {

// One format: the file extension (with its dot) and the indexer id that reads it.
struct CFormatSpec
{
    const char* pszExt;
    int nFtsAppID;
};

// Every format WriteFormatFile writes, in a fixed order.
const std::vector<CFormatSpec>& FormatSpecs();

// Writes a file of the format of sExt (one of FormatSpecs) to sPath whose readable text is sText: its
// words, one paragraph per '\n'-separated line. For the archive formats (.zip, .7z) the text is the
// member names: one member per line, named "<line>.txt". False on a write failure or an unknown format.
bool WriteFormatFile(const std::string& sExt, const std::string& sPath, const std::string& sText);

// A libarchive member: sData, then sRepeat written nRepeat times (a member that expands hugely).
struct CArchiveMember
{
    std::string sName;
    std::string sData;
    std::string sRepeat = {};
    int64_t nRepeat = 0;
};

// Writes an archive: pszFormat a libarchive format name ("zip", "7zip"), pszFilter a filter name or
// nullptr, pszPassphrase for a zip encrypted with ZipCrypto (nullptr: none).
bool WriteArchive(const std::string& sPath, const char* pszFormat, const char* pszFilter,
                  const std::vector<CArchiveMember>& arrMembers, const char* pszPassphrase = nullptr);

// The members of a .docx whose body has one paragraph per line of sText.
std::vector<CArchiveMember> DocxMembers(const std::string& sText);

// The bytes of a PDF whose text layer holds the lines of sText (ASCII), fifty lines a page.
std::string PdfBytes(const std::string& sText);

// The bytes of an Outlook message (compound file) with subject sSubject and plain-text body sBody.
std::string MsgBytes(const std::string& sSubject, const std::string& sBody);

} // namespace zu::test
