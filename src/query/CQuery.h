// The parsed search: its terms, the quoted phrases (and long words) that must be verified in the listed
// files, the word ids whose texts the compiler loads, the counters and flags that steer the SQL builders,
// and the two texts that explain the compiled search to the user and to the search diagnostics.
// CQueryEngine::CompileQuery fills it; the main window owns one and reuses it for every search.
//
// Threading: used by one thread at a time (the thread that compiles and runs the search).
#pragma once

#include "base/util/ZuContainers.h"
#include "query/CQueryTerm.h"

#include <memory>
#include <string>
#include <vector>

class CQuery
{
public:
    CQuery();
    ~CQuery(); // resets, then frees
    CQuery(const CQuery&) = delete;
    CQuery& operator=(const CQuery&) = delete;

    // Deletes every term, empties caQuote and arrExtraWords, clears bOmitTerms, nWildcardTerms,
    // nLeadingWildcards, bTypeTags, bHasTerms and both texts. bCallerFlag and bCompiled stay as they are.
    void Reset();

    // The canonical one-line description of the compiled query, for tests and diagnostics:
    //   terms    each "<sign><sText>(<kind>[,w=<weight>][,id=<word id>][,words=<n>,ids=<a;b>][,phrase][,long])",
    //            joined by one blank, in term order; sign '+' include, '-' omit; kind "word", "wild"
    //            (holds '*'/'?'), "lead" (begins with '*'/'?') or "type=<FtsAppID>" for a file-type tag;
    //            w only when the weight is not 1; id for every term without a wildcard (-1 when not in
    //            the index); words (plan complexity) and ids (the expanded word ids, ascending) for a
    //            wildcard term; "long" when the term stands for a word longer than 30 characters
    //   quotes   then each caQuote entry as " \"<text>\""
    //   flags    then, when any is set, " |" followed by " omit" (bOmitTerms), " wild=<n>"
    //            (nWildcardTerms), " lead=<n>" (nLeadingWildcards), " tags" (bTypeTags)
    // A query without terms gives "" ("| wild=1" when only flags are set).
    // Example: +cat(word,w=4,id=12) -cat(word,id=12) "big red" | omit
    std::string Describe() const;

    // The term at position i (0-based); nullptr out of range.
    CQueryTerm* Term(std::size_t i) const { return i < aTerms.size() ? aTerms[i].get() : nullptr; }
    std::size_t TermCount() const { return aTerms.size(); }

    std::vector<std::unique_ptr<CQueryTerm>> aTerms; // in the order they were added; owned
    CStringArray caQuote; // lower-cased phrases and long words to verify in the files, each once
    // Words that wildcard plans brought whose texts the compiler loads into the word caches: each one's id
    // and the partition whose word table holds it.
    struct ExtraWord
    {
        int nWordID;
        int nPartition;
    };
    std::vector<ExtraWord> arrExtraWords;
    bool bCallerFlag;         // set by the caller before each compile; the engine neither sets nor reads it
    bool bOmitTerms;          // at least one omit term was added
    int nWildcardTerms;       // wildcard tokens met (counted before the plan look-up)
    int nLeadingWildcards;    // tokens beginning with '*' or '?' (counted the same way)
    bool bTypeTags;           // at least one term is a file-type tag (nTypeID >= 0)
    bool bCompiled;           // set by every compile; never cleared
    bool bHasTerms;           // the text held at least one term after splitting
    int nTermsLeftOut;        // tokens left out because the search held as many terms as it can
    std::string sExplanation; // "Include [..]\r\n", "Omit [..]\r\n", "Noise Words [..]\r\n", "Words Not Found [..]\r\n"
    std::string sDiagnostics; // the usable terms, the noise and not-found lines and the compile duration
};
