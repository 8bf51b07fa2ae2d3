// The timing record of the last search of the query engine: how long it took from the start of its
// compile, how many indexed files it searched and at what rate, how many rows it listed and how long
// phrase verification took. The main window's status line and the tester read it.
//
// Threading: a plain record of the engine, used on the engine's thread.
#pragma once

#include <cstdint>
#include <string>

struct CSearchTiming
{
    double dTotalMsec = 0;    // milliseconds from the start of the compile to the end of the search
    double dSeconds = 0;      // the same in seconds
    int nIndexedFiles = 0;    // indexed files the search ran over (the request's count)
    std::string sFilesPerSec; // files searched per second, in words ("1.2 million")
    int nRowsListed = 0;      // rows in the result list
    int64_t nPhraseMs = 0;    // milliseconds phrase verification took

    void Reset() { *this = CSearchTiming(); }

    // A number in words: "1.2 billion", "3.4 million", "5.6 thousand", else the whole number.
    static std::string InWords(double d);
};
