// The desktop's description of a file type ("PDF document", "C++ source code"), from the freedesktop
// shared MIME database through QMimeDatabase: what the options' extension lists and the File Types tool
// show beside an extension. Looked up by the extension alone, so no file is read.
//
// Threading: any thread (QMimeDatabase is thread-safe); the cache is the caller's.
#pragma once

#include <string>

namespace zu {

// The description of the type of files named "*" + sExt (sExt with its leading dot, any case): the
// comment of the first MIME type the name matches, "" when none does (an unknown extension).
std::string GetDescForExt(const std::string& sExt);

} // namespace zu
