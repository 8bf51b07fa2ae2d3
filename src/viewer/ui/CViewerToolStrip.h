// The viewer's toolbar row: a row of tool buttons and combos that fits any width. Its controls come in
// groups; when the row is narrower than its controls need, the fold groups fold away by their fold order,
// and their controls are offered instead by the "more" button at the row's end (a button as an
// item that clicks it, a combo as a submenu of its items); they come back when the row is wide enough.
// The row's minimum width is that of the controls that never fold, so the row never forces its panel
// wider than the splitter gives it. Whether the owner shows or enables a control stays the owner's: the
// menu offers the controls that the owner shows, enabled as the owner set them.
//
// Threading: the UI thread.
#pragma once

#include <QWidget>

#include <vector>

class QHBoxLayout;
class QMenu;
class QToolButton;

class CViewerToolStrip : public QWidget
{
public:
    explicit CViewerToolStrip(QWidget* pParent);

    // Starts a new group (its controls are added to the layout it returns). nFoldOrder >= 0: the group
    // may fold, lower orders first; -1: it never folds.
    QHBoxLayout* AddGroup(int nFoldOrder, int nStretch = 0);
    // Room between groups.
    void AddSpacing(int nPixels);
    // The menu offers a button by its text rather than its tool tip (the term buttons, whose text is
    // the term with its count).
    void SetMenuShowsText(bool bOn) { m_bMenuShowsText = bOn; }
    // The number of groups folded away now.
    int FoldedGroups() const { return m_nFolded; }
    QToolButton* MoreButton() const { return m_pMore; }
    // Folds or unfolds the groups for the row's width (called on every resize; tests call it too).
    void Refold();

    QSize minimumSizeHint() const override;

protected:
    void resizeEvent(QResizeEvent* pEvent) override;

private:
    struct Group
    {
        QWidget* pWidget = nullptr;
        bool bFolds = false;
        int nFoldOrder = -1;
    };
    void FillMenu();
    int NeededWidth() const;

    QHBoxLayout* m_pRow = nullptr;
    std::vector<Group> m_arrGroups;
    QToolButton* m_pMore = nullptr;
    QMenu* m_pMenu = nullptr;
    int m_nFolded = 0;
    bool m_bRefolding = false;
    bool m_bMenuShowsText = false;
};
