// The Double Metaphone coder: the word's letters walked left to right, each letter group adding the
// sounds of its primary and its alternate reading to the two keys.
#include "base/text/ZuMString.h"

#include <initializer_list>

namespace {

// Internal letters for the two non-ASCII letters the coder reads.
constexpr char kCedilla = '\x01'; // Ç
constexpr char kTilde = '\x02';   // Ñ

// The word with its ASCII letters upper-cased and Ç, Ñ replaced by their internal letters; every other
// byte outside A-Z is kept and counts as nothing.
std::string Prepare(std::string_view sWord)
{
    // Works on bytes: a two-byte Ç or Ñ shrinks to one internal letter, so the rules can step over
    // it as one position, while other multi-byte characters keep all their bytes and take several
    // positions.
    std::string s;
    s.reserve(sWord.size());
    for (std::size_t i = 0; i < sWord.size(); ++i) {
        // The unsigned value is needed because plain char may be signed, and a negative byte would
        // never equal 0xC3.
        const auto b = static_cast<unsigned char>(sWord[i]);
        // A 0xC3 as the very last byte has no partner to read; it falls through and is kept as it
        // is.
        if (b == 0xC3 && i + 1 < sWord.size()) {
            const auto b2 = static_cast<unsigned char>(sWord[i + 1]);
            if (b2 == 0x87 || b2 == 0xA7) {
                s += kCedilla;
                ++i;
                continue;
            }
            if (b2 == 0x91 || b2 == 0xB1) {
                s += kTilde;
                ++i;
                continue;
            }
        }
        s += (b >= 'a' && b <= 'z') ? static_cast<char>(b - 'a' + 'A') : static_cast<char>(b);
    }
    return s;
}

// Codes one word. Run walks a position through the word; Step and its helpers write to both keys
// and return the next position, which is at least one further on, so the walk ends. The keys only
// grow during the walk, so an object serves a single Run.
class CCoder
{
public:
    explicit CCoder(std::string_view sWord)
        : m_sWord(Prepare(sWord)), m_nLength(static_cast<int>(m_sWord.size())), m_nLast(m_nLength - 1)
    {
        // Reading past the end sees blanks, as the rules for a word's end expect.
        m_sPadded = m_sWord + "     ";
        // Judged once over the whole word, not at the current letter: a W or K anywhere switches
        // off the French, Italian and Spanish readings that test this flag.
        m_bSlavoGermanic = m_sWord.find('W') != std::string::npos || m_sWord.find('K') != std::string::npos ||
                           m_sWord.find("CZ") != std::string::npos || m_sWord.find("WITZ") != std::string::npos;
    }

    void Run(bool bFullLength)
    {
        int n = 0;
        // The first letter of these pairs is silent, so the walk starts at the second: "Knight" is
        // coded from its N and gives "NT".
        if (StringAt(0, 2, {"GN", "KN", "PN", "WR", "PS"})) {
            n = 1;
        }
        if (At(0) == 'X') {
            Add("S"); // "Xavier"
            n = 1;
        }
        while (n < m_nLength) {
            // Both keys must be full before the walk may stop, since a rule can write to one key
            // and not the other, leaving one behind.
            if (!bFullLength && m_sPrimary.size() >= ZuMString::kKeyLength &&
                m_sAlternate.size() >= ZuMString::kKeyLength) {
                break;
            }
            n = Step(n);
        }
        // One step can add two letters, such as "KS", and the key that fills first goes on growing
        // while the other catches up, so either may have run past the limit.
        if (!bFullLength) {
            if (m_sPrimary.size() > ZuMString::kKeyLength) {
                m_sPrimary.resize(ZuMString::kKeyLength);
            }
            if (m_sAlternate.size() > ZuMString::kKeyLength) {
                m_sAlternate.resize(ZuMString::kKeyLength);
            }
        }
    }

