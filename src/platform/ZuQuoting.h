// Quoting for the texts this program writes for other programs to run: a desktop entry's Exec field, a
// POSIX shell word and XML character data. Here once, so that the autostart entries and the file
// managers' folder actions quote the same way, and so that no file name can end a quoted word early.
#pragma once

#include <string>

namespace zu {

// s as a desktop-entry (or GLib key-file) string value: '\' doubled; newline, tab and carriage return as
// \n, \t, \r.
std::string DesktopValue(const std::string& s);

// s as one argument of a desktop entry's Exec key, ready to stand in the file: in double quotes with a
// backslash before '"', '`', '$' and '\', every '%' doubled, and then made a DesktopValue.
std::string DesktopExecArg(const std::string& s);

// s as one word of a POSIX shell command line: in single quotes, each single quote written as '\''.
// Nothing inside is expanded by the shell.
std::string ShellQuote(const std::string& s);

// s with every byte but the unreserved characters of a URI (letters, digits, '-', '_', '.', '~', and '/'
// with bKeepSlash) written as "%XX" (upper-case hex), for URIs and mailto: fields.
std::string PercentEncode(const std::string& s, bool bKeepSlash);
// The "file://" URI of an absolute path, every special byte %-escaped (a ',' too, so that a list of URIs
// split at commas keeps each whole).
std::string FileUriOf(const std::string& sPath);

// s as XML character data or an attribute value: '&', '<', '>', '"' and '\'' as entities.
std::string XmlEscape(const std::string& s);

} // namespace zu
