// Draws a report list's text cells with the search words marked: every occurrence of a word (letter case
// ignored; '*' and '?' of a wildcard word stand for word characters) takes the theme's mark colours, in
// the columns given. Other cells, and cells without a match, are drawn as the style draws them. The
// theme is the list's own: its base colour says dark or light, and both come from the kit's table.
//
// Threading: the UI thread.
#pragma once

#include <QStyledItemDelegate>

#include <set>
#include <string>
#include <utility>
#include <vector>

class CMarkWordsDelegate : public QStyledItemDelegate
{
    Q_OBJECT

public:
    explicit CMarkWordsDelegate(QObject* pParent = nullptr) : QStyledItemDelegate(pParent) {}

    void SetWords(const std::vector<std::string>& arrWords);
    void SetColumns(const std::set<int>& setColumns) { m_setColumns = setColumns; }

    // The marked runs of sText as (start, length) in UTF-16 units, sorted, overlapping runs joined.
    // Tags ("#...") and words without a letter or digit mark nothing.
    static std::vector<std::pair<int, int>> MarkRanges(const QString& sText, const std::vector<std::string>& arrWords);

    void paint(QPainter* pPainter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;

private:
    std::vector<std::string> m_arrWords;
    std::set<int> m_setColumns = {0};
};
