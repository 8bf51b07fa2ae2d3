// The child process of an isolated loader: the parent side (spawn, limits, the stream of pieces, the
// outcome) and the child side, a start-up hook that serves the request and exits before main runs.
#include "base/extract/CExtractSandbox.h"

#include "platform/CUniqueFd.h"
#include "platform/ZuTime.h"

#include <fmt/format.h>

#include <algorithm>
#include <cerrno>
#include <condition_variable>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <mutex>
#include <new>
#include <poll.h>
#include <spawn.h>
#include <string>
#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char** environ;

using namespace zu;
using namespace zu::extract_detail;

namespace {

// The request, in the child's environment: "loader:maxbytes:maxexpanded:sizerule:memlimit".
constexpr const char* kEnvName = "ZU_EXTRACT_CHILD";
// The descriptors of the child: the source and the stream back.
constexpr int kChildSourceFd = 3;
constexpr int kChildStreamFd = 4;
// Frames of the stream: one type byte, a 4-byte little-endian length, the payload.
constexpr char kFramePiece = 'T'; // a piece of text, appended as it stands
constexpr char kFrameEnd = 'E';   // flags byte, then the message
constexpr uint8_t kFlagNoData = 1, kFlagPartial = 2, kFlagNoMemory = 4, kFlagFailed = 8;
// How often the parent looks at its cancel flag while it waits for the child.
constexpr int kPollMs = 100;

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr bool kSanitized = true;
#else
constexpr bool kSanitized = false;
#endif

// One of the kMaxChildren places, held for the life of a child.
class CChildSlot
{
public:
    CChildSlot()
    {
        std::unique_lock<std::mutex> lock(Mutex());
        Cv().wait(lock, [] { return Used() < CExtractSandbox::kMaxChildren; });
        ++Used();
    }
    ~CChildSlot()
    {
        {
            std::lock_guard<std::mutex> lock(Mutex());
            --Used();
        }
        Cv().notify_one();
    }
    CChildSlot(const CChildSlot&) = delete;
    CChildSlot& operator=(const CChildSlot&) = delete;

private:
    static std::mutex& Mutex()
    {
        static std::mutex s_mx;
        return s_mx;
    }
    static std::condition_variable& Cv()
    {
        static std::condition_variable s_cv;
        return s_cv;
    }
    static int& Used()
    {
        static int s_nUsed = 0;
        return s_nUsed;
    }
};

bool WriteAll(int nFd, const char* p, size_t n)
{
    while (n > 0) {
        const ssize_t r = write(nFd, p, n);
        if (r < 0) {
            if (errno == EINTR) {
                continue;
            }
            return false;
        }
        p += r;
        n -= static_cast<size_t>(r);
    }
    return true;
}

bool WriteFrame(int nFd, char cType, std::string_view sPayload)
{
    char head[5];
    head[0] = cType;
    const auto nLen = static_cast<uint32_t>(sPayload.size());
    for (int i = 0; i < 4; ++i) {
        head[1 + i] = static_cast<char>((nLen >> (8 * i)) & 0xFF);
    }
    return WriteAll(nFd, head, sizeof head) && WriteAll(nFd, sPayload.data(), sPayload.size());
}

// ---- The child ----

// Allows the extraction nBytes of address space beyond what the process maps at its start (the program's
// own libraries differ between the executables that serve as helper).
void LimitMemory(int64_t nBytes)
{
    if (nBytes <= 0 || kSanitized) {
        return;
    }
    long nPages = 0;
    if (FILE* f = std::fopen("/proc/self/statm", "r")) {
        if (std::fscanf(f, "%ld", &nPages) != 1) {
            nPages = 0;
        }
        std::fclose(f);
    }
    const auto nLimit =
        static_cast<rlim_t>(nPages) * static_cast<rlim_t>(sysconf(_SC_PAGESIZE)) + static_cast<rlim_t>(nBytes);
    const rlimit rl{nLimit, nLimit};
    setrlimit(RLIMIT_AS, &rl);
}

int ChildMain(const char* pszRequest)
{
    long long nLoader = 0, nMaxBytes = 0, nMaxExpanded = 0, nRule = 0, nMem = 0;
    if (std::sscanf(pszRequest, "%lld:%lld:%lld:%lld:%lld", &nLoader, &nMaxBytes, &nMaxExpanded, &nRule, &nMem) != 5) {
        return 2;
    }
    const rlimit rlCore{0, 0};
    setrlimit(RLIMIT_CORE, &rlCore);
    LimitMemory(nMem);
    struct stat st;
    if (fstat(kChildSourceFd, &st) != 0) {
        return 3;
    }
    CSource src;
    src.nFd = kChildSourceFd;
    src.sPath = fmt::format("/proc/self/fd/{}", kChildSourceFd);
    src.nSize = st.st_size;
    CExtractOptions options;
    options.nMaxBytes = nMaxBytes;
    options.nMaxExpandedBytes = nMaxExpanded;
    options.eSizeRule = nRule == 1 ? ESizeRule::Prefix : ESizeRule::Refuse;
    CExtractResult out;
    uint8_t nFlags = 0;
    bool bStreamOk = true;
    try {
        CContext ctx(options, out, "");
        ctx.SetPieceSink(
            [&](std::string_view s) { bStreamOk = bStreamOk && WriteFrame(kChildStreamFd, kFramePiece, s); });
        if (nLoader == static_cast<long long>(CExtractSandbox::ELoader::Pdf)) {
            ExtractPdfHere(src, ctx);
        }
    } catch (const std::bad_alloc&) {
        nFlags |= kFlagNoMemory;
    } catch (...) {
        nFlags |= kFlagFailed;
    }
    nFlags |= (out.bNoData ? kFlagNoData : 0) | (out.bPartial ? kFlagPartial : 0);
    std::string sEnd(1, static_cast<char>(nFlags));
    sEnd += out.sMessage;
    return bStreamOk && WriteFrame(kChildStreamFd, kFrameEnd, sEnd) ? 0 : 4;
}

// Runs before main in every program that links this file: a child started by Run serves its request and
// exits; any other start passes through untouched.
__attribute__((constructor)) void ServeIfExtractChild()
{
    const char* pszRequest = std::getenv(kEnvName);
    if (pszRequest != nullptr) {
        _exit(ChildMain(pszRequest));
    }
}

// ---- The parent ----

struct CChildOutcome
{
    bool bEnd = false;      // the end frame arrived
    uint8_t nFlags = 0;     // of the end frame
    std::string sMessage;   // of the end frame
    bool bTimedOut = false; // killed at the time limit
    bool bCanceled = false; // killed for the caller's cancel
    bool bBadStream = false;
    int nStatus = 0; // waitpid status
};

// Reads the child's frames into out.sText (at most nCap bytes) until the stream ends, the time runs out
// or the caller cancels; kills the child in the last two cases and reaps it.
void ReadChild(pid_t nPid, int nStream, CContext& ctx, CChildOutcome& res)
{
    CExtractResult& out = ctx.Out();
    const size_t nCap = ctx.TextCap();
    const int64_t nDeadline = zu::SteadyNowMs() + ctx.Options().nTimeLimitMs;
    std::string sBuf;
    std::vector<char> chunk(64 * 1024);
    bool bKill = false;
    for (;;) {
        if (ctx.Canceled()) {
            res.bCanceled = bKill = true;
            break;
        }
        const int64_t nLeft = nDeadline - zu::SteadyNowMs();
        if (nLeft <= 0) {
            res.bTimedOut = bKill = true;
            break;
        }
        pollfd pfd{nStream, POLLIN, 0};
        const int nReady = poll(&pfd, 1, static_cast<int>(std::min<int64_t>(nLeft, kPollMs)));
        if (nReady < 0 && errno != EINTR) {
            res.bBadStream = bKill = true;
            break;
        }
        if (nReady <= 0) {
            continue;
        }
        const ssize_t n = read(nStream, chunk.data(), chunk.size());
        if (n < 0) {
            if (errno == EINTR || errno == EAGAIN) {
                continue;
            }
            res.bBadStream = bKill = true;
            break;
        }
        if (n == 0) {
            break;
        }
        sBuf.append(chunk.data(), static_cast<size_t>(n));
        size_t nPos = 0;
        while (sBuf.size() - nPos >= 5) {
            uint32_t nLen = 0;
            for (int i = 0; i < 4; ++i) {
                nLen |= static_cast<uint32_t>(static_cast<unsigned char>(sBuf[nPos + 1 + i])) << (8 * i);
            }
            if (nLen > nCap + 4096) {
                res.bBadStream = bKill = true;
                break;
            }
            if (sBuf.size() - nPos - 5 < nLen) {
                break;
            }
            const std::string_view sPayload(sBuf.data() + nPos + 5, nLen);
            if (sBuf[nPos] == kFramePiece) {
                if (out.sText.size() < nCap) {
                    out.sText.append(sPayload.substr(0, nCap - out.sText.size()));
                }
            } else if (sBuf[nPos] == kFrameEnd && nLen >= 1) {
                res.bEnd = true;
                res.nFlags = static_cast<uint8_t>(sPayload[0]);
                res.sMessage.assign(sPayload.substr(1));
            }
            nPos += 5 + nLen;
        }
        if (res.bBadStream) {
            break;
        }
        sBuf.erase(0, nPos);
    }
    if (bKill) {
        kill(nPid, SIGKILL);
    }
    while (waitpid(nPid, &res.nStatus, 0) < 0 && errno == EINTR) {
    }
}

// The child's environment: this process's, with the request in place of any inherited one.
std::vector<std::string> ChildEnvironment(const std::string& sRequest)
{
    std::vector<std::string> arr;
    const std::string sPrefix = std::string(kEnvName) + "=";
    for (char** pp = environ; pp != nullptr && *pp != nullptr; ++pp) {
        if (std::strncmp(*pp, sPrefix.c_str(), sPrefix.size()) != 0) {
            arr.emplace_back(*pp);
        }
    }
    arr.push_back(sPrefix + sRequest);
    return arr;
}

// Starts the child with nSource as its descriptor 3 and nStream as its 4. False with sError on failure.
bool SpawnChild(const std::string& sRequest, int nSource, int nStream, pid_t& nPid, std::string& sError)
{
    // Above the child's own numbers, so that neither dup2 overwrites the other's source.
    CUniqueFd fdSource(fcntl(nSource, F_DUPFD_CLOEXEC, 10));
    CUniqueFd fdStream(fcntl(nStream, F_DUPFD_CLOEXEC, 10));
    if (!fdSource || !fdStream) {
        sError = std::strerror(errno);
        return false;
    }
    std::vector<std::string> arrEnv = ChildEnvironment(sRequest);
    std::vector<char*> arrEnvp;
    for (auto& s : arrEnv) {
        arrEnvp.push_back(s.data());
    }
    arrEnvp.push_back(nullptr);
    std::string sExe = "/proc/self/exe";
    std::string sArg0 = "zu-extract-child";
    char* argv[] = {sArg0.data(), nullptr};

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, fdSource.Get(), kChildSourceFd);
    posix_spawn_file_actions_adddup2(&actions, fdStream.Get(), kChildStreamFd);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    if (!kSanitized) {
        // poppler's own "Out of memory" and similar lines; a sanitizer's report is worth keeping.
        posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    }
    posix_spawnattr_t attr;
    posix_spawnattr_init(&attr);
    sigset_t setEmpty, setAll;
    sigemptyset(&setEmpty);
    sigfillset(&setAll);
    posix_spawnattr_setsigmask(&attr, &setEmpty);
    posix_spawnattr_setsigdefault(&attr, &setAll);
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
    const int nErr = posix_spawn(&nPid, sExe.c_str(), &actions, &attr, argv, arrEnvp.data());
    posix_spawnattr_destroy(&attr);
    posix_spawn_file_actions_destroy(&actions);
    if (nErr != 0) {
        sError = std::strerror(nErr);
        return false;
    }
    return true;
}

