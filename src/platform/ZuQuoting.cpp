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

std::string DesktopExecArg(const std::string& s)
{
    std::string sQuoted = "\"";
    for (char c : s) {
        if (c == '"' || c == '`' || c == '$' || c == '\\') {
            sQuoted += '\\';
        }
        sQuoted += c;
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

} // namespace zu
