// The file version of a Windows executable or library (.exe, .dll, ...): the fixed file information of
// its version resource, as "major.minor.build.revision" from the file-version fields. The reader walks
// the PE headers, the section table and the resource tree itself; every offset, size and count comes
// from the file and is checked against the file's length before it is used, so a truncated or hostile
// file gives an error, never a read outside the file or an endless walk.
//
// Threading: pure functions; each call opens and reads its own file.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace zu {

struct CPeFileVersion
{
    uint32_t nFileVersionMS = 0;
    uint32_t nFileVersionLS = 0;
    uint32_t nProductVersionMS = 0;
    uint32_t nProductVersionLS = 0;
    // "%d.%d.%d.%d" of the four 16-bit parts of the file version.
    std::string Text() const;
};

// Reads the version of the PE image held in bytes (the whole file). False with sError set when the bytes
// are not a PE image, have no version resource, or a structure lies outside them.
bool ReadPeVersion(std::string_view bytes, CPeFileVersion& ver, std::string& sError);
// The same for a file; at most kMaxPeBytes of it are read (a version resource beyond that is not found).
bool ReadPeVersionFile(const std::string& sPath, CPeFileVersion& ver, std::string& sError);

inline constexpr std::size_t kMaxPeBytes = 64u << 20;

} // namespace zu