    std::string m_sPrimary;
    std::string m_sAlternate;

private:
    // A position before the word gives '\0', which equals no letter, so rules may look back from
    // the first letter. There is no upper check: callers read at most four places past a letter of
    // the word, and the five padding blanks cover that.
    char At(int n) const { return n < 0 ? '\0' : m_sPadded[static_cast<std::size_t>(n)]; }
    bool IsVowel(int n) const
    {
        const char c = At(n);
        return c == 'A' || c == 'E' || c == 'I' || c == 'O' || c == 'U' || c == 'Y';
    }
    // True if the nLen bytes at nStart equal one of the entries; each entry must be exactly nLen
    // long or it can never match. A range that starts before the word or ends past the padding
    // gives false, so a negated test succeeds there.
    bool StringAt(int nStart, int nLen, std::initializer_list<const char*> list) const
    {
        if (nStart < 0 || static_cast<std::size_t>(nStart + nLen) > m_sPadded.size()) {
            return false;
        }
        const std::string_view sPart(m_sPadded.data() + nStart, static_cast<std::size_t>(nLen));
        for (const char* psz : list) {
            if (sPart == psz) {
                return true;
            }
        }
        return false;
    }
    // Looks at the start of the word, wherever the walk stands. The blank in "VAN " keeps "Vance"
    // out, while "Van" alone matches through the padding.
    bool Germanic() const { return StringAt(0, 4, {"VAN ", "VON "}) || StringAt(0, 3, {"SCH"}); }
    void Add(const char* pszBoth)
    {
        m_sPrimary += pszBoth;
        m_sAlternate += pszBoth;
    }
    // An empty string leaves that key as it is, which is how a letter is made silent in one
    // reading; the keys may then differ in length.
    void Add(const char* pszPrimary, const char* pszAlternate)
    {
        m_sPrimary += pszPrimary;
        m_sAlternate += pszAlternate;
    }
    // One letter group at n; returns the position after it.
    int Step(int n)
    {
        const char c = At(n);
        switch (c) {
        case 'A':
        case 'E':
        case 'I':
        case 'O':
        case 'U':
        case 'Y':
            if (n == 0) {
                Add("A"); // a vowel sounds only at the start
            }
            return n + 1;
        case 'B':
            Add("P");
            // A doubled letter is one group and sounds once: "Abby" gives "AP". Most consonants
            // below end with the same test.
            return At(n + 1) == 'B' ? n + 2 : n + 1;
        case kCedilla:
            Add("S");
            return n + 1;
        case 'C':
            return StepC(n);
        case 'D':
            if (StringAt(n, 2, {"DG"})) {
                if (StringAt(n + 2, 1, {"I", "E", "Y"})) {
                    Add("J"); // "edge"
                    return n + 3;
                }
                Add("TK"); // "Edgar"
                return n + 2;
            }
            Add("T");
            // DT is taken together so that the T does not sound a second time.
            return StringAt(n, 2, {"DT", "DD"}) ? n + 2 : n + 1;
        case 'F':
            Add("F");
            return At(n + 1) == 'F' ? n + 2 : n + 1;
        case 'G':
            return StepG(n);
        case 'H':
            // Only between vowels or at the start before one.
            if ((n == 0 || IsVowel(n - 1)) && IsVowel(n + 1)) {
                Add("H");
                // The vowel after the H can be passed as well, because a vowel beyond the start
                // writes nothing.
                return n + 2;
            }
            return n + 1;
        case 'J':
            return StepJ(n);
        case 'K':
            Add("K");
            return At(n + 1) == 'K' ? n + 2 : n + 1;
        case 'L':
            if (At(n + 1) == 'L') {
                // Spanish "-illo", "-illa", "-alle": the double L is silent in the alternate.
                if ((n == m_nLength - 3 && StringAt(n - 1, 4, {"ILLO", "ILLA", "ALLE"})) ||
                    ((StringAt(m_nLast - 1, 2, {"AS", "OS"}) || StringAt(m_nLast, 1, {"A", "O"})) &&
                     StringAt(n - 1, 4, {"ALLE"}))) {
                    // "Cabrillo" gives "KPRL" and the alternate "KPR".
                    Add("L", "");
                    return n + 2;
                }
                Add("L");
                return n + 2;
            }
            Add("L");
            return n + 1;
        case 'M':
            Add("M");
            // "dumb", "thumb", "dumber"
            if ((StringAt(n - 1, 3, {"UMB"}) && (n + 1 == m_nLast || StringAt(n + 2, 2, {"ER"}))) || At(n + 1) == 'M') {
                // Steps over a second M or a silent B. "Dumb" gives "TM", but in "Dumbo" the B is
                // neither last nor followed by ER, so it is coded and gives "TMP".
                return n + 2;
            }
            return n + 1;
        case 'N':
            Add("N");
            return At(n + 1) == 'N' ? n + 2 : n + 1;
        case kTilde:
            Add("N");
            return n + 1;
        case 'P':
            if (At(n + 1) == 'H') {
                Add("F");
                return n + 2;
            }
            Add("P"); // "Campbell", "raspberry"
            return StringAt(n + 1, 1, {"P", "B"}) ? n + 2 : n + 1;
        case 'Q':
            Add("K");
            return At(n + 1) == 'Q' ? n + 2 : n + 1;
        case 'R':
            // French "Rogier": the final R silent in the primary.
            if (n == m_nLast && !m_bSlavoGermanic && StringAt(n - 2, 2, {"IE"}) && !StringAt(n - 4, 2, {"ME", "MA"})) {
                // "Rogier" gives "RJ" and the alternate "RJR".
                Add("", "R");
            } else {
                Add("R");
            }
            return At(n + 1) == 'R' ? n + 2 : n + 1;
        case 'S':
            return StepS(n);
        case 'T':
            return StepT(n);
        case 'V':
            Add("F");
            return At(n + 1) == 'V' ? n + 2 : n + 1;
        case 'W':
            return StepW(n);
        case 'X':
            // French "breaux": a final X after -iau, -eau, -au, -ou is silent.
            if (!(n == m_nLast && (StringAt(n - 3, 3, {"IAU", "EAU"}) || StringAt(n - 2, 2, {"AU", "OU"})))) {
                Add("KS");
            }
            // A C after X is passed because "KS" already holds its sound: "Excite" gives "AKST".
            return StringAt(n + 1, 1, {"C", "X"}) ? n + 2 : n + 1;
        case 'Z':
            if (At(n + 1) == 'H') {
                Add("J"); // Chinese "Zhao"
                return n + 2;
            }
            // "Pizza" gives "PS" and the alternate "PTS". After a T the Slavic case is left out,
            // since the T has already written its own sound.
            if (StringAt(n + 1, 2, {"ZO", "ZI", "ZA"}) || (m_bSlavoGermanic && n > 0 && At(n - 1) != 'T')) {
                Add("S", "TS");
            } else {
                Add("S");
            }
            return At(n + 1) == 'Z' ? n + 2 : n + 1;
        default:
            // Blanks, punctuation and leftover bytes write nothing, yet each still takes a
            // position that the look-ahead and look-back rules see.
            return n + 1;
        }
    }