// A memory file holding the bytes, for a source held in memory.
CUniqueFd MemoryFile(std::string_view sBytes, std::string& sError)
{
    CUniqueFd fd(memfd_create("zu-extract", MFD_CLOEXEC));
    if (!fd || !WriteAll(fd.Get(), sBytes.data(), sBytes.size())) {
        sError = std::strerror(errno);
        return {};
    }
    return fd;
}

// Fills the result from what the child did.
void ApplyOutcome(const CChildOutcome& res, CContext& ctx)
{
    CExtractResult& out = ctx.Out();
    const CExtractOptions& options = ctx.Options();
    const int64_t nMemMb = options.nMemLimitBytes / (1024 * 1024);
    const bool bSignal = WIFSIGNALED(res.nStatus);
    const int nSignal = bSignal ? WTERMSIG(res.nStatus) : 0;
    if (res.bCanceled) {
        ctx.NoteCanceled();
        return;
    }
    if (res.bTimedOut) {
        out.bGaveUp = out.bTooBig = out.bPartial = true;
        ctx.AddMessage(fmt::format("Gave up after {} ms, the time limit of one file; only the pages read before are "
                                   "indexed",
                                   options.nTimeLimitMs));
        return;
    }
    if (res.bEnd && (res.nFlags & kFlagNoMemory) == 0 && (res.nFlags & kFlagFailed) == 0) {
        out.bNoData = out.bNoData || (res.nFlags & kFlagNoData) != 0;
        out.bPartial = out.bPartial || (res.nFlags & kFlagPartial) != 0;
        ctx.AddMessage(res.sMessage);
        return;
    }
    out.bGaveUp = out.bPartial = true;
    const bool bMemory =
        (res.bEnd && (res.nFlags & kFlagNoMemory) != 0) ||
        (options.nMemLimitBytes > 0 && (nSignal == SIGABRT || nSignal == SIGSEGV || nSignal == SIGBUS));
    if (bMemory) {
        out.bTooBig = true;
        ctx.AddMessage(fmt::format("Gave up: the file needs more than the memory limit of {} MB; only the pages read "
                                   "before are indexed",
                                   nMemMb));
    } else if (res.bBadStream) {
        out.bNoData = out.sText.empty();
        ctx.AddMessage("Gave up: the reader process sent an unreadable answer");
    } else {
        out.bNoData = out.sText.empty();
        ctx.AddMessage(bSignal ? fmt::format("Gave up: the reader process failed (signal {})", nSignal)
                               : fmt::format("Gave up: the reader process failed (exit code {})",
                                             WIFEXITED(res.nStatus) ? WEXITSTATUS(res.nStatus) : -1));
    }
}

} // namespace

