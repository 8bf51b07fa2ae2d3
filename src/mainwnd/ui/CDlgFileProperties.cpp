// The file properties dialog.
#include "mainwnd/ui/CDlgFileProperties.h"

#include "base/util/ZuStrings.h"
#include "kit/CTheme.h"

#include <fmt/format.h>

#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QMimeDatabase>
#include <QVBoxLayout>

#include <cerrno>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Formats a time stamp in the machine's local time zone, to whole seconds; the nanosecond part of
// the stamp is dropped.
std::string TimeText(const struct statx_timestamp& ts)
{
    const std::time_t t = static_cast<std::time_t>(ts.tv_sec);
    std::tm tmLocal{};
    ::localtime_r(&t, &tmLocal);
    char sz[64];
    std::strftime(sz, sizeof sz, "%Y-%m-%d %H:%M:%S", &tmLocal);
    return sz;
}

// Gives the permission bits twice, in octal and as letters: mode 0100644 is masked to 0644 and
// becomes "0644  rw-r--r--". The setuid, setgid and sticky bits show in the octal part only, so
// 04755 reads "4755  rwxr-xr-x".
std::string ModeText(unsigned nMode)
{
    std::string s = fmt::format("{:04o}  ", nMode & 07777);
    const char* pszBits = "rwxrwxrwx";
    for (int i = 0; i < 9; ++i) {
        // The mask starts at owner read (0400) and moves one bit right each turn, in step with the
        // letters, down to execute for others (0001).
        s += (nMode & (0400u >> i)) ? pszBits[i] : '-';
    }
    return s;
}

} // namespace

std::vector<std::pair<std::string, std::string>> CDlgFileProperties::ReadProperties(const std::string& sPath)
{
    std::vector<std::pair<std::string, std::string>> arr;
    struct statx st
    {
    };
    // A symbolic link is described itself, not the file it points to, so a link whose target is
    // gone still gets its rows.
    if (::statx(AT_FDCWD, sPath.c_str(), AT_SYMLINK_NOFOLLOW, STATX_BASIC_STATS | STATX_BTIME, &st) != 0) {
        arr.emplace_back("Error", sPath + ": " + std::strerror(errno));
        return arr;
    }
    // "/home/a/b.txt" splits into name "b.txt" and folder "/home/a/", slash kept. A path without a
    // slash is all name, with an empty folder.
    const std::size_t nSlash = sPath.find_last_of('/');
    arr.emplace_back("Name", nSlash == std::string::npos ? sPath : sPath.substr(nSlash + 1));
    arr.emplace_back("Folder", nSlash == std::string::npos ? std::string() : sPath.substr(0, nSlash + 1));
    const bool bLink = S_ISLNK(st.stx_mode);
    const bool bDir = S_ISDIR(st.stx_mode);
    std::string sKind = bLink  ? "Symbolic link"
                        : bDir ? "Folder"
                               : QMimeDatabase().mimeTypeForFile(QString::fromStdString(sPath)).name().toStdString();
    arr.emplace_back("Kind", sKind);
    if (bLink) {
        std::string sTarget(4096, '\0');
        const ssize_t n = ::readlink(sPath.c_str(), sTarget.data(), sTarget.size());
        // readlink writes no terminating zero and returns the length, so the buffer is cut to it;
        // a failed call (-1) leaves an empty target.
        sTarget.resize(n > 0 ? static_cast<std::size_t>(n) : 0);
        arr.emplace_back("Target", sTarget);
    }
    arr.emplace_back("Size", zu::GroupThousands(static_cast<int64_t>(st.stx_size)) + " bytes");
    arr.emplace_back("Modified", TimeText(st.stx_mtime));
    arr.emplace_back("Accessed", TimeText(st.stx_atime));
    arr.emplace_back("Changed", TimeText(st.stx_ctime));
    // The kernel sets this bit only when the file system supplied a creation time; without it the
    // field holds no date worth showing.
    if (st.stx_mask & STATX_BTIME) {
        arr.emplace_back("Created", TimeText(st.stx_btime));
    }
    const struct passwd* pw = ::getpwuid(st.stx_uid);
    const struct group* gr = ::getgrgid(st.stx_gid);
    // An id without an entry in the user database is shown as a number; the group below works the
    // same way.
    arr.emplace_back("Owner", pw ? pw->pw_name : std::to_string(st.stx_uid));
    arr.emplace_back("Group", gr ? gr->gr_name : std::to_string(st.stx_gid));
    arr.emplace_back("Permissions", ModeText(st.stx_mode));
    return arr;
}

CDlgFileProperties::CDlgFileProperties(const std::string& sPath, bool bDark, QWidget* pParent) : QDialog(pParent)
{
    setObjectName("DlgFileProperties");
    setWindowTitle("Properties");
    setStyleSheet(CTheme::WindowStyleSheet(bDark));
    auto* pRoot = new QVBoxLayout(this);
    auto* pForm = new QFormLayout;
    // An unreadable file needs no case of its own here: its single "Error" row is shown like any
    // other.
    for (const auto& [sLabel, sValue] : ReadProperties(sPath)) {
        auto* pValue = new QLabel(QString::fromStdString(sValue), this);
        pValue->setTextInteractionFlags(Qt::TextSelectableByMouse);
        // Gives each value a name made from its label, such as "PropSize", by which the widget can
        // be found.
        pValue->setObjectName(QString::fromStdString("Prop" + sLabel));
        pForm->addRow(QString::fromStdString(sLabel + ":"), pValue);
    }
    pRoot->addLayout(pForm);
    auto* pButtons = new QDialogButtonBox(QDialogButtonBox::Ok, this);
    connect(pButtons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    pRoot->addWidget(pButtons);
    setMinimumWidth(460);
}
