// A popup menu with a title line, themed dark or light; commands are small ids, returned by Track.
//
// Threading: the UI thread.
#pragma once

#include <QMenu>

#include <string>

class CTitleMenu : public QMenu
{
    Q_OBJECT

public:
    explicit CTitleMenu(QWidget* pParent = nullptr);

    void SetTitle(const std::string& sTitle);
    void SetDark(bool bDark);
    // Adds a command (checked when bChecked).
    QAction* AppendItem(int nId, const std::string& sText, bool bChecked = false, bool bEnabled = true);
    void AppendSeparator() { addSeparator(); }
    // Shows the menu at a global point; the chosen command's id, or 0 when dismissed.
    int Track(const QPoint& ptGlobal);
};
