// The folder tree of explore mode: the local file system from the root, folders only unless files are
// asked for; selecting a path, reading the selected one, and back and forward through the folders
// selected before.
//
// Threading: the UI thread (the file system model reads folders on its own thread).
#pragma once

#include <QColor>
#include <QTreeView>

#include <functional>
#include <string>
#include <vector>

class QFileInfo;
class QFileSystemModel;

class CFileTreeCtrl : public QTreeView
{
    Q_OBJECT

public:
    explicit CFileTreeCtrl(QWidget* pParent = nullptr);

    void SetShowFiles(bool bShow);
    // The files listed while files are shown: those matching one of the wildcard patterns ("*.log"); empty,
    // every file. Folders are always listed.
    void SetNameFilters(const std::vector<std::string>& arrPatterns);
    std::vector<std::string> NameFilters() const;
    // Hidden folders (names starting with '.') in the tree or not (the default).
    void SetShowHidden(bool bShow);
    bool IsShowingHidden() const { return m_bShowHidden; }
    // The selected folder or file ("" when none); a folder ends with '/'.
    std::string GetSelectedPath() const;
    // Selects a folder or file; false when it does not exist, or lies below a hidden folder while hidden
    // folders are not shown.
    bool SelectLocalFolderFile(const std::string& sPath);
    // Selects the user's home folder.
    void SelectDefault();
    // With auto-expand on (the default), a folder that becomes the selection shows its subfolders too;
    // off, only the way to it is opened.
    void SetAutoExpand(bool bOn) { m_bAutoExpand = bOn; }
    bool AutoExpand() const { return m_bAutoExpand; }
    // The folder's row shows its subfolders.
    bool IsExpanded(const std::string& sPath) const;
    // While on, the selected row is scrolled back into view each time the tree has read a folder (the rows
    // read after a selection push it away), until the user clicks or scrolls. Off by default.
    void SetKeepSelectionInView(bool bOn) { m_bKeepInView = bOn; }
    bool Back();
    bool Forward();

    // The colours of one folder row: text and background, each invalid for the tree's own.
    struct RowColors
    {
        QColor crText, crBack;
    };
    // Colours the rows through fn (none: the plain tree). fn runs while the rows are painted, so it must be
    // quick: it gets what the tree already knows of the folder and reads nothing else from disk.
    using ColorFn = std::function<RowColors(const QFileInfo& info, const std::string& sFolder)>;
    void SetColorFn(ColorFn fn);
    // The colours a folder's row is painted with, for the tests.
    RowColors FolderColors(const std::string& sPath) const;
    // The tooltip of a folder's row from fn (same arguments as the colour function; "" or no function:
    // no tooltip). Like the colours, fn must be quick.
    using TipFn = std::function<std::string(const QFileInfo& info, const std::string& sFolder)>;
    void SetTipFn(TipFn fn) { m_fnTip = std::move(fn); }
    std::string FolderTip(const std::string& sPath) const;

signals:
    void selectedPathChanged();

protected:
    // Shows the tooltip of the row under the mouse.
    bool viewportEvent(QEvent* pEvent) override;

private:
    QFileSystemModel* m_pModel = nullptr;
    std::vector<std::string> m_arrBack, m_arrForward;
    bool m_bNavigating = false;
    bool m_bShowFiles = false;
    bool m_bShowHidden = false;
    bool m_bAutoExpand = true;
    bool m_bKeepInView = false;
    ColorFn m_fnColor;
    TipFn m_fnTip;

    QModelIndex IndexOf(const std::string& sPath) const;
    friend class CFileTreeDelegate;
    RowColors ColorsOf(const QModelIndex& idx) const;
    std::string TipOf(const QModelIndex& idx) const;
    std::string FolderOf(const QModelIndex& idx) const;

    void ApplyFilter();
};
