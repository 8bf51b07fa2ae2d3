// The message bus over Unix datagram sockets in the run-time folder. A datagram is the text
// "ZUB1 <wParam> <lParam>\n<name>"; the sender's pid comes from the kernel (SO_PASSCRED), not from the
// datagram. A socket file whose process is gone refuses connections (ECONNREFUSED), which is how senders
// find and remove stale ones.
#include "platform/CBroadcastBus.h"

#include "platform/CUniqueFd.h"
#include "platform/ZuPaths.h"

#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <map>
#include <mutex>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace {

constexpr size_t kMaxName = 1024;
constexpr unsigned kFirstId = 0xC000;
constexpr unsigned kLastId = 0xFFFF;

struct MessageIds
{
    std::mutex mutex;
    std::map<std::string, unsigned> mapIds; // by IdKey of the name
    std::vector<std::string> arrNames;      // arrNames[n] is the name of kFirstId + n, as first registered
};

// Registered names compare without regard to ASCII case, as the atoms behind RegisterWindowMessage do.
std::string IdKey(const std::string& sName)
{
    std::string s = sName;
    for (char& c : s) {
        if (c >= 'A' && c <= 'Z') {
            c = static_cast<char>(c - 'A' + 'a');
        }
    }
    return s;
}

MessageIds& Ids()
{
    static MessageIds s_ids; // a function static: windows register their messages during static initialisation
    return s_ids;
}

