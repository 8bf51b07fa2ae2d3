// The bytes of a blob column or value as a view: empty for NULL or no bytes. The view lives until the
// statement steps, resets or reads the column in another form (SQLite's rule for the pointer it gives).
//
// Threading: as the statement or the function call.
#pragma once

#include <sqlite3.h>

#include <cstddef>
#include <string_view>

namespace zu {

inline std::string_view ColumnBytes(sqlite3_stmt* p, int nCol)
{
    const void* pData = sqlite3_column_blob(p, nCol); // before the size, as SQLite asks
    const int nBytes = sqlite3_column_bytes(p, nCol);
    return pData == nullptr ? std::string_view()
                            : std::string_view(static_cast<const char*>(pData), static_cast<std::size_t>(nBytes));
}

inline std::string_view ValueBytes(sqlite3_value* p)
{
    const void* pData = sqlite3_value_blob(p);
    const int nBytes = sqlite3_value_bytes(p);
    return pData == nullptr ? std::string_view()
                            : std::string_view(static_cast<const char*>(pData), static_cast<std::size_t>(nBytes));
}

} // namespace zu