    // The first matching rule returns, so order matters. The "-ach-" test must come before the
    // general CH one: "Bacher" gets a plain K here, where StepCh would write X with K as the
    // alternate.
    int StepC(int n)
    {
        // Germanic "-ach-" as in "Bacher", "Macher", but not "-ache", "-achi".
        if (n > 1 && !IsVowel(n - 2) && StringAt(n - 1, 3, {"ACH"}) && At(n + 2) != 'I' &&
            (At(n + 2) != 'E' || StringAt(n - 2, 6, {"BACHER", "MACHER"}))) {
            Add("K");
            return n + 2;
        }
        if (n == 0 && StringAt(n, 6, {"CAESAR"})) {
            Add("S");
            return n + 2;
        }
        if (StringAt(n, 4, {"CHIA"})) {
            Add("K"); // Italian "Chianti"
            return n + 2;
        }
        if (StringAt(n, 2, {"CH"})) {
            return StepCh(n);
        }
        if (StringAt(n, 2, {"CZ"}) && !StringAt(n - 2, 4, {"WICZ"})) {
            Add("S", "X"); // "Czerny"
            return n + 2;
        }
        if (StringAt(n + 1, 3, {"CIA"})) {
            Add("X"); // "Focaccia"
            return n + 3;
        }
        // A double C, but not "McClellan".
        if (StringAt(n, 2, {"CC"}) && !(n == 1 && At(0) == 'M')) {
            // HU is excepted so that "Bacchus" keeps a hard C and gives "PKS".
            if (StringAt(n + 2, 1, {"I", "E", "H"}) && !StringAt(n + 2, 2, {"HU"})) {
                // "accident", "accede", "succeed" against "bacci", "bertucci"
                if ((n == 1 && At(n - 1) == 'A') || StringAt(n - 1, 5, {"UCCEE", "UCCES"})) {
                    // "Accident" gives "AKSTNT": the first C is hard and the second soft.
                    Add("KS");
                } else {
                    Add("X");
                }
                return n + 3;
            }
            Add("K"); // Pierce's rule
            return n + 2;
        }
        if (StringAt(n, 2, {"CK", "CG", "CQ"})) {
            Add("K");
            return n + 2;
        }
        if (StringAt(n, 2, {"CI", "CE", "CY"})) {
            if (StringAt(n, 3, {"CIO", "CIE", "CIA"})) {
                Add("S", "X"); // Italian against English
            } else {
                Add("S");
            }
            return n + 2;
        }
        // The C is hard from here on; what remains decides how many letters it takes with it. In
        // "Mac Gregor" the blank and the G go too, giving "MKRKR", the same key as "MacGregor".
        Add("K");
        // "Mac Caffrey", "Mac Gregor"
        if (StringAt(n + 1, 2, {" C", " Q", " G"})) {
            return n + 3;
        }
        if (StringAt(n + 1, 1, {"C", "K", "Q"}) && !StringAt(n + 1, 2, {"CE", "CI"})) {
            return n + 2;
        }
        return n + 1;
    }

