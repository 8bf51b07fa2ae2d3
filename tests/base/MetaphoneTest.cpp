// The Double Metaphone coder against words whose keys the algorithm's own description gives, each row
// exercising one of its letter rules.
#include "base/text/ZuMString.h"

#include <gtest/gtest.h>

namespace {

struct MetaphoneCase
{
    const char* pszWord;
    const char* pszPrimary;
    const char* pszAlternate; // "" where the word has one reading only
};

TEST(MetaphoneTest, PublishedExampleWords)
{
    const MetaphoneCase arrCases[] = {
        {"Smith", "SM0", "XMT"},        // initial S before M; TH as theta
        {"Schmidt", "XMT", "SMT"},      // SCH before a consonant; DT as one T
        {"Xavier", "SF", "SFR"},        // initial X; French final -IER
        {"Caesar", "SSR", ""},          // CAESAR
        {"Knight", "NT", ""},           // silent initial K; silent GH after I
        {"Thumb", "0M", "TM"},          // silent B of -UMB
        {"dumb", "TM", ""},             //
        {"Tichner", "TXNR", "TKNR"},    // CH inside a word
        {"Arnow", "ARN", "ARNF"},       // final W after a vowel
        {"Filipowicz", "FLPT", "FLPF"}, // -WICZ, keys cut at four
        {"edge", "AJ", ""},             // DG before E; initial vowel
        {"Gallegos", "KLKS", "KKS"},    // Spanish -ALLE-
        {"Ghislane", "JLN", ""},        // initial GHI; silent S of -ISL-
        {"Hugh", "H", ""},              // silent GH after H
        {"laugh", "LF", ""},            // GH as F
        {"Campbell", "KMPL", ""},       // PB as P
        {"Czerny", "SRN", "XRN"},       // CZ
        {"Focaccia", "FKX", ""},        // CCI
        {"accident", "AKST", ""},       // ACC before I
        {"Jose", "HS", ""},             // Spanish J
        {"Michael", "MKL", "MXL"},      // CHAE
        {"sugar", "XKR", "SKR"},        // initial SUGAR
        {"island", "ALNT", ""},         // silent S of ISL
        {"Thomas", "TMS", ""},          // THOM
        {"Wasserman", "ASRM", "FSRM"},  // initial W before a vowel
        {"Zhao", "J", ""},              // ZH
        {"résumé", "RSM", ""},          // other letters count as nothing
        {"ÇA", "S", ""},                // the cedilla
    };
    for (const MetaphoneCase& c : arrCases) {
        std::string sPrimary;
        std::string sAlternate;
        ZuMString::DoubleMetaphone(c.pszWord, sPrimary, sAlternate, false);
        EXPECT_EQ(sPrimary, c.pszPrimary) << c.pszWord;
        EXPECT_EQ(sAlternate, c.pszAlternate) << c.pszWord;
    }
}

TEST(MetaphoneTest, LetterCaseAndLengthAndEmptyWords)
{
    std::string sUpper, sUpperAlt, sLower, sLowerAlt;
    ZuMString::DoubleMetaphone("SCHMIDT", sUpper, sUpperAlt, false);
    ZuMString::DoubleMetaphone("schmidt", sLower, sLowerAlt, false);
    EXPECT_EQ(sUpper, sLower);
    EXPECT_EQ(sUpperAlt, sLowerAlt);

    std::string sFull, sFullAlt;
    ZuMString::DoubleMetaphone("Filipowicz", sFull, sFullAlt, true);
    EXPECT_EQ(sFull, "FLPTS");
    EXPECT_EQ(sFullAlt, "FLPFX");

    for (const char* pszWord : {"", "1234", "--", "日本語"}) {
        std::string sPrimary = "x", sAlternate = "x";
        ZuMString::DoubleMetaphone(pszWord, sPrimary, sAlternate, false);
        EXPECT_EQ(sPrimary, "") << pszWord;
        EXPECT_EQ(sAlternate, "") << pszWord;
    }
}

} // namespace
