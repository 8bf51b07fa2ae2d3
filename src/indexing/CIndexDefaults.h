// What a fresh index covers and where the user's path and domain choices are stored: the default index
// paths (the user's home folder), the omitted system folders (the Linux ones that exist), the default noise
// folders, the companion server's data folders, the writers of those defaults and of the domains (tables
// SettingPath, SettingPathOmit, DomainGroup, DomainExt), and two drive helpers over the mount table and
// /sys.
//
// Paths in the maps keep the form that MLiteDb::Add_SettingPath takes: a trailing '/', and every single
// quote doubled.
//
// Threading: the caller's thread (the options dialog's or the install's UI thread).
#pragma once

#include "base/index/ZuNoiseFolders.h"

#include <string>
#include <vector>

class CMapStrToItem;
class MLiteDb;
class CLogMgr;

class CIndexDefaults
{
public:
    // The default noise folders with their ids (zu::DefaultNoiseFolders).
    using NoiseFolder = zu::NoiseFolder;
    static const std::vector<NoiseFolder>& NoiseFolders();
    // The Linux system folders omitted by default (each only when it exists): /proc/, /sys/, /dev/, /run/,
    // /tmp/, /var/cache/, /var/tmp/, and the user's Trash folder.
    static std::vector<std::string> SystemOmits(const std::string& sHome);

    // Fills the map with the defaults: clears what it holds (unsaved items go, stored ones are marked
    // deleted), adds the home folder (sHome; empty: $HOME) as included, each existing system folder as
    // omitted, the noise folders into the side map, and, when the companion server is installed, its data
    // folders as included. Always true.
    static bool SetDefaultPaths(CMapStrToItem& map, const std::string& sHome = "");
    // Writes a defaults map: every item never stored as a SettingPath row, every noise folder of the side
    // map (negative id) as a SettingPathOmit row, and deletes the rows of deleted items.
    static void SaveDefaultPaths(MLiteDb& db, CMapStrToItem& map);
    // Writes the edited domain map in one transaction: DomainExt anew from every live item's extension ids,
    // a DomainGroup row for every item never stored (its id read back into the item), and deletes the
    // deleted domains. False when any statement fails: the rows and the items' ids are then as before.
    static bool SaveDomains(MLiteDb& db, CMapStrToItem& map);

    // The companion server's data folders below the local application-data folder ($XDG_DATA_HOME, else
    // ~/.local/share): "Velbrosoft/ZuContext/" + "memory/", "weeklyDigest/", "sys/" (appended to arr), and
    // the older version's folder "Velbrosoft/Zu-Finder9.50/ZuContext/". False when no such folder can be had.
    static bool GetCompanionDataFolders(std::vector<std::string>& arr, std::string* psOldFolder);
    // Makes the companion data folders included index paths in table SettingPath and in the export file
    // "SettingPath2.cus" of the data folder; bChanged: whether anything changed. False on a failed write.
    // Without an installed companion nothing changes (true).
    static bool AddContextServerDataPaths(MLiteDb& db, bool* pbChanged);

    // The kind of the file system holding sRoot: sType "Removable", "Local", "Network", "CD-ROM", "RAM" or
    // "Unknown" (nType 2, 3, 4, 5, 6, 0), sBus the device's bus ("USB", "NVME", "SATA", "Virtual", ...).
    // True for removable and CD-ROM media only.
    static bool GetDriveTypeText(const std::string& sRoot, std::string& sType, int& nType, std::string& sBus);
    // The bus of the device holding sRoot; true only for USB.
    static bool GetDriveBusType(const std::string& sRoot, std::string& sBus);

    // sPath with a trailing '/' and its single quotes doubled.
    static std::string ForSettingPath(const std::string& sPath);
};
