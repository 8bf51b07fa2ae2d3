// The one way the program opens a user's file to read it. A path from a folder listing, a drop or a typed
// box can name what is not a file: a FIFO whose open() waits for a writer for ever, a folder, a device
// that never ends (/dev/zero) or blocks, a socket, or nothing any more (it vanished since it was listed).
// Every reader of user files (the tools, the viewer, the checksum and EXIF readers) opens through here:
// the open does not wait (O_NONBLOCK), fstat decides, only a regular file is kept, and its descriptor is
// switched back to blocking reads.
//
// Threading: any thread; nothing is shared.
#pragma once

#include "platform/CUniqueFd.h"

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>

#include <sys/stat.h>

namespace zu {

inline constexpr const char* kFolderText = "This is a folder, not a file";
inline constexpr const char* kNotRegularText = "This is not a regular file (a FIFO, a device or a socket)";

// Opens sPath for reading when it is a regular file. True: fd holds it, *pStat (when given) its status.
// False: fd is empty and sError says why (the caller names the path): the system's reason ("No such file
// or directory", "Permission denied"), kFolderText or kNotRegularText. nExtraFlags are added to
// O_RDONLY | O_CLOEXEC | O_NOCTTY (O_NOFOLLOW, O_NOATIME).
bool OpenRegularFile(const std::string& sPath, CUniqueFd& fd, std::string& sError, struct stat* pStat = nullptr,
                     int nExtraFlags = 0);

// The same as an owned stdio stream (for readers that read by stream); nullptr with sError on failure.
using UniqueFile = std::unique_ptr<std::FILE, int (*)(std::FILE*)>;
UniqueFile OpenRegularStream(const std::string& sPath, std::string& sError, struct stat* pStat = nullptr);

// Reads the first nMaxBytes (below 0: all) of the regular file sPath into sBytes. *pbMore (when given):
// the file held more than was read. False with sError when it is not a regular file or a read failed.
bool ReadRegularFile(const std::string& sPath, int64_t nMaxBytes, std::string& sBytes, std::string& sError,
                     bool* pbMore = nullptr);

} // namespace zu
