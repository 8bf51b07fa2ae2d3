// An index database for the options-dialog tests: a new index of the test's data folder brought to the
// current schema, and small readers of its rows.
#pragma once

#include "base/db/MLiteDb.h"
#include "base/log/CLogMgr.h"
#include "support/TempHome.h"

#include <string>
#include <vector>

namespace zu::test {

// Opens a new index in the current ZUFINDER_HOME's data folder and runs the patch chain on it. True when
// open and current.
bool OpenConfigDb(MLiteDb& db, CLogMgr* pLog = nullptr);
// The rows of sSql, each row's columns joined by '|'.
std::vector<std::string> Rows(MLiteDb& db, const std::string& sSql);

} // namespace zu::test