void CExtractSandbox::Run(ELoader eLoader, const CSource& src, CContext& ctx)
{
    CExtractResult& out = ctx.Out();
    const CExtractOptions& options = ctx.Options();
    std::string sError;
    CUniqueFd fdMem;
    int nSource = src.nFd;
    if (src.InMemory()) {
        fdMem = MemoryFile(src.sMem, sError);
        nSource = fdMem.Get();
    }
    int arrPipe[2] = {-1, -1};
    if (nSource >= 0 && pipe2(arrPipe, O_CLOEXEC) != 0) {
        sError = std::strerror(errno);
        nSource = -1;
    }
    CUniqueFd fdRead(arrPipe[0]);
    CUniqueFd fdWrite(arrPipe[1]);
    if (nSource < 0) {
        out.bGaveUp = out.bNoData = true;
        ctx.AddMessage("Gave up: the reader process could not be started: " + sError);
        return;
    }
    const std::string sRequest =
        fmt::format("{}:{}:{}:{}:{}", static_cast<int>(eLoader), ctx.MaxBytes(), ctx.MaxExpanded(),
                    ctx.SizeRule() == ESizeRule::Prefix ? 1 : 0, std::max<int64_t>(0, options.nMemLimitBytes));
    CChildSlot slot;
    pid_t nPid = -1;
    if (!SpawnChild(sRequest, nSource, fdWrite.Get(), nPid, sError)) {
        out.bGaveUp = out.bNoData = true;
        ctx.AddMessage("Gave up: the reader process could not be started: " + sError);
        return;
    }
    fdWrite.Reset(); // the child's end: the stream ends when the child does
    CChildOutcome res;
    ReadChild(nPid, fdRead.Get(), ctx, res);
    ApplyOutcome(res, ctx);
}
