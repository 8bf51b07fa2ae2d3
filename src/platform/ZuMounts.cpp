// The mount table from /proc/self/mountinfo (see ZuMounts.h).
#include "platform/ZuMounts.h"

#include <fstream>
#include <sstream>

namespace zu {

// Turns the kernel's mountinfo text into MountEntry records. ReadMounts loads the text whole,
// ParseMountInfo cuts each line into fields, and DecodeMountEscapes restores the escaped bytes.
// Fields are split at blanks before they are decoded; the other way round, a mount point holding a
// blank would fall into two fields.
std::string DecodeMountEscapes(const std::string& s)
{
    auto IsOctal = [](char c, char cMax) { return c >= '0' && c <= cMax; };
    std::string sOut;
    sOut.reserve(s.size());
    for (std::size_t i = 0; i < s.size(); ++i) {
        // A first digit of at most 3 keeps the value within one byte: "\377" is 255.
        if (s[i] == '\\' && i + 3 < s.size() && IsOctal(s[i + 1], '3') && IsOctal(s[i + 2], '7') &&
            IsOctal(s[i + 3], '7')) {
            // For "\040" this is 0 * 64 + 4 * 8 + 0 = 32, a blank.
            sOut += static_cast<char>((s[i + 1] - '0') * 64 + (s[i + 2] - '0') * 8 + (s[i + 3] - '0'));
            i += 3;
        } else {
            sOut += s[i];
        }
    }
    return sOut;
}

std::vector<MountEntry> ParseMountInfo(const std::string& sMountInfo)
{
    std::vector<MountEntry> arr;
    std::istringstream in(sMountInfo);
    std::string sLine;
    while (std::getline(in, sLine)) {
        std::istringstream fields(sLine);
        std::vector<std::string> arrFields;
        std::string sField;
        while (fields >> sField) {
            arrFields.push_back(sField);
        }
        // id parent major:minor root mount-point options [optional...] - fstype source super-options
        std::size_t nDash = 6;
        // The number of optional fields varies, so the separator is searched for after the six
        // fixed ones. With "shared:1" alone it is at index 7, and the type at 8.
        while (nDash < arrFields.size() && arrFields[nDash] != "-") {
            ++nDash;
        }
        // Without a separator nDash ends at or beyond the field count, so this test also drops
        // such lines.
        if (arrFields.size() < 5 || nDash + 2 >= arrFields.size()) {
            continue;
        }
        MountEntry m;
        m.sMountPoint = DecodeMountEscapes(arrFields[4]);
        while (m.sMountPoint.size() > 1 && m.sMountPoint.back() == '/') {
            m.sMountPoint.pop_back();
        }
        m.sFsType = arrFields[nDash + 1];
        m.sSource = DecodeMountEscapes(arrFields[nDash + 2]);
        arr.push_back(std::move(m));
    }
    return arr;
}

std::vector<MountEntry> ReadMounts()
{
    std::ifstream in("/proc/self/mountinfo");
    if (!in) {
        return {};
    }
    std::stringstream ss;
    ss << in.rdbuf();
    return ParseMountInfo(ss.str());
}

} // namespace zu
