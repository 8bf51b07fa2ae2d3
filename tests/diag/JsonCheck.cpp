// The strict JSON reader of the tests.
#include "diag/JsonCheck.h"

#include <cstdint>

namespace zu::test {

namespace {

// Reads a JSON text by recursive descent, moving one index, m_i, forward through a view that does
// not own the text. ParseJson makes a Reader for each call and enters at Document, which reads one
// value and demands that nothing but white space follows. Value chooses by the first character
// between Object, Array, String, Literal and Number, and Object and Array call Value again for
// their contents. Errors travel up as false; Fail keeps the first message and its offset, and
// Digits leaves the message to its caller.
class Reader
{
public:
    explicit Reader(std::string_view s) : m_s(s) {}

    bool Document(std::map<std::string, std::string>* pMembers)
    {
        Ws();
        if (!Value(pMembers, nullptr)) {
            return false;
        }
        Ws();
        return m_i == m_s.size() || Fail("text after the value");
    }
    // Meant for use after a failure; before one, the message is empty and the offset 0.
    std::string Error() const { return m_sError + " at byte " + std::to_string(m_nErrorAt); }

private:
    // Returns false so that callers can write "return Fail(...)". Outer methods may call it again
    // while the error travels up, and the first, most exact reason must survive that.
    bool Fail(const char* psz)
    {
        if (m_sError.empty()) {
            m_sError = psz;
            m_nErrorAt = m_i;
        }
        return false;
    }
    // JSON allows just these four characters as white space; isspace would also accept form feed
    // and vertical tab.
    void Ws()
    {
        while (m_i < m_s.size() && (m_s[m_i] == ' ' || m_s[m_i] == '\t' || m_s[m_i] == '\n' || m_s[m_i] == '\r')) {
            ++m_i;
        }
    }
    bool Literal(std::string_view sWord)
    {
        // substr shortens itself at the end of the text, so a cut-off "tru" simply compares
        // unequal. What follows the word is left to the caller: "truex" fails in Document as text
        // after the value.
        if (m_s.substr(m_i, sWord.size()) != sWord) {
            return Fail("bad literal");
        }
        m_i += sWord.size();
        return true;
    }
    // pMembers: record the members of this value when it is an object. pText: the value's text.
    bool Value(std::map<std::string, std::string>* pMembers, std::string* pText)
    {
        // Bounds the recursion, and so the stack: 200 nested arrays pass and the 201st fails. The
        // failing return leaves the count raised, which does no harm because the parse ends there.
        if (++m_nDepth > 200) {
            return Fail("nested too deep");
        }
        // Callers skip white space first, so this is the value's first character and the raw text
        // cut out below has no leading blanks.
        const std::size_t nStart = m_i;
        bool bOk = false;
        if (m_i >= m_s.size()) {
            bOk = Fail("value expected");
        } else if (m_s[m_i] == '{') {
            bOk = Object(pMembers);
        } else if (m_s[m_i] == '[') {
            bOk = Array();
        } else if (m_s[m_i] == '"') {
            std::string s;
            bOk = String(s);
            // A string is handed over unescaped and without its quotes. The early return keeps the
            // raw-text assignment below from overwriting it, and therefore has to lower the depth
            // itself.
            if (bOk && pText) {
                *pText = s;
                --m_nDepth;
                return true;
            }
        } else if (m_s[m_i] == 't') {
            bOk = Literal("true");
        } else if (m_s[m_i] == 'f') {
            bOk = Literal("false");
        } else if (m_s[m_i] == 'n') {
            bOk = Literal("null");
        } else {
            // Any other character ends up here, so a stray "x" is reported as "number expected".
            bOk = Number();
        }
        // Other values keep their spelling: 1.50 stays "1.50", and a nested object keeps its inner
        // spacing.
        if (bOk && pText) {
            *pText = std::string(m_s.substr(nStart, m_i - nStart));
        }
        --m_nDepth;
        return bOk;
    }
    bool Object(std::map<std::string, std::string>* pMembers)
    {
        ++m_i; // '{'
        Ws();
        // The empty object is handled before the loop, because after a comma the loop insists on a
        // name: {"a":1,} fails with "member name expected".
        if (m_i < m_s.size() && m_s[m_i] == '}') {
            ++m_i;
            return true;
        }
        while (true) {
            Ws();
            std::string sKey;
            if (m_i >= m_s.size() || m_s[m_i] != '"' || !String(sKey)) {
                return Fail("member name expected");
            }
            Ws();
            if (m_i >= m_s.size() || m_s[m_i] != ':') {
                return Fail("':' expected");
            }
            ++m_i;
            Ws();
            std::string sValue;
            // Passing null for the members keeps nested objects out of the map, which holds the
            // top level alone.
            if (!Value(nullptr, &sValue)) {
                return false;
            }
            if (pMembers) {
                if (pMembers->count(sKey)) {
                    return Fail("duplicate member");
                }
                (*pMembers)[sKey] = sValue;
            }
            Ws();
            if (m_i < m_s.size() && m_s[m_i] == ',') {
                ++m_i;
                continue;
            }
            if (m_i < m_s.size() && m_s[m_i] == '}') {
                ++m_i;
                return true;
            }
            return Fail("',' or '}' expected");
        }
    }
    bool Array()
    {
        ++m_i; // '['
        Ws();
        if (m_i < m_s.size() && m_s[m_i] == ']') {
            ++m_i;
            return true;
        }
        while (true) {
            Ws();
            // After a comma a value must follow: in [1,] the bracket reaches Number and fails with
            // "number expected".
            if (!Value(nullptr, nullptr)) {
                return false;
            }
            Ws();
            if (m_i < m_s.size() && m_s[m_i] == ',') {
                ++m_i;
                continue;
            }
            if (m_i < m_s.size() && m_s[m_i] == ']') {
                ++m_i;
                return true;
            }
            return Fail("',' or ']' expected");
        }
    }
    static int Hex(char c)
    {
        if (c >= '0' && c <= '9') {
            return c - '0';
        }
        if (c >= 'a' && c <= 'f') {
            return c - 'a' + 10;
        }
        if (c >= 'A' && c <= 'F') {
            return c - 'A' + 10;
        }
        return -1;
    }
    bool Hex4(uint32_t& cp)
    {
        // Checked before any digit is read. m_i moves only on success, so an error offset points
        // at the first of the four digits.
        if (m_i + 4 > m_s.size()) {
            return Fail("short \\u escape");
        }
        cp = 0;
        for (int k = 0; k < 4; ++k) {
            const int h = Hex(m_s[m_i + k]);
            if (h < 0) {
                return Fail("bad hex digit");
            }
            // For 00e9 the value goes 0, 0, 14, then 14 * 16 + 9 = 233, which is U+00E9.
            cp = cp * 16 + static_cast<uint32_t>(h);
        }
        m_i += 4;
        return true;
    }
    // Appends a code point as UTF-8: U+00E9 becomes 0xC0 | 3 and 0x80 | 0x29, the bytes C3 A9.
    // Surrogates must be paired or rejected by the caller, as no check is made here.
    static void Put(std::string& s, uint32_t cp)
    {
        if (cp < 0x80) {
            s += static_cast<char>(cp);
        } else if (cp < 0x800) {
            s += static_cast<char>(0xC0 | (cp >> 6));
            s += static_cast<char>(0x80 | (cp & 0x3F));
        } else if (cp < 0x10000) {
            s += static_cast<char>(0xE0 | (cp >> 12));
            s += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
            s += static_cast<char>(0x80 | (cp & 0x3F));
        } else {
            s += static_cast<char>(0xF0 | (cp >> 18));
            s += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
            s += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
            s += static_cast<char>(0x80 | (cp & 0x3F));
        }
    }
    // One UTF-8 character of a string, copied to s.
    bool Utf8(std::string& s)
    {
        // The cast matters where char is signed: bytes from 0x80 up would be negative and fail the
        // range tests below.
        const auto b = [&](std::size_t k) { return static_cast<unsigned char>(m_s[k]); };
        const unsigned char c = b(m_i);
        std::size_t n = 0;
        uint32_t cp = 0;
        uint32_t nMin = 0;
        // C0 and C1 could only begin overlong two-byte forms, and 80 to BF are continuation bytes,
        // so none of them may start a character. nMin is the smallest code point that needs the
        // chosen length.
        if (c >= 0xC2 && c <= 0xDF) {
            n = 2, cp = c & 0x1F, nMin = 0x80;
        } else if (c >= 0xE0 && c <= 0xEF) {
            n = 3, cp = c & 0x0F, nMin = 0x800;
        } else if (c >= 0xF0 && c <= 0xF4) {
            n = 4, cp = c & 0x07, nMin = 0x10000;
        } else {
            return Fail("invalid UTF-8 byte");
        }
        if (m_i + n > m_s.size()) {
            return Fail("truncated UTF-8 sequence");
        }
        for (std::size_t k = 1; k < n; ++k) {
            if ((b(m_i + k) & 0xC0) != 0x80) {
                return Fail("invalid UTF-8 continuation");
            }
            cp = (cp << 6) | (b(m_i + k) & 0x3F);
        }
        // The lead byte alone does not settle validity: E0 80 80 decodes to 0, below 0x800 and so
        // overlong; ED A0 80 is the surrogate D800; F4 90 80 80 is 0x110000, past the last code
        // point.
        if (cp < nMin || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
            return Fail("invalid UTF-8 code point");
        }
        s.append(m_s.substr(m_i, n));
        m_i += n;
        return true;
    }
    // Appends to s without clearing it, so callers pass an empty string. m_i must be at the
    // opening quote.
    bool String(std::string& s)
    {
        ++m_i; // '"'
        while (m_i < m_s.size()) {
            const unsigned char c = static_cast<unsigned char>(m_s[m_i]);
            if (c == '"') {
                ++m_i;
                return true;
            }
            if (c < 0x20) {
                return Fail("control character in string");
            }
            if (c == '\\') {
                ++m_i;
                if (m_i >= m_s.size()) {
                    return Fail("escape at end");
                }
                const char e = m_s[m_i++];
                switch (e) {
                case '"':
                case '\\':
                case '/':
                    s += e;
                    break;
                case 'b':
                    s += '\b';
                    break;
                case 'f':
                    s += '\f';
                    break;
                case 'n':
                    s += '\n';
                    break;
                case 'r':
                    s += '\r';
                    break;
                case 't':
                    s += '\t';
                    break;
                case 'u': {
                    uint32_t cp = 0;
                    if (!Hex4(cp)) {
                        return false;
                    }
                    if (cp >= 0xD800 && cp <= 0xDBFF) {
                        uint32_t lo = 0;
                        if (m_s.substr(m_i, 2) != "\\u") {
                            return Fail("lone high surrogate");
                        }
                        m_i += 2;
                        // When Hex4 fails, its own message was recorded first and stays; the text
                        // here shows up for a well-formed escape outside the low range.
                        if (!Hex4(lo) || lo < 0xDC00 || lo > 0xDFFF) {
                            return Fail("bad low surrogate");
                        }
                        // Each half carries ten bits: D83D DE00 gives 0x10000 + (0x3D << 10) +
                        // 0x200 = 0x1F600.
                        cp = 0x10000 + ((cp - 0xD800) << 10) + (lo - 0xDC00);
                    } else if (cp >= 0xDC00 && cp <= 0xDFFF) {
                        return Fail("lone low surrogate");
                    }
                    Put(s, cp);
                    break;
                }
                default:
                    return Fail("bad escape");
                }
                continue;
            }
            if (c < 0x80) {
                s += static_cast<char>(c);
                ++m_i;
            } else if (!Utf8(s)) {
                return false;
            }
        }
        return Fail("unterminated string");
    }
    // False means that no digit was found; no error is recorded, so that Number can say which part
    // lacks its digits.
    bool Digits()
    {
        const std::size_t nStart = m_i;
        while (m_i < m_s.size() && m_s[m_i] >= '0' && m_s[m_i] <= '9') {
            ++m_i;
        }
        return m_i > nStart;
    }
    bool Number()
    {
        if (m_i < m_s.size() && m_s[m_i] == '-') {
            ++m_i;
        }
        // A leading zero stands alone: in 01 the number ends after the 0, and the left-over 1 is
        // reported by whichever caller expected a separator or the end.
        if (m_i < m_s.size() && m_s[m_i] == '0') {
            ++m_i;
        } else if (!Digits()) {
            return Fail("number expected");
        }
        if (m_i < m_s.size() && m_s[m_i] == '.') {
            ++m_i;
            if (!Digits()) {
                return Fail("digits after '.' expected");
            }
        }
        if (m_i < m_s.size() && (m_s[m_i] == 'e' || m_s[m_i] == 'E')) {
            ++m_i;
            if (m_i < m_s.size() && (m_s[m_i] == '+' || m_s[m_i] == '-')) {
                ++m_i;
            }
            if (!Digits()) {
                return Fail("exponent digits expected");
            }
        }
        return true;
    }

    std::string_view m_s;
    std::size_t m_i = 0;
    int m_nDepth = 0;
    std::string m_sError;
    std::size_t m_nErrorAt = 0;
};

} // namespace

bool ParseJson(std::string_view sText, std::string* psError, std::map<std::string, std::string>* pmapMembers)
{
    Reader r(sText);
    // Emptied before the parse, so old entries cannot count as duplicates. After a failure the map
    // still holds the members read before the error.
    if (pmapMembers) {
        pmapMembers->clear();
    }
    const bool bOk = r.Document(pmapMembers);
    if (!bOk && psError) {
        *psError = r.Error();
    }
    return bOk;
}

} // namespace zu::test
