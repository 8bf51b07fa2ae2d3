// The regular-file open of every reader of user files.
#include "platform/ZuRegularFile.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>

#include <fcntl.h>
#include <unistd.h>

namespace zu {

bool OpenRegularFile(const std::string& sPath, CUniqueFd& fd, std::string& sError, struct stat* pStat, int nExtraFlags)
{
    fd.Reset();
    // Without O_NONBLOCK, opening a FIFO that no one writes waits for a writer; a regular file reads the
    // same either way.
    CUniqueFd f(::open(sPath.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK | nExtraFlags));
    if (!f) {
        sError = std::strerror(errno);
        return false;
    }
    struct stat st
    {
    };
    if (::fstat(f.Get(), &st) != 0) {
        sError = std::strerror(errno);
        return false;
    }
    if (!S_ISREG(st.st_mode)) {
        sError = S_ISDIR(st.st_mode) ? kFolderText : kNotRegularText;
        return false;
    }
    const int nFlags = ::fcntl(f.Get(), F_GETFL);
    if (nFlags >= 0) {
        ::fcntl(f.Get(), F_SETFL, nFlags & ~O_NONBLOCK);
    }
    if (pStat != nullptr) {
        *pStat = st;
    }
    fd = std::move(f);
    return true;
}

UniqueFile OpenRegularStream(const std::string& sPath, std::string& sError, struct stat* pStat)
{
    CUniqueFd fd;
    if (!OpenRegularFile(sPath, fd, sError, pStat)) {
        return UniqueFile(nullptr, &std::fclose);
    }
    std::FILE* pFile = ::fdopen(fd.Get(), "rb");
    if (pFile == nullptr) {
        sError = std::strerror(errno);
        return UniqueFile(nullptr, &std::fclose);
    }
    fd.Release(); // the stream owns it now
    return UniqueFile(pFile, &std::fclose);
}

bool ReadRegularFile(const std::string& sPath, int64_t nMaxBytes, std::string& sBytes, std::string& sError,
                     bool* pbMore)
{
    sBytes.clear();
    if (pbMore != nullptr) {
        *pbMore = false;
    }
    CUniqueFd fd;
    struct stat st
    {
    };
    if (!OpenRegularFile(sPath, fd, sError, &st)) {
        return false;
    }
    // The size is a hint only: the file may grow or shrink while it is read.
    const int64_t nCap = nMaxBytes < 0 ? INT64_MAX : nMaxBytes;
    sBytes.reserve(static_cast<size_t>(std::min<int64_t>(std::max<int64_t>(st.st_size, 0), nCap)));
    char buf[65536];
    while (static_cast<int64_t>(sBytes.size()) < nCap) {
        const size_t nAsk =
            static_cast<size_t>(std::min<int64_t>(sizeof buf, nCap - static_cast<int64_t>(sBytes.size())));
        const ssize_t n = ::read(fd.Get(), buf, nAsk);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n < 0) {
            sError = std::strerror(errno);
            sBytes.clear();
            return false;
        }
        if (n == 0) {
            return true;
        }
        sBytes.append(buf, static_cast<size_t>(n));
    }
    if (pbMore != nullptr) {
        char c = 0;
        *pbMore = ::read(fd.Get(), &c, 1) == 1;
    }
    return true;
}

} // namespace zu