// The address of the socket file sDir + sName. sun_path holds only 108 bytes; a longer path is reached
// through a descriptor of the folder ("/proc/self/fd/<n>/<name>"), held as long as the address.
class SockAddr
{
public:
    SockAddr(const std::string& sDir, const std::string& sName)
    {
        std::string sPath = sDir + sName;
        if (sPath.size() >= sizeof(m_addr.sun_path)) {
            m_dirFd.Reset(open(sDir.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
            if (!m_dirFd) {
                return;
            }
            sPath = "/proc/self/fd/" + std::to_string(m_dirFd.Get()) + "/" + sName;
            if (sPath.size() >= sizeof(m_addr.sun_path)) {
                return;
            }
        }
        m_addr.sun_family = AF_UNIX;
        std::memcpy(m_addr.sun_path, sPath.c_str(), sPath.size() + 1);
        m_nLen = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + sPath.size() + 1);
    }
    SockAddr(const SockAddr&) = delete;
    SockAddr& operator=(const SockAddr&) = delete;

    bool Ok() const { return m_nLen > 0; }
    const sockaddr* Get() const { return reinterpret_cast<const sockaddr*>(&m_addr); }
    socklen_t Len() const { return m_nLen; }

private:
    sockaddr_un m_addr{};
    socklen_t m_nLen = 0;
    CUniqueFd m_dirFd;
};

uint64_t InodeOf(const std::string& sPath)
{
    struct stat st = {};
    return lstat(sPath.c_str(), &st) == 0 ? static_cast<uint64_t>(st.st_ino) : 0;
}

// Removes sPath only while it is still the file that was found stale: a new process may just have bound
// a fresh socket under the same name.
void RemoveIfSame(const std::string& sPath, uint64_t nIno)
{
    if (nIno != 0 && InodeOf(sPath) == nIno) {
        unlink(sPath.c_str());
    }
}

int NewSocket()
{
    return socket(AF_UNIX, SOCK_DGRAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
}

// Binds a new socket at sDir + sName, replacing whatever file is there. Returns the socket, or none.
CUniqueFd BindAt(const std::string& sDir, const std::string& sName, uint64_t& nIno)
{
    std::string sPath = sDir + sName;
    CUniqueFd fd(NewSocket());
    if (!fd) {
        std::fprintf(stderr, "Zu-Finder: cannot create a bus socket: %s\n", std::strerror(errno));
        return {};
    }
    SockAddr addr(sDir, sName);
    unlink(sPath.c_str());
    if (!addr.Ok() || bind(fd.Get(), addr.Get(), addr.Len()) != 0) {
        std::fprintf(stderr, "Zu-Finder: cannot bind the bus socket %s: %s\n", sPath.c_str(),
                     addr.Ok() ? std::strerror(errno) : "path too long");
        return {};
    }
    nIno = InodeOf(sPath);
    return fd;
}

bool IsPidSocketName(const char* pName)
{
    const char* p = pName;
    while (*p >= '0' && *p <= '9') {
        ++p;
    }
    return p != pName && std::strcmp(p, ".sock") == 0;
}

} // namespace

CBroadcastBus::~CBroadcastBus()
{
    Close();
}

std::string CBroadcastBus::Folder()
{
    std::string s = zu::RuntimeFolder() + "bus/";
    zu::EnsureFolder(s, 0700);
    return s;
}

unsigned CBroadcastBus::RegisterMessage(const std::string& sName)
{
    if (sName.empty()) {
        return 0;
    }
    MessageIds& ids = Ids();
    std::lock_guard<std::mutex> lock(ids.mutex);
    std::string sKey = IdKey(sName);
    auto it = ids.mapIds.find(sKey);
    if (it != ids.mapIds.end()) {
        return it->second;
    }
    if (ids.arrNames.size() > kLastId - kFirstId) {
        return 0; // the id range is used up, as RegisterWindowMessage fails then
    }
    unsigned nId = kFirstId + static_cast<unsigned>(ids.arrNames.size());
    ids.arrNames.push_back(sName);
    ids.mapIds.emplace(sKey, nId);
    return nId;
}

std::string CBroadcastBus::MessageName(unsigned nMsg)
{
    MessageIds& ids = Ids();
    std::lock_guard<std::mutex> lock(ids.mutex);
    if (nMsg < kFirstId || nMsg - kFirstId >= ids.arrNames.size()) {
        return std::string();
    }
    return ids.arrNames[nMsg - kFirstId];
}

bool CBroadcastBus::Open(const std::string& sRole)
{
    Close();
    std::string sDir = Folder();
    std::string sName = std::to_string(getpid()) + ".sock";
    m_fd = BindAt(sDir, sName, m_nSockIno);
    if (!m_fd) {
        return false;
    }
    m_sSockPath = sDir + sName;
    int nOn = 1;
    if (setsockopt(m_fd.Get(), SOL_SOCKET, SO_PASSCRED, &nOn, sizeof nOn) != 0) {
        std::fprintf(stderr, "Zu-Finder: cannot ask for sender credentials on the bus: %s\n", std::strerror(errno));
    }
    if (!sRole.empty()) {
        std::string sRoleName = zu::SafeFileName(sRole) + ".role";
        m_roleFd = BindAt(sDir, sRoleName, m_nRoleIno);
        if (!m_roleFd) {
            Close();
            return false;
        }
        m_sRolePath = sDir + sRoleName;
    }
    return true;
}

void CBroadcastBus::Close()
{
    if (m_fd) {
        m_fd.Reset();
        RemoveIfSame(m_sSockPath, m_nSockIno);
    }
    if (m_roleFd) {
        m_roleFd.Reset();
        RemoveIfSame(m_sRolePath, m_nRoleIno);
    }
    m_sSockPath.clear();
    m_sRolePath.clear();
    m_nSockIno = 0;
    m_nRoleIno = 0;
}

std::vector<CBroadcastBus::Message> CBroadcastBus::Receive()
{
    std::vector<Message> arr;
    if (!m_fd) {
        return arr;
    }
    for (;;) {
        char szBuf[kMaxName + 64];
        alignas(cmsghdr) char szControl[CMSG_SPACE(sizeof(ucred))];
        iovec iov{szBuf, sizeof szBuf};
        msghdr msg{};
        msg.msg_iov = &iov;
        msg.msg_iovlen = 1;
        msg.msg_control = szControl;
        msg.msg_controllen = sizeof szControl;
        ssize_t nLen = recvmsg(m_fd.Get(), &msg, MSG_DONTWAIT | MSG_CMSG_CLOEXEC);
        if (nLen < 0) {
            if (errno == EINTR) {
                continue;
            }
            break; // EAGAIN: nothing more waiting
        }
        Message m;
        for (cmsghdr* pCmsg = CMSG_FIRSTHDR(&msg); pCmsg; pCmsg = CMSG_NXTHDR(&msg, pCmsg)) {
            if (pCmsg->cmsg_level == SOL_SOCKET && pCmsg->cmsg_type == SCM_CREDENTIALS) {
                ucred cred{};
                std::memcpy(&cred, CMSG_DATA(pCmsg), sizeof cred);
                m.nFromPid = cred.pid;
            }
        }
        // Anything that is not a whole, well-formed message is dropped.
        const char* p = szBuf;
        const char* pEnd = szBuf + nLen;
        if ((msg.msg_flags & MSG_TRUNC) || nLen < 5 || std::memcmp(p, "ZUB1 ", 5) != 0) {
            continue;
        }
        p += 5;
        auto r1 = std::from_chars(p, pEnd, m.wParam);
        if (r1.ec != std::errc() || r1.ptr == pEnd || *r1.ptr != ' ') {
            continue;
        }
        auto r2 = std::from_chars(r1.ptr + 1, pEnd, m.lParam);
        if (r2.ec != std::errc() || r2.ptr == pEnd || *r2.ptr != '\n') {
            continue;
        }
        m.sName.assign(r2.ptr + 1, pEnd);
        if (m.sName.empty()) {
            continue;
        }
        {
            MessageIds& ids = Ids();
            std::lock_guard<std::mutex> lock(ids.mutex);
            auto it = ids.mapIds.find(IdKey(m.sName));
            m.nMsg = it == ids.mapIds.end() ? 0 : it->second;
        }
        arr.push_back(std::move(m));
    }
    return arr;
}

int CBroadcastBus::Broadcast(unsigned nMsg, int64_t wParam, int64_t lParam, std::vector<pid_t>* pReached)
{
    std::string sName = MessageName(nMsg);
    return sName.empty() ? 0 : Broadcast(sName, wParam, lParam, pReached);
}

int CBroadcastBus::Broadcast(const std::string& sName, int64_t wParam, int64_t lParam, std::vector<pid_t>* pReached)
{
    if (pReached != nullptr) {
        pReached->clear();
    }
    if (sName.empty() || sName.size() > kMaxName) {
        return 0;
    }
    std::string sDatagram = "ZUB1 " + std::to_string(wParam) + " " + std::to_string(lParam) + "\n" + sName;
    std::string sDir = Folder();
    DIR* pDir = opendir(sDir.c_str());
    if (!pDir) {
        return 0;
    }
    std::vector<std::string> arrNames;
    while (dirent* pEnt = readdir(pDir)) {
        if (IsPidSocketName(pEnt->d_name)) {
            arrNames.emplace_back(pEnt->d_name);
        }
    }
    closedir(pDir);

    const CUniqueFd fd(NewSocket());
    if (!fd) {
        std::fprintf(stderr, "Zu-Finder: cannot create a bus socket: %s\n", std::strerror(errno));
        return 0;
    }
    int nReached = 0;
    for (const std::string& sFile : arrNames) {
        std::string sPath = sDir + sFile;
        uint64_t nIno = InodeOf(sPath);
        SockAddr addr(sDir, sFile);
        if (!addr.Ok()) {
            continue;
        }
        ssize_t nSent;
        do {
            nSent = sendto(fd.Get(), sDatagram.data(), sDatagram.size(), MSG_DONTWAIT | MSG_NOSIGNAL, addr.Get(),
                           addr.Len());
        } while (nSent < 0 && errno == EINTR);
        if (nSent >= 0) {
            ++nReached;
            if (pReached != nullptr) {
                pReached->push_back(static_cast<pid_t>(std::strtol(sFile.c_str(), nullptr, 10)));
            }
        } else if (errno == ECONNREFUSED) {
            RemoveIfSame(sPath, nIno); // nobody is bound there any more: its process is gone
        } else if (errno != ENOENT && errno != EAGAIN) {
            std::fprintf(stderr, "Zu-Finder: cannot post %s to %s: %s\n", sName.c_str(), sPath.c_str(),
                         std::strerror(errno));
        }
    }
    return nReached;
}

bool CBroadcastBus::IsListening(const std::string& sRole)
{
    if (sRole.empty()) {
        return false;
    }
    std::string sDir = Folder();
    std::string sRoleName = zu::SafeFileName(sRole) + ".role";
    std::string sPath = sDir + sRoleName;
    uint64_t nIno = InodeOf(sPath);
    if (nIno == 0) {
        return false;
    }
    SockAddr addr(sDir, sRoleName);
    const CUniqueFd fd(NewSocket());
    if (!fd || !addr.Ok()) {
        return false;
    }
    // Connecting a datagram socket sends nothing; it only succeeds while someone is bound at the address.
    bool bLive = connect(fd.Get(), addr.Get(), addr.Len()) == 0;
    int nErr = errno;
    if (!bLive && nErr == ECONNREFUSED) {
        RemoveIfSame(sPath, nIno);
    }
    return bLive;
}