    int StepCh(int n)
    {
        if (n > 0 && StringAt(n, 4, {"CHAE"})) {
            Add("K", "X"); // "Michael"
            return n + 2;
        }
        // Greek roots at the start: "chemistry", "chorus", but not "chore".
        if (n == 0 && (StringAt(n + 1, 5, {"HARAC", "HARIS"}) || StringAt(n + 1, 3, {"HOR", "HYM", "HIA", "HEM"})) &&
            !StringAt(0, 5, {"CHORE"})) {
            Add("K");
            return n + 2;
        }
        // Germanic, Greek or otherwise "ch" for a "kh" sound.
        if (Germanic() || StringAt(n - 2, 6, {"ORCHES", "ARCHIT", "ORCHID"}) || StringAt(n + 2, 1, {"T", "S"}) ||
            ((StringAt(n - 1, 1, {"A", "O", "U", "E"}) || n == 0) &&
             StringAt(n + 2, 1, {"L", "R", "N", "M", "B", "H", "F", "V", "W", " "}))) {
            // The blank in the last list matches the padding and so means the end of the word:
            // "Loch" gives "LK".
            Add("K");
        } else if (n > 0) {
            if (StringAt(0, 2, {"MC"})) {
                Add("K"); // "McHugh"
            } else {
                // "Church" ends this way and gives "XRX" with the alternate "XRK"; its first CH
                // takes the plain X below.
                Add("X", "K");
            }
        } else {
            Add("X");
        }
        return n + 2;
    }

