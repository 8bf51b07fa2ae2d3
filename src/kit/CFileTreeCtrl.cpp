// The folder tree of explore mode.
#include "kit/CFileTreeCtrl.h"

#include <QDir>
#include <QFileInfo>
#include <QFileSystemModel>
#include <QHeaderView>
#include <QHelpEvent>
#include <QPainter>
#include <QScrollBar>
#include <QStyledItemDelegate>
#include <QToolTip>

// Paints a row's background and text in the colours the tree's colour function gives it.
class CFileTreeDelegate : public QStyledItemDelegate
{
public:
    // The tree is parent as well as colour source, so Qt deletes the delegate along with it.
    explicit CFileTreeDelegate(CFileTreeCtrl* pTree) : QStyledItemDelegate(pTree), m_pTree(pTree) {}

    void paint(QPainter* pPainter, const QStyleOptionViewItem& option, const QModelIndex& idx) const override
    {
        // The base paint calls initStyleOption, which asks for the colours again, so the colour
        // function runs at least twice per painted row and has to be quick.
        const CFileTreeCtrl::RowColors colors = m_pTree->ColorsOf(idx);
        QStyleOptionViewItem opt(option);
        // Filled before the base class paints, so that text and selection highlight lie on top. An
        // invalid colour leaves the default look.
        if (colors.crBack.isValid()) {
            pPainter->fillRect(option.rect, colors.crBack);
        }
        if (colors.crText.isValid()) {
            opt.palette.setColor(QPalette::Text, colors.crText);
            opt.palette.setColor(QPalette::WindowText, colors.crText);
        }
        QStyledItemDelegate::paint(pPainter, opt, idx);
    }

protected:
    void initStyleOption(QStyleOptionViewItem* pOption, const QModelIndex& idx) const override
    {
        QStyledItemDelegate::initStyleOption(pOption, idx);
        const CFileTreeCtrl::RowColors colors = m_pTree->ColorsOf(idx);
        // Set after the base call, which may put the model's own foreground colour into the
        // palette.
        if (colors.crText.isValid()) {
            pOption->palette.setColor(QPalette::Text, colors.crText);
        }
    }

private:
    CFileTreeCtrl* m_pTree;
};

// Joins a file system model, the colouring delegate and the history. Each change of the current
// row, by mouse, keyboard or SelectLocalFolderFile, passes through the currentChanged handler
// below, which records history, expands folders and emits selectedPathChanged.
CFileTreeCtrl::CFileTreeCtrl(QWidget* pParent) : QTreeView(pParent)
{
    m_pModel = new QFileSystemModel(this);
    m_pModel->setFilter(QDir::AllDirs | QDir::NoDotAndDotDot);
    m_pModel->setRootPath("/");
    setModel(m_pModel);
    // Column 0 is the name; the other columns are hidden.
    for (int i = 1; i < m_pModel->columnCount(); ++i) {
        hideColumn(i);
    }
    header()->hide();
    setItemDelegate(new CFileTreeDelegate(this));
    // The model reads folders in the background, and rows that arrive late push the current one
    // out of place. It is centred again after each load until the user scrolls or clicks.
    connect(m_pModel, &QFileSystemModel::directoryLoaded, this, [this] {
        if (m_bKeepInView && currentIndex().isValid()) {
            scrollTo(currentIndex(), QAbstractItemView::PositionAtCenter);
        }
    });
    connect(verticalScrollBar(), &QScrollBar::sliderPressed, this, [this] { m_bKeepInView = false; });
    // Connected after setModel, because setModel gives the view a new selection model.
    connect(selectionModel(), &QItemSelectionModel::currentChanged, this,
            [this](const QModelIndex& cur, const QModelIndex& prev) {
                // Back and Forward keep the history themselves and set m_bNavigating to skip this
                // part. The first selection has no previous row and records nothing. Any other
                // move drops the forward list, as in a browser.
                if (!m_bNavigating && prev.isValid()) {
                    m_arrBack.push_back(m_pModel->filePath(prev).toStdString());
                    m_arrForward.clear();
                }
                if (m_bAutoExpand && cur.isValid() && m_pModel->isDir(cur)) {
                    expand(cur);
                }
                emit selectedPathChanged();
            });
}

