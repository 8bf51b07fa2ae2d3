// The file tail's work without a window: reading the last kilobytes of a file, the footer text that says
// what was loaded and skipped and how many matches were found, the watch list's file facts (size and
// modification time) and the fading highlight of files that have just changed.
//
// Threading: ReadTail and StatFile touch the file system and run on the tool's worker thread; the rest
// are pure, and a CTailFade belongs to the window thread.
#pragma once

#include "platform/ZuStatus.h"

#include <cstdint>
#include <map>
#include <string>
#include <vector>

class CFileTailEngine
{
public:
    static constexpr int kMaxTailKB = 20480;

    // The tail size of the box's text: the absolute value of its number, 1 to 20480 KB; a text that is
    // not a number counts as 1 KB.
    static int ClampTailKB(const std::string& sBox);

    struct TailRead
    {
        zu::Status status = zu::Status::Failed(""); // Ok, or why the file could not be read
        int64_t nLength = 0;                        // the file's length when it was read
        double dLoadedKB = 0;                       // what the text holds
        double dSkippedKB = 0;                      // what lies before it
        std::string sText;                          // the tail (its first line may be cut)
    };
    // Reads the last nTailKB kilobytes of sPath (the whole file when it is not longer).
    static TailRead ReadTail(const std::string& sPath, int nTailKB);

    // "<loaded> Loaded, <skipped> Skipped" (", Nothing Skipped" when nothing was), the match part when a
    // highlight text is given (", 1 Match", ", %d Matches", ", No Matches") and " (Loaded in %s seconds)".
    static std::string FooterText(double dLoadedKB, double dSkippedKB, bool bHighlight, int nMatches, double dSeconds);

    struct FileFacts
    {
        bool bOk = false; // the file could be read
        int64_t nSize = 0;
        std::string sModified; // local time of the last write, "" when the file cannot be read
        int64_t nStampNs = 0;  // the last write in nanoseconds: two writes within one second differ here

        // The watch list marks a file as changed when either differs.
        bool SameAs(const FileFacts& o) const { return bOk == o.bOk && nStampNs == o.nStampNs && nSize == o.nSize; }
    };
    static FileFacts StatFile(const std::string& sPath);
    // The watch list's "Size" text of a size in bytes.
    static std::string SizeText(int64_t nBytes);
};

// The fade counters of the watched files, by their ids: a file whose "Modified" text changed is bright for
// three refresh steps and fades over the next nine.
class CTailFade
{
public:
    static constexpr unsigned kChanged = 12;

    void Add(int nId) { m_mapFade[nId] = 0; }
    void Remove(int nId) { m_mapFade.erase(nId); }
    // One refresh step of file nId: a changed file goes to 12, an unchanged one down by 1 (not below 0).
    // Returns the new counter.
    unsigned Step(int nId, bool bChanged);
    unsigned Get(int nId) const;
    // The highlight's strength (0 none .. 1 full) of a counter: counter x 26, at most 255, as a fraction.
    static double Strength(unsigned nCounter);

private:
    std::map<int, unsigned> m_mapFade;
};
