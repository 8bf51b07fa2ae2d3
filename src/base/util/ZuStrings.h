// Small text helpers that every layer above the platform shares: trimming, splitting, SQL quoting and
// thousands grouping. They are here
// once so that each file does not grow its own variant with its own rules. Pure and thread-safe.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace zu {

// The blanks that Trim removes by default: space, tab, CR and LF.
inline constexpr std::string_view kBlanks = " \t\r\n";
// The white space of isspace in the C locale: the blanks and vertical tab and form feed.
inline constexpr std::string_view kSpaces = " \t\r\n\v\f";

// s without the characters of sBlanks at either end ("" when s holds nothing else).
std::string Trim(std::string_view s, std::string_view sBlanks = kBlanks);

// The pieces of s between any of the characters of sSeparators, in order; empty pieces are left out
// ("a;;b " at ";" and " " gives "a", "b").
std::vector<std::string> SplitAny(std::string_view s, std::string_view sSeparators);

// Text with every single quote doubled (and NUL bytes dropped), ready to stand between '...' in SQL.
std::string SqlQuote(std::string_view s);

// s as a whole SQL literal: SqlQuote(s) between single quotes.
std::string SqlLiteral(std::string_view s);

// The reverse of SqlQuote: every doubled single quote made one again.
std::string SqlUnquote(std::string_view s);

// n in decimal with a comma between each group of three digits: 1234567 as "1,234,567", -1000 as
// "-1,000". Every value has its text, the most negative one too.
std::string GroupThousands(int64_t n);

} // namespace zu
