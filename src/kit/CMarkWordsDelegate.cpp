// A list's text cells with the search words marked.
#include "kit/CMarkWordsDelegate.h"

#include "kit/CTheme.h"

#include <QApplication>
#include <QPainter>
#include <QRegularExpression>

#include <algorithm>

namespace {

// The pattern of one search word: its literal parts escaped, '*' any run of word characters, '?' one.
QString WordPattern(const std::string& sWord)
{
    // Builds the pattern one character at a time. "te?t*" becomes "te\wt\w*", so a wildcard cannot
    // run across a space or a dash.
    QString sOut;
    bool bLiteral = false;
    for (const QChar ch : QString::fromStdString(sWord)) {
        if (ch == '*') {
            sOut += "\\w*";
        } else if (ch == '?') {
            sOut += "\\w";
        } else {
            // Escaped so that signs with a meaning in a pattern match themselves: "c++" looks for
            // two plus signs.
            sOut += QRegularExpression::escape(QString(ch));
            bLiteral = bLiteral || ch.isLetterOrNumber();
        }
    }
    // Without a letter or digit the result is a null string, which MarkRanges skips. Otherwise a
    // lone "*" would mark whole words throughout the cell.
    return bLiteral ? sOut : QString();
}

} // namespace

void CMarkWordsDelegate::SetWords(const std::vector<std::string>& arrWords)
{
    m_arrWords = arrWords;
}

std::vector<std::pair<int, int>> CMarkWordsDelegate::MarkRanges(const QString& sText,
                                                                const std::vector<std::string>& arrWords)
{
    std::vector<std::pair<int, int>> arr;
    for (const std::string& sWord : arrWords) {
        // The empty test has to come first, because the first character is read right after it.
        if (sWord.empty() || sWord[0] == '#') {
            continue;
        }
        // A leading '-' is dropped, so "-draft" marks "draft". A lone "-" leaves an empty pattern
        // and is skipped below.
        const QString sPattern = WordPattern(sWord[0] == '-' ? sWord.substr(1) : sWord);
        if (sPattern.isEmpty()) {
            continue;
        }
        // With Unicode properties on, \w also covers accented and non-Latin letters; without them
        // a wildcard would stop at the first one.
        const QRegularExpression re(sPattern, QRegularExpression::CaseInsensitiveOption |
                                                  QRegularExpression::UseUnicodePropertiesOption);
        for (auto it = re.globalMatch(sText); it.hasNext();) {
            const QRegularExpressionMatch m = it.next();
            if (m.capturedLength() > 0) {
                arr.emplace_back(static_cast<int>(m.capturedStart()), static_cast<int>(m.capturedLength()));
            }
        }
    }
    // The runs arrive word by word, not by position. The join below compares a run only with the
    // last joined one, which needs them in order of start.
    std::sort(arr.begin(), arr.end());
    std::vector<std::pair<int, int>> arrJoined;
    for (const auto& r : arr) {
        // Runs that merely touch are joined too: (0,3) and (3,2) give (0,5).
        if (!arrJoined.empty() && r.first <= arrJoined.back().first + arrJoined.back().second) {
            // The larger end counts, since a run may lie inside the one before: (0,10) followed by
            // (2,3) stays (0,10).
            const int nEnd = std::max(arrJoined.back().first + arrJoined.back().second, r.first + r.second);
            arrJoined.back().second = nEnd - arrJoined.back().first;
        } else {
            arrJoined.push_back(r);
        }
    }
    return arrJoined;
}

void CMarkWordsDelegate::paint(QPainter* pPainter, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    if (m_arrWords.empty() || !m_setColumns.count(index.column())) {
        QStyledItemDelegate::paint(pPainter, option, index);
        return;
    }
    QStyleOptionViewItem opt(option);
    initStyleOption(&opt, index);
    const QString sText = opt.text;
    // The test uses the full text, so a cell without a match goes to the base class with the
    // untouched option.
    if (MarkRanges(sText, m_arrWords).empty()) {
        QStyledItemDelegate::paint(pPainter, option, index);
        return;
    }
    const QWidget* pWidget = opt.widget;
    QStyle* pStyle = pWidget ? pWidget->style() : QApplication::style();
    // The style draws the cell without its text, which is then drawn run by run below. Left in
    // place, the text would be painted twice.
    opt.text.clear();
    pStyle->drawControl(QStyle::CE_ItemViewItem, &opt, pPainter, pWidget); // background and selection

    const int nMargin = pStyle->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, pWidget) + 1;
    const QRect rc =
        pStyle->subElementRect(QStyle::SE_ItemViewItemText, &opt, pWidget).adjusted(nMargin, 0, -nMargin, 0);
    const QFontMetrics fm(opt.font);
    // Marks are searched again in this shortened text, because positions found in sText may lie
    // past the cut.
    const QString sShown = fm.elidedText(sText, opt.textElideMode, rc.width());
    const bool bDark = opt.palette.color(QPalette::Base).lightness() < 128;
    const bool bSelected = opt.state & QStyle::State_Selected;
    const QColor crText = opt.palette.color(bSelected ? QPalette::HighlightedText : QPalette::Text);

    pPainter->save();
    pPainter->setFont(opt.font);
    pPainter->setClipRect(rc);
    int nX = rc.left();
    int nAt = 0;
    // Draws one run at nX and moves nX on by its width, so the calls must go from left to right.
    // Empty runs, such as the gap before a mark at the very start, are ignored.
    const auto drawRun = [&](int nFrom, int nLen, bool bMark) {
        if (nLen <= 0) {
            return;
        }
        const QString sRun = sShown.mid(nFrom, nLen);
        const int nWidth = fm.horizontalAdvance(sRun);
        const QRect rcRun(nX, rc.top(), nWidth, rc.height());
        if (bMark) {
            pPainter->fillRect(rcRun.adjusted(0, 2, 0, -2), CTheme::Color(CTheme::kMarkBk, bDark));
            pPainter->setPen(CTheme::Color(CTheme::kMarkText, bDark));
        } else {
            pPainter->setPen(crText);
        }
        pPainter->drawText(rcRun, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, sRun);
        nX += nWidth;
    };
    // For "see cat run" with the mark (4,3), this draws 0 to 4 plain and 4 to 7 marked; the call
    // after the loop draws the rest from 7.
    for (const auto& [nStart, nLen] : MarkRanges(sShown, m_arrWords)) {
        drawRun(nAt, nStart - nAt, false);
        drawRun(nStart, nLen, true);
        nAt = nStart + nLen;
    }
    drawRun(nAt, static_cast<int>(sShown.size()) - nAt, false);
    pPainter->restore();
}
