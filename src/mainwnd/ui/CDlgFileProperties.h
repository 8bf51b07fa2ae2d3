// The properties of one file or folder, as the file system has them: name, folder, kind (MIME type),
// size, modified, accessed, status changed and (where the file system records it) created times, owner,
// group, permissions and a symbolic link's target. Read once when the dialog opens; OK or Escape closes.
//
// Threading: the UI thread (one stat of one file).
#pragma once

#include <QDialog>

#include <string>
#include <utility>
#include <vector>

class CDlgFileProperties : public QDialog
{
    Q_OBJECT

public:
    CDlgFileProperties(const std::string& sPath, bool bDark, QWidget* pParent = nullptr);

    // The rows shown (label, value), for the dialog and its tests; a file that cannot be read gives one
    // row "Error" with the reason.
    static std::vector<std::pair<std::string, std::string>> ReadProperties(const std::string& sPath);
};
