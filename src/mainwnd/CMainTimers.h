// The main window's timers without a window: their ids and periods, the typing-speed table of the
// keystroke poll, the moving deadlines of the two debounce timers, and the poll's state, all on an
// injectable 64-bit millisecond clock so that tests never sleep.
//
// Threading: the main window's UI thread.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>

namespace zu::mainwnd {

inline constexpr int kTimerStartup = 26992;       // 1012 ms once: start-up work
inline constexpr int kTimerExploreFilter = 26993; // typing-speed period, until its deadline passes
inline constexpr int kTimerKeyPoll = 26996;       // typing-speed period, one-shot, re-armed while wanted
inline constexpr int kTimerUpdatePoll = 26997;    // 5000 ms, at most 60 ticks
inline constexpr int kTimerUpdateBlink = 26998;   // 1000 ms
inline constexpr int kTimerSearch = 26999;        // 50 ms: the deferred search
inline constexpr int kTimerFolderChange = 27000;  // 1500 ms, until its deadline passes

inline constexpr unsigned kStartupMs = 1012;
inline constexpr unsigned kUpdatePollMs = 5000;
inline constexpr int kUpdatePolls = 60;
inline constexpr unsigned kUpdateBlinkMs = 1000;
inline constexpr unsigned kSearchDelayMs = 50;
inline constexpr unsigned kFolderChangeMs = 1500;

// The keystroke poll's periods by the AutoSpeed setting (0 slowest typist .. 4; other values as 4).
struct CTypingSpeed
{
    unsigned nPollMs;       // poll period
    unsigned nIdleMs;       // idle before suggestions and the Home list
    unsigned nAutoSearchMs; // idle before search-as-you-type
};
CTypingSpeed TypingSpeed(int nAutoSpeed);

// A millisecond clock; the default is the steady clock.
using TickFn = std::function<int64_t()>;
int64_t SteadyTickMs();

// A debounce deadline that each new event moves (folder changes, explore filter edits).
class CDeadline
{
public:
    // Arms (or re-arms) the deadline at nNow + nDelayMs.
    void Arm(int64_t nNow, int64_t nDelayMs)
    {
        m_nDeadline = nNow + nDelayMs;
        m_bArmed = true;
    }
    // True (and disarmed) when armed and nNow is at or past the deadline.
    bool TakeIfDue(int64_t nNow)
    {
        if (!m_bArmed || nNow < m_nDeadline) {
            return false;
        }
        m_bArmed = false;
        return true;
    }
    void Disarm() { m_bArmed = false; }
    bool IsArmed() const { return m_bArmed; }
    int64_t Deadline() const { return m_nDeadline; }

private:
    int64_t m_nDeadline = 0;
    bool m_bArmed = false;
};

// The keystroke poll's state: the timer id while armed, kRunning while a tick runs, kStopped until the
// next keystroke restarts it.
class CKeyPollState
{
public:
    static constexpr int kRunning = -1;
    static constexpr int kStopped = -2;

    int Value() const { return m_nState; }
    bool IsRunning() const { return m_nState == kRunning; }
    void BeginTick() { m_nState = kRunning; }
    // Ends a tick: re-armed when bWanted, else stopped.
    void EndTick(bool bWanted) { m_nState = bWanted ? kTimerKeyPoll : kStopped; }
    void Armed() { m_nState = kTimerKeyPoll; }
    // After a tick that threw: stopped, so that the next keystroke restarts the poll.
    void Reset() { m_nState = kStopped; }

private:
    int m_nState = kStopped;
};

// Idle test of the poll: the last key came more than nIdleMs before nNow.
inline bool IdleLongerThan(int64_t nLastKeyMs, int64_t nNow, unsigned nIdleMs)
{
    return nNow - nLastKeyMs > static_cast<int64_t>(nIdleMs);
}

} // namespace zu::mainwnd
