/*
 * Reads the end of a file and turns sizes and changes into display text and highlight strength.
 * ClampTailKB makes box text into a size that ReadTail accepts, and ReadTail's loaded and skipped
 * kilobytes are what FooterText words. For watched files, StatFile gives a snapshot to compare
 * with an earlier one, and the outcome of such a comparison is what CTailFade::Step takes.
 * CTailFade's map is the sole state kept between calls.
 */
#include "tools/CFileTailEngine.h"

#include "base/util/CFormatNumeric.h"
#include "platform/ZuRegularFile.h"

#include <fmt/format.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

int CFileTailEngine::ClampTailKB(const std::string& sBox)
{
    const char* psz = sBox.c_str();
    char* pszEnd = nullptr;
    // strtoll does not reset errno, so it is cleared to make the ERANGE test valid. Leading digits
    // suffice: "64abc" and "-64" give 64, "0" gives 1 and "30000" gives 20480.
    errno = 0;
    long long n = std::strtoll(psz, &pszEnd, 10);
    if (pszEnd == psz || errno == ERANGE) {
        return pszEnd == psz ? 1 : kMaxTailKB;
    }
    n = n < 0 ? -n : n;
    return static_cast<int>(std::clamp<long long>(n, 1, kMaxTailKB));
}

CFileTailEngine::TailRead CFileTailEngine::ReadTail(const std::string& sPath, int nTailKB)
{
    TailRead r;
    CUniqueFd fd;
    struct stat st
    {
    };
    std::string sWhy;
    if (!zu::OpenRegularFile(sPath, fd, sWhy, &st)) {
        r.status = zu::Status::IoError(fmt::format("Cannot open {}: {}", sPath, sWhy));
        return r;
    }
    r.nLength = st.st_size;
    const int64_t nWant = static_cast<int64_t>(std::clamp(nTailKB, 1, kMaxTailKB)) * 1024;
    // A file that fits is read whole, its last partial kilobyte included.
    const int64_t nStart = r.nLength > nWant ? r.nLength - nWant : 0;
    // With 10000 bytes and 4 KB wanted, reading starts at 5904 and takes 4096 bytes.
    const int64_t nCount = r.nLength - nStart;
    r.sText.resize(static_cast<size_t>(nCount));
    int64_t nGot = 0;
    // pread may deliver less than asked, so the loop goes on from nGot; an interrupting signal
    // just repeats the call.
    while (nGot < nCount) {
        const ssize_t n = ::pread(fd.Get(), r.sText.data() + nGot, static_cast<size_t>(nCount - nGot), nStart + nGot);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n < 0) {
            r.status = zu::Status::IoError(fmt::format("Cannot read {}: {}", sPath, std::strerror(errno)), errno);
            return r;
        }
        if (n == 0) {
            break; // the file shrank meanwhile
        }
        nGot += n;
    }
    fd.Reset();
    r.sText.resize(static_cast<size_t>(nGot));
    // A tail that starts inside a UTF-8 sequence starts at the next character.
    if (nStart > 0) {
        // Bytes of the form 10xxxxxx continue a character, and at most three follow a lead byte. A
        // tail starting at the second byte of E2 82 AC drops 82 AC; the loaded figure below still
        // counts them.
        size_t i = 0;
        while (i < r.sText.size() && i < 3 && (static_cast<unsigned char>(r.sText[i]) & 0xC0) == 0x80) {
            ++i;
        }
        r.sText.erase(0, i);
    }
    r.status = zu::Status::Success();
    r.dLoadedKB = static_cast<double>(nGot) / 1024.0;
    r.dSkippedKB = static_cast<double>(nStart) / 1024.0;
    return r;
}

std::string CFileTailEngine::FooterText(double dLoadedKB, double dSkippedKB, bool bHighlight, int nMatches,
                                        double dSeconds)
{
    std::string s = CFormatNumeric::SmartSize(dLoadedKB, 2) + " Loaded";
    if (dSkippedKB > 0) {
        s += ", " + CFormatNumeric::SmartSize(dSkippedKB, 2) + " Skipped";
    } else {
        s += ", Nothing Skipped";
    }
    if (bHighlight) {
        if (nMatches == 1) {
            s += ", 1 Match";
        } else if (nMatches > 1) {
            s += fmt::format(", {} Matches", nMatches);
        } else {
            s += ", No Matches";
        }
    }
    s += fmt::format(" (Loaded in {} seconds)", CFormatNumeric::Format_d(dSeconds, 3));
    return s;
}

CFileTailEngine::FileFacts CFileTailEngine::StatFile(const std::string& sPath)
{
    FileFacts f;
    struct stat st
    {
    };
    if (::stat(sPath.c_str(), &st) != 0) {
        return f;
    }
    f.bOk = true;
    f.nSize = st.st_size;
    struct tm tmLocal
    {
    };
    const time_t t = st.st_mtim.tv_sec;
    localtime_r(&t, &tmLocal);
    char sz[64];
    std::strftime(sz, sizeof sz, "%Y-%m-%d %H:%M:%S", &tmLocal);
    f.sModified = sz;
    f.nStampNs = static_cast<int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
    return f;
}

std::string CFileTailEngine::SizeText(int64_t nBytes)
{
    return CFormatNumeric::SmartSize(static_cast<double>(nBytes) / 1024.0, 2);
}

unsigned CTailFade::Step(int nId, bool bChanged)
{
    // An id without an entry gets one at 0 here, whereas Get leaves the map alone.
    unsigned& n = m_mapFade[nId];
    if (bChanged) {
        n = kChanged;
    } else if (n > 0) {
        --n;
    }
    return n;
}

unsigned CTailFade::Get(int nId) const
{
    auto it = m_mapFade.find(nId);
    return it == m_mapFade.end() ? 0 : it->second;
}

double CTailFade::Strength(unsigned nCounter)
{
    // Counters 12, 11 and 10 give 312, 286 and 260, capped to 255 and so full strength; 9 gives
    // 234/255, about 0.92, and 1 about 0.10.
    return static_cast<double>(std::min(nCounter * 26u, 255u)) / 255.0;
}
