// Whole-file writes by a flushed temporary file and a rename.
#include "platform/ZuAtomicFile.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace zu {

// Replaces a file through a temporary sibling, and offers a whole-file read and a removal that
// accepts a missing file. The temporary file lies in the target's folder because rename cannot
// cross file systems. Each step of the write runs only while bOk holds, and the first failure's
// errno is kept for the message.
bool WriteFileAtomic(const std::string& sPath, const std::string& sText, unsigned nMode, std::string& sError)
{
    std::string sTemp = sPath + ".XXXXXX";
    const int fd = mkostemp(sTemp.data(), O_CLOEXEC);
    if (fd < 0) {
        sError = "Cannot write [" + sPath + "]: " + std::strerror(errno);
        return false;
    }
    size_t nDone = 0;
    bool bOk = true;
    while (bOk && nDone < sText.size()) {
        // write may take only part of the text, so nDone moves on by what was accepted.
        const ssize_t n = write(fd, sText.data() + nDone, sText.size() - nDone);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        bOk = n > 0;
        nDone += bOk ? static_cast<size_t>(n) : 0;
    }
    int nErr = bOk ? 0 : errno;
    // mkostemp creates the file with mode 0600, and fchmod sets nMode regardless of the umask.
    // fsync must come before the rename, or a crash could leave the new name on incomplete data.
    if (bOk && (fchmod(fd, static_cast<mode_t>(nMode)) != 0 || fsync(fd) != 0)) {
        bOk = false;
        nErr = errno;
    }
    if (close(fd) != 0 && bOk) {
        bOk = false;
        nErr = errno;
    }
    if (bOk && std::rename(sTemp.c_str(), sPath.c_str()) != 0) {
        bOk = false;
        nErr = errno;
    }
    if (!bOk) {
        unlink(sTemp.c_str());
        sError = "Cannot write [" + sPath + "]: " + std::strerror(nErr != 0 ? nErr : EIO);
    }
    return bOk;
}

bool ReadWholeFile(const std::string& sPath, std::string& sText, bool* pbMissing)
{
    sText.clear();
    if (pbMissing != nullptr) {
        *pbMissing = false;
    }
    FILE* pFile = std::fopen(sPath.c_str(), "rbe");
    if (pFile == nullptr) {
        if (pbMissing != nullptr) {
            *pbMissing = errno == ENOENT;
        }
        return false;
    }
    char szBuf[65536];
    size_t n = 0;
    while ((n = std::fread(szBuf, 1, sizeof(szBuf), pFile)) > 0) {
        sText.append(szBuf, n);
    }
    // fread returns 0 both at the end and on an error; a folder, for example, can be opened but
    // not read.
    const bool bOk = std::ferror(pFile) == 0;
    std::fclose(pFile);
    if (!bOk) {
        sText.clear();
    }
    return bOk;
}

bool RemoveFileIfThere(const std::string& sPath, std::string& sError)
{
    if (unlink(sPath.c_str()) != 0 && errno != ENOENT) {
        sError = "Cannot remove [" + sPath + "]: " + std::strerror(errno);
        return false;
    }
    return true;
}

} // namespace zu
