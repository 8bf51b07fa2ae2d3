// Default index paths, noise folders, domains, companion folders and drive kinds.
#include "indexing/CIndexDefaults.h"

#include "base/db/MLiteDb.h"
#include "base/text/ZuText.h"
#include "base/util/ZuStrings.h"
#include "indexing/CMapStrToItem.h"
#include "platform/ZuContextServer.h"
#include "platform/ZuMounts.h"
#include "platform/ZuPaths.h"

#include <fmt/format.h>
#include <sqlite3.h>

#include <cstdlib>
#include <fstream>
#include <set>
#include <sstream>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

namespace {

// Follows symbolic links, since it uses stat, so a link to a folder counts as a folder. A path
// that is missing or can't be reached gives false.
bool IsDir(const std::string& s)
{
    struct stat st;
    return stat(s.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// Empty when HOME is unset or blank; callers test for that instead of falling back to a root path.
std::string HomeFolder()
{
    const char* psz = std::getenv("HOME");
    return psz != nullptr && *psz != '\0' ? zu::WithSlash(psz) : std::string();
}

std::string LocalAppData()
{
    const char* psz = std::getenv("XDG_DATA_HOME");
    // Only an absolute XDG_DATA_HOME counts. A relative one is ignored like an unset one, and the
    // folder below the home folder is used.
    if (psz != nullptr && *psz == '/') {
        return zu::WithSlash(psz);
    }
    const std::string sHome = HomeFolder();
    return sHome.empty() ? std::string() : sHome + ".local/share/";
}

// The mount entry (device, file system type) that holds sPath: the longest mount point that prefixes it.
bool FindMount(const std::string& sPath, std::string& sDevice, std::string& sFsType)
{
    std::size_t nBest = 0;
    bool bFound = false;
    // Both sides get a trailing slash before the prefix test, so a mount at /mnt/a matches
    // /mnt/a/x but not /mnt/ab. The match is on text alone: a symbolic link in sPath is not
    // followed to its real mount.
    const std::string sTarget = zu::WithSlash(sPath);
    for (const zu::MountEntry& m : zu::ReadMounts()) {
        const std::string sMountSlash = zu::WithSlash(m.sMountPoint);
        // For /home/u/ with mounts / and /home/, the prefix lengths are 1 and 6, so /home/ wins.
        // With equal lengths the later entry replaces the earlier one.
        if (sTarget.compare(0, sMountSlash.size(), sMountSlash) == 0 && sMountSlash.size() >= nBest) {
            nBest = sMountSlash.size();
            sDevice = m.sSource;
            sFsType = m.sFsType;
            bFound = true;
        }
    }
    return bFound;
}

// The /sys/dev/block/<maj>:<min> link of a device node, resolved ("" when none).
std::string SysBlockPath(const std::string& sDevice)
{
    struct stat st;
    // Sources such as tmpfs or a network share have no block device node and end here with an
    // empty result.
    if (stat(sDevice.c_str(), &st) != 0 || !S_ISBLK(st.st_mode)) {
        return "";
    }
    const std::string sLink = fmt::format("/sys/dev/block/{}:{}", major(st.st_rdev), minor(st.st_rdev));
    // readlink does not terminate its result, so one byte is kept back for the zero written below.
    // The text returned is the link's own, relative target, which is enough because the callers
    // only search it for parts of the path.
    char sz[4096];
    const ssize_t n = readlink(sLink.c_str(), sz, sizeof sz - 1);
    if (n <= 0) {
        return "";
    }
    sz[n] = '\0';
    return sz;
}

} // namespace

const std::vector<CIndexDefaults::NoiseFolder>& CIndexDefaults::NoiseFolders()
{
    return zu::DefaultNoiseFolders();
}

std::vector<std::string> CIndexDefaults::SystemOmits(const std::string& sHome)
{
    std::vector<std::string> arr = {"/proc/", "/sys/", "/dev/", "/run/", "/tmp/", "/var/cache/", "/var/tmp/"};
    // The data folder from the environment comes first, and sHome counts only when neither
    // XDG_DATA_HOME nor HOME gives one. A caller passing another home folder therefore still gets
    // the Trash of the environment's user.
    const std::string sData = LocalAppData();
    if (!sData.empty()) {
        arr.push_back(sData + "Trash/");
    } else if (!sHome.empty()) {
        arr.push_back(zu::WithSlash(sHome) + ".local/share/Trash/");
    }
    return arr;
}

// For example /home/o'neil becomes /home/o''neil/. Map keys and Add_SettingPath take this form,
// while a query with a bound parameter needs the plain path.
std::string CIndexDefaults::ForSettingPath(const std::string& sPath)
{
    return zu::SqlQuote(zu::WithSlash(sPath));
}

bool CIndexDefaults::SetDefaultPaths(CMapStrToItem& map, const std::string& sHomeIn)
{
    // What the map holds goes: unsaved items are destroyed, stored ones marked deleted.
    for (auto it = map.Items().begin(); it != map.Items().end();) {
        // Items marked earlier stay marked. A stored item must stay in the map, because its id is
        // what SaveDefaultPaths later deletes by.
        if (it->second->bDeleted) {
            ++it;
        } else if (it->second->nId < 0) {
            it = map.Items().erase(it);
        } else {
            it->second->bDeleted = true;
            ++it;
        }
    }
    const std::string sHome = sHomeIn.empty() ? HomeFolder() : zu::WithSlash(sHomeIn);
    // If a stored home folder was marked deleted just above, AddItem revives it under its old id,
    // so saving neither inserts nor deletes its row.
    if (!sHome.empty()) {
        map.AddItem(ForSettingPath(sHome), true, -1, "");
    }
    for (const auto& sOmit : SystemOmits(sHome)) {
        if (IsDir(sOmit)) {
            map.AddItem(ForSettingPath(sOmit), false, -1, "");
        }
    }
    for (const auto& n : NoiseFolders()) {
        // try_emplace leaves a name that is already in the side map alone, so a noise folder with
        // a stored id keeps that id.
        map.m_mapSide.try_emplace(n.pszName, n.nId);
    }
    // The companion's data folders only where the companion is: else they would stand as unavailable rows.
    std::vector<std::string> arrCompanion;
    if (zu::IsContextServerInstalled() && GetCompanionDataFolders(arrCompanion, nullptr)) {
        for (const auto& s : arrCompanion) {
            map.AddItem(ForSettingPath(s), true, -1, "");
        }
    }
    return true;
}

void CIndexDefaults::SaveDefaultPaths(MLiteDb& db, CMapStrToItem& map)
{
    for (const auto& [sName, p] : map.Items()) {
        // sName is already in the quoted form, so it goes to Add_SettingPath unchanged. The new
        // row's id is not read back, so the item still counts as not stored afterwards.
        if (p->nId < 0 && !p->sName.empty() && !p->bDeleted) {
            db.Add_SettingPath(p->sName, p->bInclude);
        }
    }
    for (const auto& [sName, nId] : map.m_mapSide) {
        if (nId < 0) {
            // Names in the side map are plain text, unlike the paths above, so they are quoted
            // here.
            db.Add_SettingPathOmit(zu::SqlQuote(sName));
        }
    }
    std::map<int, int> mapDeleted;
    map.GetDeletedIds(mapDeleted);
    if (!mapDeleted.empty()) {
        CIntSet set;
        for (const auto& [nId, n] : mapDeleted) {
            set.insert(nId);
        }
        db.Exec_NoRowCt("DELETE FROM SettingPath WHERE IdxPathID IN(" + MLiteDbCore::GenInClause(set) + ")");
    }
}

bool CIndexDefaults::SaveDomains(MLiteDb& db, CMapStrToItem& map)
{
    // DomainExt is deleted and written again: a failure half-way must not leave the domains without their
    // extensions, so every statement runs in one transaction and the items keep their ids on failure.
    const bool bOwnTrans = !db.IsInTrans();
    // When the caller already has a transaction open, this method neither begins, commits nor
    // rolls back. After a false result the caller must then roll back itself to undo the rows
    // written so far.
    if (bOwnTrans && !db.BeginTrans()) {
        return false;
    }
    std::vector<CMapStrItem*> arrNew;
    bool bOk = db.Exec_NoRowCt("DELETE FROM DomainExt");
    for (auto& [sName, p] : map.Items()) {
        if (!bOk) {
            break;
        }
        // A deleted domain gets no extension rows back. Its old ones went with the full delete
        // above, and its group row goes at the end.
        if (p->bDeleted) {
            continue;
        }
        if (p->nId < 0) {
            MLiteStmtPtr pIns = db.StmtGetPtr("INSERT INTO DomainGroup(Grp,Inc) VALUES(?1,?2)");
            bOk = pIns != nullptr;
            if (bOk) {
                pIns->Bind_TextStatic(1, p->sName);
                pIns->Bind_Int(2, p->bInclude ? 1 : 0);
                pIns->Step_Row();
                bOk = !pIns->HasError();
            }
            int nId = -1;
            // The id is looked up by the domain's name after the insert, because the DomainExt
            // rows below need it.
            bOk = bOk && db.QueryOneInt_s("SELECT DgID FROM DomainGroup WHERE Grp=?1", p->sName, nId) && nId > 0;
            if (!bOk) {
                break;
            }
            p->nId = nId;
            // Remembered so that a later failure can set these items back to not stored.
            arrNew.push_back(p.get());
        }
        // The set drops repeated ids, which would otherwise be inserted twice.
        std::set<int> setExt;
        std::stringstream ss(p->sText);
        std::string sPart;
        while (std::getline(ss, sPart, ',')) {
            sPart = zu::Trim(sPart);
            // Parts that are not plain digits are skipped, and at most nine digits are let
            // through, so std::stoi can't overflow. The text "3, 12,3,x,1234567890" yields 3 and
            // 12.
            if (!sPart.empty() && sPart.size() < 10 && sPart.find_first_not_of("0123456789") == std::string::npos) {
                setExt.insert(std::stoi(sPart));
            }
        }
        for (int nExt : setExt) {
            // After a failed insert the remaining ones are short-circuited, and the check at the
            // top of the item loop then ends it.
            bOk = bOk && db.Exec_NoRowCt(fmt::format("INSERT INTO DomainExt(DgID,ExtID)VALUES({},{})", p->nId, nExt));
        }
    }
    std::map<int, int> mapDeleted;
    map.GetDeletedIds(mapDeleted);
    if (bOk && !mapDeleted.empty()) {
        CIntSet set;
        for (const auto& [nId, n] : mapDeleted) {
            set.insert(nId);
        }
        bOk = db.Exec_NoRowCt("DELETE FROM DomainGroup WHERE DgID IN(" + MLiteDbCore::GenInClause(set) + ")");
    }
    if (!bOk) {
        // Without this a retry would take the items for stored ones, skip their DomainGroup insert
        // and write extension rows for ids that were rolled back.
        for (CMapStrItem* p : arrNew) {
            p->nId = -1;
        }
        if (bOwnTrans) {
            db.RollbackTrans();
        }
        return false;
    }
    // Inside a caller's transaction, true means only that the statements ran; the rows last once
    // the caller commits.
    return !bOwnTrans || db.CommitTrans();
}

// Only builds the paths and does not check that the folders exist. On false, neither arr nor
// psOldFolder has been touched.
bool CIndexDefaults::GetCompanionDataFolders(std::vector<std::string>& arr, std::string* psOldFolder)
{
    const std::string sBase = LocalAppData();
    if (sBase.empty()) {
        return false;
    }
    for (const char* psz : {"memory/", "weeklyDigest/", "sys/"}) {
        arr.push_back(sBase + "Velbrosoft/ZuContext/" + psz);
    }
    if (psOldFolder != nullptr) {
        *psOldFolder = sBase + "Velbrosoft/Zu-Finder9.50/ZuContext/";
    }
    return true;
}

// Brings the table up to date first, then the export file, and drops the old folder from both.
// pbChanged is written only on a true return, and a failure at the file leaves the table changes
// already made to the caller.
bool CIndexDefaults::AddContextServerDataPaths(MLiteDb& db, bool* pbChanged)
{
    if (!zu::IsContextServerInstalled()) {
        if (pbChanged != nullptr) {
            *pbChanged = false;
        }
        return true;
    }
    std::vector<std::string> arrFolders;
    std::string sOld;
    if (!GetCompanionDataFolders(arrFolders, &sOld)) {
        return false;
    }
    bool bTableChanged = false;
    int nOldId = -1;
    // The plain path is bound as a parameter here, so it must not go through ForSettingPath.
    if (db.QueryOneInt_s("SELECT IdxPathID FROM SettingPath WHERE IdxPath=?1", sOld, nOldId, false) && nOldId >= 1) {
        MLiteStmtPtr p = db.StmtGetPtr("DELETE FROM SettingPath WHERE IdxPath=?1");
        if (!p) {
            return false;
        }
        p->Bind_TextStatic(1, sOld);
        p->Step_Row();
        if (p->HasError()) {
            return false;
        }
        bTableChanged = true;
    }
    for (const auto& s : arrFolders) {
        // Stays 0 when the folder has no row, so both a missing row and an omitted one count as a
        // change, while a row already included does not.
        int nInclude = 0;
        db.QueryOneInt_s("SELECT IncludeFiles FROM SettingPath WHERE IdxPath=?1", s, nInclude, false);
        if (!db.Add_SettingPath(ForSettingPath(s), true)) {
            return false;
        }
        if (nInclude != 1) {
            bTableChanged = true;
        }
    }
    const std::string sFile = db.ExpFile_BuildPath("SettingPath2.cus");
    if (sFile.empty()) {
        return false;
    }
    std::ifstream in(sFile, std::ios::binary);
    if (!in) {
        // A file that does not exist needs no update and is a success. One that exists but can't
        // be opened is a failure.
        if (access(sFile.c_str(), F_OK) != 0) {
            if (pbChanged != nullptr) {
                *pbChanged = bTableChanged;
            }
            return true;
        }
        return false;
    }
    std::vector<std::string> arrLines;
    std::string sLine;
    bool bFileChanged = false;
    std::vector<bool> arrPresent(arrFolders.size(), false);
    bool bAny = false;
    while (std::getline(in, sLine)) {
        bAny = true;
        if (!sLine.empty() && sLine.back() == '\r') {
            sLine.pop_back();
        }
        // The path is the text before the first comma. It is normalised and lower-cased only for
        // comparing; the kept line goes back as it was read, apart from its carriage return.
        std::string sPath = zu::WithSlash(zu::Trim(sLine.substr(0, sLine.find(','))));
        const std::string sLower = zu::LowerText(sPath);
        if (!sPath.empty() && sLower == zu::LowerText(sOld)) {
            bFileChanged = true;
            continue;
        }
        for (std::size_t i = 0; i < arrFolders.size(); ++i) {
            if (sLower == zu::LowerText(arrFolders[i])) {
                arrPresent[i] = true;
            }
        }
        arrLines.push_back(sLine);
    }
    in.close();
    // An export file without lines is left empty; the folders are not added to it.
    if (!bAny) {
        if (pbChanged != nullptr) {
            *pbChanged = bTableChanged;
        }
        return true;
    }
    for (std::size_t i = 0; i < arrFolders.size(); ++i) {
        if (!arrPresent[i]) {
            // Only folders without a line are appended. One already listed keeps whatever follows
            // its comma.
            arrLines.push_back(arrFolders[i] + ",1");
            bFileChanged = true;
        }
    }
    // The whole file is rewritten from the kept lines, so it is opened for truncation only after
    // reading has finished and only when something differs.
    if (bFileChanged) {
        std::ofstream out(sFile, std::ios::binary | std::ios::trunc);
        if (!out) {
            return false;
        }
        for (const auto& s : arrLines) {
            out << s << "\r\n";
        }
        if (!out) {
            return false;
        }
    }
    if (pbChanged != nullptr) {
        *pbChanged = bFileChanged || bTableChanged;
    }
    return true;
}

// Judges by words in the device's sysfs path. sBus is filled on every return, and false just means
// the bus is not USB, so it is no sign of failure.
bool CIndexDefaults::GetDriveBusType(const std::string& sRoot, std::string& sBus)
{
    sBus = "Unknown";
    std::string sDevice;
    std::string sFsType;
    if (!FindMount(sRoot, sDevice, sFsType)) {
        return false;
    }
    const std::string sSys = SysBlockPath(sDevice);
    if (sSys.empty()) {
        sBus = "Virtual";
        return false;
    }
    // USB is tested first because a USB disk's path also runs through a SCSI host folder. For the
    // same reason /ata comes before /host, which is left for last.
    if (sSys.find("/usb") != std::string::npos) {
        sBus = "USB";
        return true;
    }
    if (sSys.find("/nvme") != std::string::npos) {
        sBus = "NVME";
    } else if (sSys.find("/mmc") != std::string::npos) {
        sBus = "MMC";
    } else if (sSys.find("/ata") != std::string::npos) {
        sBus = "SATA";
    } else if (sSys.find("/virtual/") != std::string::npos) {
        sBus = "Virtual";
    } else if (sSys.find("/host") != std::string::npos) {
        sBus = "SCSI";
    }
    return false;
}

bool CIndexDefaults::GetDriveTypeText(const std::string& sRoot, std::string& sType, int& nType, std::string& sBus)
{
    // Done first so that sBus is set on each of the early returns below. Its result is not needed.
    GetDriveBusType(sRoot, sBus);
    std::string sDevice;
    std::string sFsType;
    nType = 0;
    sType = "Unknown";
    if (!FindMount(sRoot, sDevice, sFsType)) {
        return false;
    }
    static const std::set<std::string> s_setNetwork = {"nfs",       "nfs4",       "cifs",       "smb3", "smbfs",
                                                       "sshfs",     "fuse.sshfs", "9p",         "afs",  "ceph",
                                                       "glusterfs", "davfs",      "fuse.rclone"};
    // Network, memory and disc file systems are recognised by type before the device is looked at,
    // since the first two have no block device to ask.
    if (s_setNetwork.count(sFsType) != 0) {
        nType = 4;
        sType = "Network";
        return false;
    }
    if (sFsType == "tmpfs" || sFsType == "ramfs") {
        nType = 6;
        sType = "RAM";
        return false;
    }
    if (sFsType == "iso9660" || sFsType == "udf") {
        nType = 5;
        sType = "CD-ROM";
        return true;
    }
    const std::string sSys = SysBlockPath(sDevice);
    if (!sSys.empty()) {
        // The whole disk's "removable" flag: /sys/dev/block/<disk> for a partition is its parent folder.
        std::string sFolder = "/sys/dev/block/" + sSys.substr(sSys.rfind("/block/") + 7);
        // For a partition whose link ends in /block/sda/sda1, the first try asks for
        // /sys/block/sda1/removable, which does not exist. The last part is then cut off, and the
        // second try reads the flag of sda.
        for (int nTry = 0; nTry < 2; ++nTry) {
            std::ifstream f("/sys/block/" + sFolder.substr(sFolder.rfind('/') + 1) + "/removable");
            int n = 0;
            if (f >> n) {
                if (n == 1) {
                    nType = 2;
                    sType = "Removable";
                    return true;
                }
                // A flag that was read and is not 1 settles the matter, so the parent is not
                // asked.
                break;
            }
            sFolder = sFolder.substr(0, sFolder.rfind('/'));
        }
    }
    // Also reached when the device has no sysfs entry or its flag can't be read.
    nType = 3;
    sType = "Local";
    return false;
}
