// Quoting for desktop entries, shell words and XML.
#include "platform/ZuQuoting.h"

namespace zu {

std::string DesktopValue(const std::string& s)
{
    std::string sOut;
    for (char c : s) {
        const char* psz = c == '\\' ? "\\\\" : c == '\n' ? "\\n" : c == '\t' ? "\\t" : c == '\r' ? "\\r" : nullptr;
        if (psz != nullptr) {
            sOut += psz;
        } else {
            sOut += c;
        }
    }
    return sOut;
}

// Quoting comes first and value escaping second, because a reader undoes them in the opposite
// order. A '$' thus becomes \$ and then \\$ in the file, and one backslash ends up as four.
std::string DesktopExecArg(const std::string& s)
{
    std::string sQuoted = "\"";
    for (char c : s) {
        if (c == '"' || c == '`' || c == '$' || c == '\\') {
            sQuoted += '\\';
        }
        sQuoted += c;
        // A single '%' would begin a field code such as %f, even in a file name.
        if (c == '%') {
            sQuoted += '%';
        }
    }
    return DesktopValue(sQuoted + '"');
}

std::string ShellQuote(const std::string& s)
{
    std::string sOut = "'";
    for (char c : s) {
        if (c == '\'') {
            // A backslash escapes nothing inside single quotes, so the word is closed, an escaped
            // quote added and the word reopened: it's becomes 'it'\''s'.
            sOut += "'\\''";
        } else {
            sOut += c;
        }
    }
    sOut += '\'';
    return sOut;
}

std::string XmlEscape(const std::string& s)
{
    std::string sOut;
    for (char c : s) {
        // One pass over the input keeps the '&' of a new entity from being escaped again.
        const char* psz = c == '&'    ? "&amp;"
                          : c == '<'  ? "&lt;"
                          : c == '>'  ? "&gt;"
                          : c == '"'  ? "&quot;"
                          : c == '\'' ? "&apos;"
                                      : nullptr;
        if (psz != nullptr) {
            sOut += psz;
        } else {
            sOut += c;
        }
    }
    return sOut;
}

std::string PercentEncode(const std::string& s, bool bKeepSlash)
{
    static const char s_hex[] = "0123456789ABCDEF";
    std::string sOut;
    // Unsigned, so that bytes from 0x80 up give table indexes of 0 to 15; as a negative char the
    // shift would index before the table. The byte 0xC3 gives %C3.
    for (unsigned char c : s) {
        if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '_' ||
            c == '.' || c == '~' || (bKeepSlash && c == '/')) {
            sOut += static_cast<char>(c);
        } else {
            sOut += '%';
            sOut += s_hex[c >> 4];
            sOut += s_hex[c & 15];
        }
    }
    return sOut;
}

std::string FileUriOf(const std::string& sPath)
{
    return "file://" + PercentEncode(sPath, true);
}

} // namespace zu