    int StepG(int n)
    {
        if (At(n + 1) == 'H') {
            if (n > 0 && !IsVowel(n - 1)) {
                Add("K");
                return n + 2;
            }
            if (n == 0) {
                // "ghislane", "ghiradelli"
                Add(At(n + 2) == 'I' ? "J" : "K");
                return n + 2;
            }
            // Parker's rule: "hugh", "bough", "broughton" are silent.
            if ((n > 1 && StringAt(n - 2, 1, {"B", "H", "D"})) || (n > 2 && StringAt(n - 3, 1, {"B", "H", "D"})) ||
                (n > 3 && StringAt(n - 4, 1, {"B", "H"}))) {
                // Must come before the F rule: in "Broughton" the R three letters back would
                // otherwise match there and add an F. As it is, the GH is silent and the word
                // gives "PRTN".
                return n + 2;
            }
            // "laugh", "McLaughlin", "cough", "gough", "rough", "tough"
            if (n > 2 && At(n - 1) == 'U' && StringAt(n - 3, 1, {"C", "G", "L", "R", "T"})) {
                Add("F");
            } else if (n > 0 && At(n - 1) != 'I') {
                Add("K");
            }
            return n + 2;
        }
        if (At(n + 1) == 'N') {
            if (n == 1 && IsVowel(0) && !m_bSlavoGermanic) {
                // Which reading leads depends on the place: "Agnes" gives "AKNS" and the alternate
                // "ANS", while "Cologne" drops the G first, with "KLN" and the alternate "KLKN".
                Add("KN", "N");
            } else if (!StringAt(n + 2, 2, {"EY"}) && At(n + 1) != 'Y' && !m_bSlavoGermanic) {
                // not "Cagney"
                Add("N", "KN");
            } else {
                Add("KN");
            }
            return n + 2;
        }
        if (StringAt(n + 1, 2, {"LI"}) && !m_bSlavoGermanic) {
            Add("KL", "L"); // "tagliaro"
            // The L is passed because its sound is already in both strings: "Tagliaro" gives
            // "TKLR" and "TLR".
            return n + 2;
        }
        // -ges-, -gep-, -gel-, -gie- at the start
        if (n == 0 && (At(n + 1) == 'Y' ||
                       StringAt(n + 1, 2, {"ES", "EP", "EB", "EL", "EY", "IB", "IL", "IN", "IE", "EI", "ER"}))) {
            // For these openings the hard G leads: "Gerald" gives "KRLT" and the alternate "JRLT".
            // "George" is not among them and reaches the softer rule below, giving "JRJ" and
            // "KRK".
            Add("K", "J");
            return n + 2;
        }
        // -ger-, -gy-, but not "danger", "ranger", "manger", -egy-, -igy-, -rgy-, -ogy-
        if ((StringAt(n + 1, 2, {"ER"}) || At(n + 1) == 'Y') && !StringAt(0, 6, {"DANGER", "RANGER", "MANGER"}) &&
            !StringAt(n - 1, 1, {"E", "I"}) && !StringAt(n - 1, 3, {"RGY", "OGY"})) {
            Add("K", "J");
            return n + 2;
        }
        // Italian "biaggi"
        if (StringAt(n + 1, 1, {"E", "I", "Y"}) || StringAt(n - 1, 4, {"AGGI", "OGGI"})) {
            if (Germanic() || StringAt(n + 1, 2, {"ET"})) {
                // "Target" gives "TRKT".
                Add("K");
            } else if (StringAt(n + 1, 4, {"IER "})) {
                // The blank in the pattern ties it to the end of a word, as in "Rogier"; no hard
                // alternate is added.
                Add("J");
            } else {
                Add("J", "K");
            }
            return n + 2;
        }
        Add("K");
        return At(n + 1) == 'G' ? n + 2 : n + 1;
    }

