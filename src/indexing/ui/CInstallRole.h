// The first run of the program and its repair and removal: the install transition that turns a new index
// database into a working index (the program's install tables and the 998 word partitions, the patch chain
// with the default text-indexed set, the default index paths, the user's saved file types, the full index,
// the key partitioning and the post-install mark), the completion of an install that was interrupted, the
// patch pass of a database whose schema is still incomplete, and the uninstall of what the program put
// outside its data folder. Start-up reaches them through the service table of the role registry
// (CAppRoles::Svc), which the executable's main fills from here.
//
// The wizard that lets the user confirm the paths during the install runs when its service is registered
// (the options dialog's library is built in). Not in this build, and each passed over with one log line:
// the file-manager verbs, the autostart entry and the companion server (each runs when its service is
// registered).
//
// Threading: the start-up thread of the process, before any main window exists.
#pragma once

#include <string>

class CZubrick2App;
class MLiteDb;

class CInstallRole
{
public:
    // The install transition. False when there was nothing to install: the run mode is not 5 and the
    // database neither needs the install nor (with bResume) holds an install that began and did not finish
    // (SysSetting 14 = 0). True in every other case, whether the install ran to its end or stopped on the
    // way; whether app.m_db is still open then tells start-up whether to relaunch. Sets the run mode to 5
    // and takes the install mutex, which it does not release. bResume: continue an interrupted install from
    // the progress window on (no pre-install, defaults or full index). bIndexExists: a full index exists
    // (the statistics are then refreshed only after big changes).
    //
    // When the process was started with a Reindex folder, that folder joins the default index paths (it
    // stands for the folder the user would add in the wizard, which is then not shown), so the full index
    // covers it. Otherwise the wizard (when built in) shows the paths before the full index.
    static bool Install(CZubrick2App& app, bool bResume, bool bIndexExists);

    // Applies the user's saved file types from "SettingExt.cus" in the data folder: one
    // "IsFtsExt,FtsAppID,FtsMaxSizeKb,ExtText" per line, the extension text being the whole rest of the line
    // (commas kept), stored lower-cased. A line with fewer than three commas is skipped; a line whose first
    // three fields are not all integers changes nothing. True when the file was found, read and not empty.
    static bool ImportCustomExtensions(MLiteDb& db);

    // The patch pass: the post-install pass and the statistics, under a progress window; with bRefresh the
    // autostart entry and the companion server afterwards (when this build has them). Returns whether the
    // schema is complete afterwards (also stored in app.m_bSchemaComplete).
    static bool Patch_2(CZubrick2App& app, bool bRefresh);

    // Completes an interrupted install. False when there is nothing to complete (schema complete and a full
    // index), when the install mutex cannot be had (the database is then closed) or the install transition
    // closed the database, and when a patch pass completed the schema. True otherwise: without bRelease the
    // install mutex stays held (the AutoIndexer then re-indexes on its first tick); with bRelease it is
    // released, and SysSetting 1006 := 0 when no full index was ever started.
    static bool CompleteInitialIndexing(CZubrick2App& app, bool bRelease);

    // Ends the other instances, stops the settings from being saved at exit, and deletes the product key
    // "SOFTWARE\VelbroSoft\Zu-Finder" of the registry store with all its sub-keys, then the maker key
    // "SOFTWARE\VelbroSoft" when nothing is left under it. The index database and the data folder stay.
    static void Uninstall(CZubrick2App& app);

    // The registry store keys of the product and its maker.
    static constexpr const char* kProductKey = "SOFTWARE\\VelbroSoft\\Zu-Finder";
    static constexpr const char* kMakerKey = "SOFTWARE\\VelbroSoft";
    // The user's saved file types, in the data folder.
    static constexpr const char* kCustomExtFile = "SettingExt.cus";
};
