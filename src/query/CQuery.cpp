// The parsed search: reset and the canonical description.
#include "query/CQuery.h"

#include <algorithm>
#include <string_view>

// Gives a query its starting state, empties it between searches and renders its compiled content
// as one line of text. The constructor sets the same zero and false values that Reset restores,
// except that bCallerFlag and bCompiled get theirs only here. Describe changes no member, so it
// shows whatever has been filled in since the last Reset.
CQuery::CQuery()
    : bCallerFlag(false), bOmitTerms(false), nWildcardTerms(0), nLeadingWildcards(0), bTypeTags(false),
      bCompiled(false), bHasTerms(false), nTermsLeftOut(0)
{
}

CQuery::~CQuery()
{
    Reset();
}

// Clearing aTerms destroys the terms it owns, so a pointer obtained from Term() must not be used
// after this call.
void CQuery::Reset()
{
    aTerms.clear();
    caQuote.clear();
    arrExtraWords.clear();
    bOmitTerms = false;
    nWildcardTerms = 0;
    nLeadingWildcards = 0;
    nTermsLeftOut = 0;
    bTypeTags = false;
    bHasTerms = false;
    sExplanation.clear();
    sDiagnostics.clear();
}

std::string CQuery::Describe() const
{
    std::string sOut;
    for (const auto& pTerm : aTerms) {
        const CQueryTerm& t = *pTerm;
        if (!sOut.empty()) {
            sOut += ' ';
        }
        sOut += t.bOmit ? '-' : '+';
        sOut += t.sText;
        sOut += '(';
        // The type test comes first, so a tag shows its type whatever its nWildcard; the id or
        // words part below goes by nWildcard alone.
        if (t.nTypeID >= 0) {
            sOut += "type=" + std::to_string(t.nTypeID);
        } else if (t.nWildcard == CQueryTerm::kLeadingWildcard) {
            sOut += "lead";
        } else if (t.nWildcard == CQueryTerm::kWildcard) {
            sOut += "wild";
        } else {
            sOut += "word";
        }
        if (t.nWeight != 1) {
            sOut += ",w=" + std::to_string(t.nWeight);
        }
        if (t.nWildcard == CQueryTerm::kNoWildcard) {
            sOut += ",id=" + std::to_string(t.nWordID);
        } else {
            sOut += ",words=" + std::to_string(t.nPlanComplexity) + ",ids=";
            // Sorting a copy leaves the term's own order alone and makes the text independent of
            // it: ids 7, 3 give "ids=3;7".
            CUIntArray arrIds = t.aWordIds;
            std::sort(arrIds.begin(), arrIds.end());
            for (std::size_t i = 0; i < arrIds.size(); ++i) {
                sOut += (i ? ";" : "") + std::to_string(arrIds[i]);
            }
        }
        if (t.bInPhrase) {
            sOut += ",phrase";
        }
        if (!t.sLongText.empty()) {
            sOut += ",long";
        }
        sOut += ')';
    }
    for (const std::string& sQuote : caQuote) {
        if (!sOut.empty()) {
            sOut += ' ';
        }
        sOut += '"' + sQuote + '"';
    }
    std::string sFlags;
    if (bOmitTerms) {
        sFlags += " omit";
    }
    if (nWildcardTerms) {
        sFlags += " wild=" + std::to_string(nWildcardTerms);
    }
    if (nLeadingWildcards) {
        sFlags += " lead=" + std::to_string(nLeadingWildcards);
    }
    if (bTypeTags) {
        sFlags += " tags";
    }
    // Each flag text brings its own leading blank, so none follows the bar.
    if (!sFlags.empty()) {
        sOut += sOut.empty() ? "|" : " |";
        sOut += sFlags;
    }
    return sOut;
}