    int StepJ(int n)
    {
        // Spanish "Jose", "San Jacinto"
        if (StringAt(n, 4, {"JOSE"}) || StringAt(0, 4, {"SAN "})) {
            // The blank after "JOSE" may be padding, so "Jose" alone gives "HS", while "Joseph"
            // keeps both readings, "JSF" and "HSF".
            if ((n == 0 && At(n + 4) == ' ') || StringAt(0, 4, {"SAN "})) {
                Add("H");
            } else {
                Add("J", "H");
            }
            return n + 1;
        }
        if (n == 0 && !StringAt(n, 4, {"JOSE"})) {
            // The alternate A is what a leading Y writes, so "Jan" has the alternate "AN", which
            // is the primary key of "Yan".
            Add("J", "A"); // "Yankelovich", "Jankelowicz"
        } else if (IsVowel(n - 1) && !m_bSlavoGermanic && (At(n + 1) == 'A' || At(n + 1) == 'O')) {
            Add("J", "H"); // Spanish "bajador"
        } else if (n == m_nLast) {
            Add("J", "");
        } else if (!StringAt(n + 1, 1, {"L", "T", "K", "S", "N", "M", "B", "Z"}) &&
                   !StringAt(n - 1, 1, {"S", "K", "L"})) {
            Add("J");
        }
        return At(n + 1) == 'J' ? n + 2 : n + 1;
    }

    int StepS(int n)
    {
        // "island", "isle", "carlisle", "carlysle"
        if (StringAt(n - 1, 3, {"ISL", "YSL"})) {
            // The S is silent, and the L is left for the next step: "Island" gives "ALNT".
            return n + 1;
        }
        if (n == 0 && StringAt(n, 5, {"SUGAR"})) {
            Add("X", "S");
            return n + 1;
        }
        if (StringAt(n, 2, {"SH"})) {
            // Germanic "-sheim", "-shoek", "-sholm", "-sholz"
            Add(StringAt(n + 1, 4, {"HEIM", "HOEK", "HOLM", "HOLZ"}) ? "S" : "X");
            return n + 2;
        }
        // Italian and Armenian "-sio-", "-sia-", "-sian"
        if (StringAt(n, 3, {"SIO", "SIA"}) || StringAt(n, 4, {"SIAN"})) {
            if (!m_bSlavoGermanic) {
                Add("S", "X");
            } else {
                Add("S");
            }
            return n + 3;
        }
        // German and anglicised "Smith" against "Schmidt", "snider" against "Schneider"; -sz- in Slavic.
        if ((n == 0 && StringAt(n + 1, 1, {"M", "N", "L", "W"})) || StringAt(n + 1, 1, {"Z"})) {
            // "Smith" gives "SM0" and the alternate "XMT", which equals the primary key of
            // "Schmidt", so the two names can be matched across their keys.
            Add("S", "X");
            // A Z is part of the group, but an M, N, L or W still has to be coded in its own step.
            return StringAt(n + 1, 1, {"Z"}) ? n + 2 : n + 1;
        }
        if (StringAt(n, 2, {"SC"})) {
            if (At(n + 2) == 'H') {
                // Dutch "school", "schooner", "schermerhorn", "schenker"
                if (StringAt(n + 3, 2, {"OO", "ER", "EN", "UY", "ED", "EM"})) {
                    if (StringAt(n + 3, 2, {"ER", "EN"})) {
                        // "Schenker" gives "XNKR" and the alternate "SKNKR"; with the other
                        // endings, as in "School", SK is the one reading and gives "SKL".
                        Add("X", "SK");
                    } else {
                        Add("SK");
                    }
                    return n + 3;
                }
                if (n == 0 && !IsVowel(3) && At(3) != 'W') {
                    // "Schmidt" comes this way and gives "XMT" and the alternate "SMT".
                    Add("X", "S");
                } else {
                    Add("X");
                }
                return n + 3;
            }
            Add(StringAt(n + 2, 1, {"I", "E", "Y"}) ? "S" : "SK");
            return n + 3;
        }
        // French "resnais", "artois"
        if (n == m_nLast && StringAt(n - 2, 2, {"AI", "OI"})) {
            // "Artois" gives "ART" and the alternate "ARTS".
            Add("", "S");
        } else {
            Add("S");
        }
        return StringAt(n + 1, 1, {"S", "Z"}) ? n + 2 : n + 1;
    }

