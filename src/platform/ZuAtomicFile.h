// Writing a whole small file so that readers see either the old content or the new one, never a part:
// the text goes to a temporary file in the same folder, which is flushed and then renamed over the file.
//
// Threading: any thread; two writers of one path end with one of their texts.
#pragma once

#include <string>

namespace zu {

// Writes sText to sPath with mode nMode (the folder must exist). True when the file holds sText
// afterwards; false with sError set, the file as before and no temporary file left behind.
bool WriteFileAtomic(const std::string& sPath, const std::string& sText, unsigned nMode, std::string& sError);

// Reads the whole file into sText. False when it cannot be opened or read (sText is then empty); bMissing
// (when given) tells whether it does not exist.
bool ReadWholeFile(const std::string& sPath, std::string& sText, bool* pbMissing = nullptr);

// Removes sPath; true when it is gone afterwards (a missing file is no error), else false with sError.
bool RemoveFileIfThere(const std::string& sPath, std::string& sError);

} // namespace zu