void CFileTreeCtrl::SetShowFiles(bool bShow)
{
    m_bShowFiles = bShow;
    ApplyFilter();
}

void CFileTreeCtrl::SetNameFilters(const std::vector<std::string>& arrPatterns)
{
    QStringList arr;
    for (const std::string& s : arrPatterns) {
        arr << QString::fromStdString(s);
    }
    m_pModel->setNameFilterDisables(false); // files that do not match are left out, not greyed
    m_pModel->setNameFilters(arr);
}

std::vector<std::string> CFileTreeCtrl::NameFilters() const
{
    std::vector<std::string> arr;
    for (const QString& s : m_pModel->nameFilters()) {
        arr.push_back(s.toStdString());
    }
    return arr;
}

void CFileTreeCtrl::SetShowHidden(bool bShow)
{
    m_bShowHidden = bShow;
    ApplyFilter();
}

// Builds the filter anew from both flags, so the setters can be called in any order. AllDirs
// exempts folders from the name filters: a pattern such as *.txt thins out the files, while the
// folders leading to them stay.
void CFileTreeCtrl::ApplyFilter()
{
    QDir::Filters f = QDir::AllDirs | QDir::NoDotAndDotDot;
    if (m_bShowFiles) {
        f |= QDir::Files;
    }
    if (m_bShowHidden) {
        f |= QDir::Hidden;
    }
    m_pModel->setFilter(f);
    // The model applies a new filter to the folders it has read already on its next sort, which it
    // would only run from the event loop: run it now, so that a folder the old filter hid can be
    // selected at once.
    m_pModel->sort(0, Qt::AscendingOrder);
}

std::string CFileTreeCtrl::GetSelectedPath() const
{
    const QModelIndex idx = currentIndex();
    if (!idx.isValid()) {
        return "";
    }
    std::string s = m_pModel->filePath(idx).toStdString();
    // Folders are returned with a trailing slash and files without. The root already ends in one,
    // so it stays "/" and does not become "//".
    if (m_pModel->isDir(idx) && (s.empty() || s.back() != '/')) {
        s += '/';
    }
    return s;
}

// Returns false and leaves the selection alone when the path does not exist, is hidden from the
// tree or is unknown to the model.
bool CFileTreeCtrl::SelectLocalFolderFile(const std::string& sPath)
{
    QString s = QString::fromStdString(sPath);
    // Turns "/usr//" into "/usr"; the size test keeps the root "/" from becoming empty.
    while (s.size() > 1 && s.endsWith('/')) {
        s.chop(1);
    }
    if (!QFileInfo::exists(s)) {
        return false;
    }
    // A path below a hidden folder is not in the tree while hidden folders are not shown.
    if (!m_bShowHidden && s.contains("/.")) {
        return false;
    }
    const QModelIndex idx = m_pModel->index(s);
    if (!idx.isValid()) {
        return false;
    }
    // Runs the currentChanged handler before it returns, which is why Back and Forward can simply
    // set m_bNavigating around this method.
    setCurrentIndex(idx);
    scrollTo(idx);
    return true;
}

void CFileTreeCtrl::SelectDefault()
{
    SelectLocalFolderFile(QDir::homePath().toStdString());
}

// With A and B behind and C current, C goes onto the forward list, B is selected and only A
// remains behind. False means that there was no history or that the folder could not be selected.
bool CFileTreeCtrl::Back()
{
    if (m_arrBack.empty()) {
        return false;
    }
    // Taken before the selection moves, since GetSelectedPath reads the current row.
    m_arrForward.push_back(GetSelectedPath());
    // Without the flag the handler would add this move to m_arrBack and clear the forward entry
    // just pushed.
    m_bNavigating = true;
    const bool bOk = SelectLocalFolderFile(m_arrBack.back());
    m_arrBack.pop_back();
    m_bNavigating = false;
    return bOk;
}

