// Runs one loader whose time cannot be bounded from inside (poppler's text of one page is a single call
// that no flag interrupts) in a child process of this same executable, under a time and a memory limit.
//
// The child is /proc/self/exe started with the variable ZU_EXTRACT_CHILD in its environment: a start-up
// hook of this library (run before main) sees it, extracts the file that it finds on descriptor 3, streams
// the text piece by piece (a PDF page a piece) on descriptor 4 and exits, so every program that links the
// extraction code (the application, the tests, the benchmarks) serves as its own helper. Bytes held in
// memory reach the child through a memory file.
//
// Past the time limit the child is killed; past the memory limit (an address-space limit in the child;
// none in sanitizer builds, whose shadow memory needs the address space) its allocations fail and it stops.
// Either way the result keeps the pieces that arrived, with bGaveUp, bTooBig and a message; a child that
// dies otherwise gives bGaveUp and bNoData. At most a few children run at once; a caller waits for a slot
// (its time limit counts from the start of its own child).
//
// Threading: Run is thread-safe; each call owns its child, its pipe and its descriptors.
#pragma once

#include "base/extract/ZuExtractDetail.h"

class CExtractSandbox
{
public:
    enum class ELoader : int
    {
        Pdf = 1,
    };

    // Runs the loader over src in a child under ctx's limits and fills ctx.Out() as the loader would
    // (tags, message, text cut at ctx.TextCap()). Never throws; a child that cannot be started gives
    // bGaveUp and bNoData with the reason.
    static void Run(ELoader eLoader, const zu::extract_detail::CSource& src, zu::extract_detail::CContext& ctx);

    // Children that may run at once, over all threads of the process.
    static constexpr int kMaxChildren = 4;
};