    int StepT(int n)
    {
        if (StringAt(n, 4, {"TION"})) {
            Add("X");
            return n + 3;
        }
        if (StringAt(n, 3, {"TIA", "TCH"})) {
            // TCH is taken whole so that neither T nor C is coded apart: "Watch" gives "AX" and
            // the alternate "FX".
            Add("X");
            return n + 3;
        }
        if (StringAt(n, 2, {"TH"}) || StringAt(n, 3, {"TTH"})) {
            // "Thomas", "Thames", or Germanic
            if (StringAt(n + 2, 2, {"OM", "AM"}) || Germanic()) {
                Add("T");
            } else {
                Add("0", "T");
            }
            // For TTH this stops at the H, which is silent after a T, so nothing is counted twice:
            // "Matthew" gives "M0" and the alternate "MTF".
            return n + 2;
        }
        Add("T");
        return StringAt(n + 1, 1, {"T", "D"}) ? n + 2 : n + 1;
    }

    int StepW(int n)
    {
        if (StringAt(n, 2, {"WR"})) {
            Add("R");
            return n + 2;
        }
        // This block does not return; the tests below still run for a leading W. The alternate F
        // is what V writes, so the alternate of "Wasserman", "FSRMN", is the primary key of
        // "Vasserman".
        if (n == 0 && (IsVowel(n + 1) || StringAt(n, 2, {"WH"}))) {
            // "Wasserman" against "Vasserman"
            if (IsVowel(n + 1)) {
                Add("A", "F");
            } else {
                Add("A");
            }
        }
        // Polish "Filipowicz", and "Arnow"
        if ((n == m_nLast && IsVowel(n - 1)) || StringAt(n - 1, 5, {"EWSKI", "EWSKY", "OWSKI", "OWSKY"}) ||
            StringAt(0, 3, {"SCH"})) {
            // "Arnow" gives "ARN" and the alternate "ARNF", the key of "Arnoff".
            Add("", "F");
            return n + 1;
        }
        if (StringAt(n, 4, {"WICZ", "WITZ"})) {
            // Uncut, "Filipowicz" gives "FLPTS" and the alternate "FLPFX"; all four letters are
            // used up here, so the C and Z are not coded again.
            Add("TS", "FX");
            return n + 4;
        }
        return n + 1;
    }

    // Must stay declared before m_nLength and m_nLast: members are initialised in the order of
    // declaration, and the length is read from this string.
    std::string m_sWord;
    // The rules read this padded copy, while m_nLength and m_nLast count the word without its
    // blanks, so the walk never codes the padding.
    std::string m_sPadded;
    int m_nLength = 0;
    int m_nLast = -1;
    bool m_bSlavoGermanic = false;
};

} // namespace

// Every call builds its own coder, so calls share no state. The word is copied before the outputs
// are written; an empty word leaves both keys empty.
void ZuMString::DoubleMetaphone(std::string_view sWord, std::string& sPrimary, std::string& sAlternate,
                                bool bFullLength)
{
    CCoder coder(sWord);
    coder.Run(bFullLength);
    sPrimary = std::move(coder.m_sPrimary);
    sAlternate = std::move(coder.m_sAlternate);
    // An empty alternate means there is no second reading. The keys are compared after the cut, so
    // readings that differ only beyond the key length count as equal.
    if (sAlternate == sPrimary) {
        sAlternate.clear();
    }
}