// The mirror of Back: the current path goes onto m_arrBack and the last forward entry is selected.
bool CFileTreeCtrl::Forward()
{
    if (m_arrForward.empty()) {
        return false;
    }
    m_arrBack.push_back(GetSelectedPath());
    m_bNavigating = true;
    const bool bOk = SelectLocalFolderFile(m_arrForward.back());
    m_arrForward.pop_back();
    m_bNavigating = false;
    return bOk;
}

void CFileTreeCtrl::SetColorFn(ColorFn fn)
{
    m_fnColor = std::move(fn);
    // Colours are not stored but asked for at each paint, so a repaint is enough to apply the new
    // function.
    viewport()->update();
}

// Adds the slash without asking whether the row is a folder, unlike GetSelectedPath.
std::string CFileTreeCtrl::FolderOf(const QModelIndex& idx) const
{
    std::string sFolder = m_pModel->filePath(idx).toStdString();
    if (sFolder.empty() || sFolder.back() != '/') {
        sFolder += '/';
    }
    return sFolder;
}

// Used by the delegate for painting and by FolderColors for lookups by path. Without a function or
// a valid row it returns a default RowColors.
CFileTreeCtrl::RowColors CFileTreeCtrl::ColorsOf(const QModelIndex& idx) const
{
    if (!m_fnColor || !idx.isValid()) {
        return {};
    }
    return m_fnColor(m_pModel->fileInfo(idx), FolderOf(idx));
}

std::string CFileTreeCtrl::TipOf(const QModelIndex& idx) const
{
    if (!m_fnTip || !idx.isValid()) {
        return "";
    }
    return m_fnTip(m_pModel->fileInfo(idx), FolderOf(idx));
}

std::string CFileTreeCtrl::FolderTip(const std::string& sPath) const
{
    return TipOf(IndexOf(sPath));
}

bool CFileTreeCtrl::viewportEvent(QEvent* pEvent)
{
    // Mouse events over the rows arrive here, those on the scroll bar do not; hence the separate
    // sliderPressed connection. The event still goes on to QTreeView below.
    if (pEvent->type() == QEvent::MouseButtonPress || pEvent->type() == QEvent::Wheel) {
        m_bKeepInView = false; // the user looks elsewhere now
    }
    if (pEvent->type() == QEvent::ToolTip && m_fnTip) {
        const auto* pHelp = static_cast<QHelpEvent*>(pEvent);
        const QModelIndex idx = indexAt(pHelp->pos());
        const std::string sTip = TipOf(idx);
        // An empty tip also removes the one still showing for another row.
        if (sTip.empty()) {
            QToolTip::hideText();
        } else {
            // The rectangle makes Qt hide the tip once the mouse leaves this row.
            QToolTip::showText(pHelp->globalPos(), QString::fromStdString(sTip), viewport(), visualRect(idx));
        }
        // Marks the event as handled, so the default tooltip does not appear as well. Without a
        // tip function the base class deals with it.
        return true;
    }
    return QTreeView::viewportEvent(pEvent);
}

// Trims slashes as SelectLocalFolderFile does but leaves the selection alone. An unknown path
// gives an invalid index, which the callers turn into false, an empty tip or default colours.
QModelIndex CFileTreeCtrl::IndexOf(const std::string& sPath) const
{
    QString s = QString::fromStdString(sPath);
    while (s.size() > 1 && s.endsWith('/')) {
        s.chop(1);
    }
    return m_pModel->index(s);
}

bool CFileTreeCtrl::IsExpanded(const std::string& sPath) const
{
    const QModelIndex idx = IndexOf(sPath);
    return idx.isValid() && isExpanded(idx);
}

CFileTreeCtrl::RowColors CFileTreeCtrl::FolderColors(const std::string& sPath) const
{
    return ColorsOf(IndexOf(sPath));
}
