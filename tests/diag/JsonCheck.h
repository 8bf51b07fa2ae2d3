// A strict JSON reader for the tests: checks that a text is exactly one JSON value as RFC 8259 writes it
// (valid UTF-8 throughout, no trailing text, no control characters in strings, proper escapes and
// numbers), and gives the members of a top-level object: strings unescaped, every other value as its text.
#pragma once

#include <map>
#include <string>
#include <string_view>

namespace zu::test {

// True when sText is one valid JSON value (surrounding white space allowed). psError gets the reason and
// the byte offset otherwise. With pmapMembers and a top-level object, its members are stored there.
bool ParseJson(std::string_view sText, std::string* psError = nullptr,
               std::map<std::string, std::string>* pmapMembers = nullptr);

} // namespace zu::test
