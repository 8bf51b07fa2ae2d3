// The entry of run mode 26 for start-up: the headless integrated test of the query engine, with its
// result as the process exit code.
#pragma once

#include <string>

class CLogMgr;
class CQueryEngine;
class MLiteDb;

// Runs CIntegratedTesterHeadless::RunQueryEngine with the index database pDb, the settings object pSettings
// (log and report folder source), the query engine pEngine (nullptr: a query engine of its own, bound to
// pDb and pSettings), the command line's profile name and its open-report choice. Logs "IntegratedTest
// QueryEngine failed" (with ": " and the reason when there is one) when the run does not pass, prints the
// outcome and the report path to standard output, and returns the exit code of
// CIntegratedTesterHeadless::EExit: 0 when everything passed, non-zero otherwise. psReportPath, when given,
// receives the report's path.
int RunIntegratedTestHeadless(MLiteDb* pDb, CLogMgr* pSettings, CQueryEngine* pEngine, const std::string& sProfile,
                              bool bOpenReport, std::string* psReportPath = nullptr);
