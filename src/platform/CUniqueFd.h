// The one owner of a file descriptor: it closes the descriptor when it goes out of scope, so no early
// return leaks one and no path closes one twice. It only moves; Release hands the descriptor on to an
// owner that closes it itself (fdopen, a member that outlives the call).
//
// Threading: one object is used by one thread at a time.
#pragma once

#include <unistd.h>
#include <utility>

class CUniqueFd
{
public:
    CUniqueFd() = default;
    // Takes nFd over; a negative value (a failed open) holds nothing.
    explicit CUniqueFd(int nFd) : m_nFd(nFd < 0 ? -1 : nFd) {}
    ~CUniqueFd() { Reset(); }
    CUniqueFd(CUniqueFd&& other) noexcept : m_nFd(other.Release()) {}
    CUniqueFd& operator=(CUniqueFd&& other) noexcept
    {
        if (this != &other) {
            Reset(other.Release());
        }
        return *this;
    }
    CUniqueFd(const CUniqueFd&) = delete;
    CUniqueFd& operator=(const CUniqueFd&) = delete;

    // The descriptor, or -1 when none is held; it stays owned by this object.
    int Get() const { return m_nFd; }
    bool IsValid() const { return m_nFd >= 0; }
    explicit operator bool() const { return IsValid(); }

    // Gives the descriptor up without closing it; the caller owns it from now on. -1 when none was held.
    int Release() { return std::exchange(m_nFd, -1); }
    // Closes the held descriptor (when any) and takes nFd over.
    void Reset(int nFd = -1)
    {
        const int nOld = std::exchange(m_nFd, nFd < 0 ? -1 : nFd);
        if (nOld >= 0) {
            ::close(nOld);
        }
    }
    // Closes the held descriptor now and returns close's result (0 when none was held), for callers whose
    // written data is only safe once close succeeded.
    int Close()
    {
        const int nOld = std::exchange(m_nFd, -1);
        return nOld >= 0 ? ::close(nOld) : 0;
    }

private:
    int m_nFd = -1; // the owned descriptor, -1 when none
};
