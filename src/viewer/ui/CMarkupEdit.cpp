// The markup text control.
#include "viewer/ui/CMarkupEdit.h"

#include "base/text/ZuText.h"

#include "viewer/CViewerTermList.h"

#include <QApplication>
#include <QComboBox>
#include <QKeyEvent>
#include <QMimeData>
#include <QPainter>
#include <QPlainTextDocumentLayout>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextLayout>
#include <QThread>

#include <algorithm>

namespace {

// A COLORREF keeps red in its lowest byte and QRgb keeps blue there, so the channels are moved one
// by one.
QColor ToQColor(COLORREF cr)
{
    return QColor(GetRValue(cr), GetGValue(cr), GetBValue(cr));
}

constexpr int kRulerMarkWidth = 16;

} // namespace

namespace {

// Ends a token for both the underlining of links and the hit test in LinkAt, so the two agree on
// where a link starts and stops. The first test covers space, tab, line ends and the other control
// characters.
bool IsLinkBreak(char16_t c)
{
    return c <= u' ' || c == u'"' || c == u'\'' || c == u'<' || c == u'>' || c == u'(' || c == u')' || c == u'[' ||
           c == u']' || c == u'{' || c == u'}' || c == u'|' || c == 0x2028;
}

bool StartsWith(std::u16string_view s, std::u16string_view p)
{
    return s.size() >= p.size() && s.substr(0, p.size()) == p;
}

// The link that starts at s[0] (s runs to the end of its token): its length, or 0.
std::size_t LinkLength(std::u16string_view s, bool& bWeb)
{
    // bWeb is written even when the result is 0, so it means something only with a length above 0.
    bWeb = StartsWith(s, u"http://") || StartsWith(s, u"https://") || StartsWith(s, u"www.");
    // A path needs a slash followed by something other than a slash or a blank, so "/" alone and
    // "//comment" are no links while "/usr" is one.
    if (!bWeb && !(s.size() >= 2 && s[0] == u'/' && s[1] != u'/' && s[1] > u' ')) {
        return 0;
    }
    // Punctuation that closes a sentence is not part of the link: "/usr/lib." has 9 units and
    // gives 8. The loop stops at 1, so a token that passed the test above never shrinks to 0.
    std::size_t n = s.size();
    while (n > 1 && (s[n - 1] == u'.' || s[n - 1] == u',' || s[n - 1] == u';' || s[n - 1] == u':' || s[n - 1] == u'!' ||
                     s[n - 1] == u'?')) {
        --n;
    }
    return n;
}

} // namespace

// The overview strip at the right edge.
class CMatchRuler : public QWidget
{
public:
    explicit CMatchRuler(CMarkupEdit* pEdit) : QWidget(pEdit), m_pEdit(pEdit) { setCursor(Qt::PointingHandCursor); }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        m_pEdit->PaintRuler(p, rect());
    }
    void mousePressEvent(QMouseEvent* pEvent) override
    {
        m_pEdit->RulerClick(static_cast<int>(pEvent->position().y()));
    }

private:
    // The control is also the parent widget and deletes this strip as its child, so the pointer
    // needs no ownership here.
    CMarkupEdit* m_pEdit;
};

// The line numbers at the left edge.
class CLineNumberArea : public QWidget
{
public:
    explicit CLineNumberArea(CMarkupEdit* pEdit) : QWidget(pEdit), m_pEdit(pEdit) {}

protected:
    void paintEvent(QPaintEvent* pEvent) override
    {
        QPainter p(this);
        m_pEdit->PaintLineNumbers(p, pEvent->rect());
    }

private:
    CMarkupEdit* m_pEdit;
};

CMarkupEdit::CMarkupEdit(QWidget* pParent) : QPlainTextEdit(pParent)
{
    setReadOnly(true);
    setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    setUndoRedoEnabled(false);
    setObjectName("MarkupEdit");
    // Both side widgets must exist before the first UpdateMargins call, which uses them without a
    // null check.
    m_pRuler = new CMatchRuler(this);
    m_pRuler->setObjectName("MatchRuler");
    m_pLineArea = new CLineNumberArea(this);
    m_pLineArea->hide();
    // Marks are made only for the text in view, so each vertical scroll has to build them for the
    // new range.
    connect(verticalScrollBar(), &QScrollBar::valueChanged, this, [this] { RefreshVisibleMarks(); });
    connect(horizontalScrollBar(), &QScrollBar::valueChanged, this, [this] { viewport()->update(); });
    // Keeps the line numbers in step with the text: a scroll moves the pixels already drawn by dy,
    // and a plain repaint request redraws the same vertical band.
    connect(this, &QPlainTextEdit::updateRequest, this, [this](const QRect& rc, int dy) {
        if (m_bLineNumbers) {
            if (dy != 0) {
                m_pLineArea->scroll(0, dy);
            } else {
                m_pLineArea->update(0, rc.y(), m_pLineArea->width(), rc.height());
            }
        }
    });
    // One more digit in the line count widens the number area, so the margins follow the block
    // count.
    connect(this, &QPlainTextEdit::blockCountChanged, this, [this] { UpdateMargins(); });
    SetWordWrap(true);
    SetPrettyPrint(false);
    UpdateMargins();
}

CMarkupEdit::~CMarkupEdit() = default;

// Uses no state of a control, only its argument, and gives SetPreparedText all it needs: the
// display text, the text for the document and the block table that links their positions.
CMarkupEdit::CPreparedText CMarkupEdit::PrepareText(const std::string& sText)
{
    CPreparedText r;
    r.sText = zu::viewer::Utf8ToDisplayLines(sText);
    // The buffer is sized for the largest document Build can write and is left uninitialized.
    // Build returns the units it wrote, and the cut to that length must come before any use, as
    // the rest holds no valid text.
    r.qDocument = QString(static_cast<qsizetype>(CDisplayBlocks::MaxDocUnits(r.sText.size())), Qt::Uninitialized);
    const std::size_t nDoc = r.blocks.Build(r.sText, reinterpret_cast<char16_t*>(r.qDocument.data()));
    r.qDocument.truncate(static_cast<qsizetype>(nDoc));
    return r;
}

void CMarkupEdit::CDocumentDeleter::operator()(QTextDocument* pDoc) const
{
    // A QObject must be deleted in the thread it belongs to. A document with no thread, or with
    // the current one, is deleted at once; for another thread the deletion is posted to its event
    // loop.
    if (pDoc == nullptr) {
        return;
    }
    if (pDoc->thread() == nullptr || pDoc->thread() == QThread::currentThread()) {
        delete pDoc;
    } else {
        pDoc->deleteLater();
    }
}

// Returned by value, so BuildDocument can run elsewhere without touching the control's own
// document.
CMarkupEdit::CDocumentStyle CMarkupEdit::DocumentStyle() const
{
    const QTextDocument* pDoc = document();
    return {pDoc->defaultFont(), pDoc->defaultTextOption(), pDoc->documentMargin()};
}

void CMarkupEdit::BuildDocument(CPreparedText& text, const CDocumentStyle& style, QThread* pTarget)
{
    DocumentPtr pDoc(new QTextDocument);
    // QPlainTextEdit accepts only a document with this layout class. The layout is a child of the
    // document and so moves and dies with it.
    pDoc->setDocumentLayout(new QPlainTextDocumentLayout(pDoc.get()));
    pDoc->setUndoRedoEnabled(false);
    pDoc->setDefaultFont(style.font);
    pDoc->setDefaultTextOption(style.option);
    pDoc->setDocumentMargin(style.dMargin);
    pDoc->setPlainText(text.qDocument);
    pDoc->setModified(false);
    if (pTarget != nullptr) {
        // The move comes last because only the thread that owns an object may push it to another
        // one; from here on the document belongs to pTarget. With a null target it stays with the
        // building thread.
        pDoc->moveToThread(pTarget);
    }
    text.pDocument = std::move(pDoc);
}

void CMarkupEdit::SetDisplayText(const std::string& sText)
{
    SetPreparedText(PrepareText(sText));
}

// Replaces text, block table, matches and document together. The block table and markup must
// describe the same text, since every later position conversion relies on it. With pFound the text
// and matches come from there and text.sText goes unused.
void CMarkupEdit::SetPreparedText(CPreparedText&& text, CTermMarkup* pFound)
{
    m_blocks = std::move(text.blocks);
    if (pFound != nullptr) {
        markup = std::move(*pFound);
    } else {
        markup.SetText(std::move(text.sText));
    }
    m_nCurPos = -1;
    // The selections hold cursors into the present document, so they are dropped before it is
    // replaced.
    setExtraSelections({});
    m_nPainted = 0;
    m_bMarksValid = false;
    const bool bBuilt = text.pDocument && text.pDocument->thread() == thread();
    // Without a ready document, a big old one would have to be cleared here by setPlainText.
    // Building the new one now lets the branch below swap the documents and hand the old one to
    // m_fnDispose.
    if (!bBuilt && m_fnDispose && document()->characterCount() > kFreshDocumentChars) {
        BuildDocument(text, DocumentStyle(), nullptr); // the large text goes whole to the disposer
    }
    // Asked again instead of reading bBuilt, because BuildDocument may just have filled
    // text.pDocument. A document that belongs to another thread is not adopted; its text goes in
    // through setPlainText.
    if (text.pDocument && text.pDocument->thread() == thread()) {
        // Built on the loading thread: the control takes it in place of its document. The style may have
        // changed meanwhile (a new font size); the document follows the control's.
        const CDocumentStyle style = DocumentStyle();
        QTextDocument* pOld = document();
        const bool bOwnOld = pOld->parent() == this; // the control frees its first document itself
        // Ownership passes from the smart pointer to the Qt parent set on the next line. That
        // parent is also what bOwnOld recognizes at the next replacement.
        QTextDocument* pDoc = text.pDocument.release();
        pDoc->setParent(this);
        if (pDoc->defaultFont() != style.font) {
            pDoc->setDefaultFont(style.font);
        }
        if (pDoc->defaultTextOption().tabStopDistance() != style.option.tabStopDistance() ||
            pDoc->defaultTextOption().wrapMode() != style.option.wrapMode()) {
            pDoc->setDefaultTextOption(style.option);
        }
        // The control must have let go of the old document before that one is moved or deleted
        // below.
        setDocument(pDoc);
        if (bOwnOld && m_fnDispose) {
            // Qt refuses to move an object that has a parent to another thread, so the parent is
            // cleared first.
            pOld->setParent(nullptr);
            pOld->moveToThread(nullptr); // no thread until the disposer's frees it
            m_fnDispose(DocumentPtr(pOld));
        } else if (bOwnOld) {
            delete pOld;
        }
        verticalScrollBar()->setValue(0);
        horizontalScrollBar()->setValue(0);
    } else {
        setPlainText(text.qDocument);
    }
    UpdateMargins();
    m_pRuler->update();
}

// Selection, matches, line starts and m_nCurPos are all counted in units of markup's text. The
// document holds extra breaks, so its cursor positions pass through TextPos on the way out and
// through DocPos on the way in.
int CMarkupEdit::SelectionStart() const
{
    return TextPos(textCursor().selectionStart());
}

int CMarkupEdit::SelectionEnd() const
{
    return TextPos(textCursor().selectionEnd());
}

std::string CMarkupEdit::DisplayTextUtf8() const
{
    return zu::viewer::DisplayToUtf8(markup.Text());
}

int CMarkupEdit::LineCount() const
{
    // At least 1 even for an empty table, as PaintRuler divides by this count.
    return std::max<int>(1, static_cast<int>(m_blocks.LineStarts().size()));
}

int CMarkupEdit::LineFromPos(int nPos) const
{
    const std::vector<int>& arr = m_blocks.LineStarts();
    const auto it = std::upper_bound(arr.begin(), arr.end(), nPos);
    return it == arr.begin() ? 0 : static_cast<int>(it - arr.begin()) - 1;
}

int CMarkupEdit::LinePos(int nLine) const
{
    const std::vector<int>& arr = m_blocks.LineStarts();
    if (arr.empty()) {
        return 0;
    }
    // Lines outside the table are pulled to the first or last one, so any number gives a valid
    // position.
    return arr[static_cast<std::size_t>(std::clamp<int>(nLine, 0, static_cast<int>(arr.size()) - 1))];
}

void CMarkupEdit::ClearMatches()
{
    markup.matches.Clear();
    m_nCurPos = -1;
    m_bMarksValid = false;
    RefreshVisibleMarks();
    m_pRuler->update();
}

void CMarkupEdit::MoveToMatch(int nRank)
{
    const CMatch* m = markup.matches.GetAt(nRank);
    if (m != nullptr) {
        ScrollTo_SetPos(m->start, m->end);
    }
}

int CMarkupEdit::ApplyMarkup(bool bJumpToFirst)
{
    markup.FindOccurrences(false);
    return ApplyFoundMarkup(bJumpToFirst);
}

// Shows the matches that markup already holds, such as those moved in by SetPreparedText, without
// searching. ApplyMarkup does the search first and then comes here. Returns the number of matches.
int CMarkupEdit::ApplyFoundMarkup(bool bJumpToFirst)
{
    m_bMarksValid = false;
    if (!markup.matches.Empty()) {
        const int s = SelectionStart();
        CMatch m;
        // Goes to the closest match before the selection, else to the closest one after it, else
        // to rank 0. With bJumpToFirst the first match has the last word.
        int nRank = markup.matches.FindNearest(s, CMatchTree::kPrev, m);
        if (nRank < 0) {
            nRank = markup.matches.FindNearest(s, CMatchTree::kNext, m);
        }
        MoveToMatch(nRank < 0 ? 0 : nRank);
        if (bJumpToFirst) {
            MoveToMatch(0);
        }
    }
    RefreshVisibleMarks();
    m_pRuler->update();
    return markup.matches.Size();
}

// Searches again with the current case setting and redraws the marks in all cases; the result only
// says whether there is a match to go to.
bool CMarkupEdit::ReMarkup(bool bScroll)
{
    markup.FindOccurrences(markup.matchCase);
    m_bMarksValid = false;
    RefreshVisibleMarks();
    m_pRuler->update();
    if (markup.matches.Empty()) {
        return false;
    }
    CMatch m;
    int nRank = markup.matches.FindNearest(0, CMatchTree::kNext, m);
    // There are matches, but none counts as next from position 0. A selection further down then
    // stays where it is and the result is false; at position 0 the first match is taken.
    if (nRank < 0) {
        if (SelectionStart() > 0) {
            return false;
        }
        nRank = 0;
    }
    if (bScroll) {
        MoveToMatch(nRank);
    }
    return true;
}

void CMarkupEdit::ScrollTo_SetPos(int nStart, int nEnd)
{
    // Qt counts a final paragraph separator that is always present, so the last valid cursor
    // position is one less than the count: "abc" counts 4 and allows 0 to 3.
    const int nMax = std::max(0, document()->characterCount() - 1);
    QTextCursor c(document());
    // The anchor goes to the start and the cursor to the end, which selects the range; equal
    // positions only place the caret.
    c.setPosition(std::clamp(DocPos(nStart), 0, nMax));
    c.setPosition(std::clamp(DocPos(nEnd), 0, nMax), QTextCursor::KeepAnchor);
    setTextCursor(c);
    centerCursor();
    // The current match is known by its start position alone. PaintRuler and paintEvent compare
    // against it, so it is set before the marks and the ruler are redrawn.
    m_nCurPos = nStart;
    RefreshVisibleMarks();
    m_pRuler->update();
}

bool CMarkupEdit::GoToFirstMatch()
{
    if (markup.matches.Empty()) {
        QApplication::beep();
        return false;
    }
    MoveToMatch(0);
    return true;
}

bool CMarkupEdit::GoToLastMatch()
{
    if (markup.matches.Empty()) {
        QApplication::beep();
        return false;
    }
    MoveToMatch(markup.matches.Size() - 1);
    return true;
}

// Steps from the start of the selection, not from m_nCurPos, so a click or a selection by the user
// changes where the search goes on.
bool CMarkupEdit::GoToNextMatch()
{
    if (markup.matches.Empty()) {
        QApplication::beep();
        return false;
    }
    const int s = SelectionStart();
    CMatch m;
    const int nRank = markup.matches.FindNearest(s, CMatchTree::kNext, m);
    if (nRank >= 0) {
        MoveToMatch(nRank);
        return true;
    }
    const CMatch* pLast = markup.matches.GetAt(markup.matches.Size() - 1);
    // No match follows, but the selection lies beyond the last one, so that one is still worth
    // showing: with the last match at 50, a selection at 60 moves back to 50 and one at 50 beeps.
    if (s > pLast->start) {
        MoveToMatch(markup.matches.Size() - 1);
        return true;
    }
    QApplication::beep(); // on the last match
    return false;
}

bool CMarkupEdit::GoToPrevMatch()
{
    if (markup.matches.Empty()) {
        QApplication::beep();
        return false;
    }
    const int s = SelectionStart();
    CMatch m;
    const int nRank = markup.matches.FindNearest(s, CMatchTree::kPrev, m);
    if (nRank >= 0) {
        MoveToMatch(nRank);
        return true;
    }
    // The mirror of GoToNextMatch: a selection ahead of the first match moves forward to it, and
    // one that sits on it beeps.
    if (s < markup.matches.GetAt(0)->start) {
        MoveToMatch(0);
        return true;
    }
    QApplication::beep(); // on the first match
    return false;
}

// Walks whole blocks from the first visible one until a block starts below the viewport. The range
// can therefore reach past the visible edge, as a block is counted in full even if only its first
// screen line shows. Without a valid block both ends are equal.
void CMarkupEdit::VisibleRange(int& nFirst, int& nLast) const
{
    QTextBlock block = firstVisibleBlock();
    nFirst = block.isValid() ? block.position() : 0;
    int nLastDoc = nFirst;
    const QPointF ptOffset = contentOffset();
    const int nHeight = viewport()->height();
    while (block.isValid()) {
        const QRectF rc = blockBoundingGeometry(block).translated(ptOffset);
        if (rc.top() > nHeight) {
            break;
        }
        nLastDoc = block.position() + block.length();
        block = block.next();
    }
    // Up to here nFirst is a document position; both results leave as text positions.
    nFirst = TextPos(nFirst);
    nLast = TextPos(nLastDoc);
}

// Builds the extra selections for the range in view only, so the cost does not grow with all
// matches in a long text. It records the range and sets m_bMarksValid, which paintEvent checks to
// see whether the marks still fit.
void CMarkupEdit::RefreshVisibleMarks()
{
    int nFirst = 0;
    int nLast = 0;
    VisibleRange(nFirst, nLast);
    m_nMarkFirst = nFirst;
    m_nMarkLast = nLast;
    m_bMarksValid = true;
    QList<QTextEdit::ExtraSelection> arrSel;
    const QColor crText = m_bDark ? QColor(13, 16, 17) : QColor(255, 255, 255);
    const CMatchTree& tree = markup.matches;
    for (int k = tree.LowerBound(nFirst); k < tree.Size(); ++k) {
        const CMatch* m = tree.GetAt(k);
        // The matches come in order of their start, so the first one past the range ends the loop.
        if (m->start > nLast) {
            break;
        }
        // An empty match has nothing to colour; PaintRuler passes over it as well.
        if (m->end <= m->start) {
            continue;
        }
        QTextEdit::ExtraSelection sel;
        sel.cursor = QTextCursor(document());
        sel.cursor.setPosition(DocPos(m->start));
        sel.cursor.setPosition(DocPos(m->end), QTextCursor::KeepAnchor);
        sel.format.setBackground(ToQColor(m->colour));
        sel.format.setForeground(crText);
        arrSel.push_back(sel);
    }
    // Counted before the links are added, so the number covers the marks of matches only.
    m_nPainted = static_cast<int>(arrSel.size());
    // Links in the visible text are underlined.
    const std::u16string& t = markup.Text();
    const QColor crLink = m_bDark ? QColor(110, 170, 255) : QColor(0, 70, 200);
    for (std::size_t i = static_cast<std::size_t>(std::max(0, nFirst));
         i < t.size() && i < static_cast<std::size_t>(nLast);) {
        // LinkLength accepts only links that begin with one of these three characters, and a link
        // can begin only at the start of a token. This cheap test spares the scan for nearly every
        // other position.
        if ((t[i] == u'/' || t[i] == u'h' || t[i] == u'w') && (i == 0 || IsLinkBreak(t[i - 1]))) {
            std::size_t e = i;
            // Runs to the end of the token even beyond nLast, so a link cut by the edge of the
            // range keeps its full length.
            while (e < t.size() && !IsLinkBreak(t[e])) {
                ++e;
            }
            bool bWeb = false;
            const std::size_t n = LinkLength(std::u16string_view(t).substr(i, e - i), bWeb);
            if (n > 1) {
                QTextEdit::ExtraSelection sel;
                sel.cursor = QTextCursor(document());
                sel.cursor.setPosition(DocPos(static_cast<int>(i)));
                sel.cursor.setPosition(DocPos(static_cast<int>(i + n)), QTextCursor::KeepAnchor);
                sel.format.setFontUnderline(true);
                sel.format.setUnderlineColor(crLink);
                arrSel.push_front(sel); // under the marks of the terms
            }
            // Nothing inside the token can start another link. Since t[i] is no break, e is above
            // i and the loop always moves on.
            i = e;
        } else {
            ++i;
        }
    }
    setExtraSelections(arrSel);
}

void CMarkupEdit::paintEvent(QPaintEvent* pEvent)
{
    int nFirst = 0;
    int nLast = 0;
    VisibleRange(nFirst, nLast);
    // Catches changes that reach the control only as a repaint, such as a resize or a new colour
    // scheme. The comparison matters: setExtraSelections asks for a repaint, and refreshing on
    // each paint would never come to rest.
    if (!m_bMarksValid || nFirst != m_nMarkFirst || nLast != m_nMarkLast) {
        RefreshVisibleMarks();
    }
    QPlainTextEdit::paintEvent(pEvent);
    // The frame of the current match.
    if (m_nCurPos >= 0 && m_nCurPos >= nFirst && m_nCurPos <= nLast) {
        CMatch m;
        // The matches may have been replaced since m_nCurPos was set, and a ruler click without
        // matches sets it too. The frame is drawn only if a match really starts there.
        if (markup.matches.FindNearest(m_nCurPos, CMatchTree::kNearest, m) >= 0 && m.start == m_nCurPos) {
            QTextCursor c(document());
            c.setPosition(DocPos(m.start));
            const QRect r1 = cursorRect(c);
            c.setPosition(std::min(DocPos(m.end), document()->characterCount() - 1));
            const QRect r2 = cursorRect(c);
            // A match that wraps has its ends at different heights and gets no frame, since one
            // rectangle could not enclose it.
            if (r1.top() == r2.top() && r2.left() > r1.left()) {
                QPainter p(viewport());
                // One pixel wider on each side than the text: ends at 40 and 90 give x 39 and
                // width 52. The painter is opened after the base class has painted, else the text
                // would cover the frame.
                const QRect rc(r1.left() - 1, r1.top(), r2.left() - r1.left() + 2, r1.height());
                p.setPen(m_bDark ? QColor(255, 255, 72) : QColor(0, 0, 64));
                p.drawRect(rc);
                p.setPen(m_bDark ? Qt::white : Qt::black);
                p.drawRect(rc.adjusted(-1, -1, 1, 1));
            }
        }
    }
}

int CMarkupEdit::LineNumberWidth() const
{
    if (!m_bLineNumbers) {
        return 0;
    }
    // Counts decimal digits by division: 1234 lines pass through 1234, 123 and 12 and give 4. The
    // 8 pixels are space around the number.
    int nDigits = 1;
    for (int n = LineCount(); n >= 10; n /= 10) {
        ++nDigits;
    }
    return 8 + fontMetrics().horizontalAdvance(QLatin1Char('9')) * nDigits;
}

void CMarkupEdit::UpdateMargins()
{
    // The margins keep the text out of the strips on both sides; the two widgets are then laid
    // over the space this frees. Anything that changes the font, the line count or the line number
    // setting has to come through here.
    setViewportMargins(LineNumberWidth(), 0, kRulerMarkWidth + rulerWidth, 0);
    const QRect cr = contentsRect();
    const int nScroll = verticalScrollBar()->isVisible() ? verticalScrollBar()->width() : 0;
    // QRect::right() is the last column inside the rectangle, hence the + 1: in columns 0 to 299 a
    // strip of width w starts at 300 - w.
    m_pRuler->setGeometry(cr.right() - nScroll - (kRulerMarkWidth + rulerWidth) + 1, cr.top(),
                          kRulerMarkWidth + rulerWidth, cr.height());
    m_pLineArea->setVisible(m_bLineNumbers);
    m_pLineArea->setGeometry(cr.left(), cr.top(), LineNumberWidth(), cr.height());
}

void CMarkupEdit::resizeEvent(QResizeEvent* pEvent)
{
    QPlainTextEdit::resizeEvent(pEvent);
    UpdateMargins();
    // A new width changes the wrapping and so the text in view; the next paint rebuilds the marks.
    m_bMarksValid = false;
}

QRect CMarkupEdit::RulerRect() const
{
    return m_pRuler->geometry();
}

void CMarkupEdit::PaintRuler(QPainter& p, const QRect& rc)
{
    p.fillRect(rc, m_bDark ? QColor(0, 0, 0) : QColor(248, 253, 255));
    const int nLines = LineCount();
    const int nTop = 4;
    // The 4 pixels at the top and the height less 8 must match the values in RulerClick, or a
    // click would lead to another line than the mark under it.
    const int nTrack = std::max(1, rc.height() - 8);
    const CMatchTree& tree = markup.matches;
    if (tree.Empty()) {
        return;
    }
    const double d = static_cast<double>(tree.Size()) / nTrack;
    // Half the thickness of a mark, smaller the denser the matches are: 30 matches on 400 pixels
    // give 0.075, so t is 1 and a mark is 3 pixels high. The range is 1 to 7 pixels.
    const int t = d >= 0.1 ? 0 : d >= 0.05 ? 1 : d >= 0.01 ? 2 : 3;
    int nCurY = -1;
    QColor crCur;
    int nLastY = -1000;
    QRgb nLastColour = 0;
    for (int k = 0; k < tree.Size(); ++k) {
        const CMatch* m = tree.GetAt(k);
        if (m->end <= m->start) {
            continue;
        }
        const int nLine = LineFromPos(m->start);
        const int y = nTop + static_cast<int>(static_cast<int64_t>(nLine) * nTrack / nLines);
        const QColor cr = ToQColor(m->colour);
        // The current match is held back and painted after the loop, so no neighbouring mark
        // covers it.
        if (m->start == m_nCurPos) {
            nCurY = y;
            crCur = cr;
            continue;
        }
        if (y == nLastY && cr.rgb() == nLastColour) {
            continue; // the same mark again
        }
        nLastY = y;
        nLastColour = cr.rgb();
        p.fillRect(QRect(0, y - t, kRulerMarkWidth, 2 * t + 1), cr);
    }
    if (nCurY >= 0) {
        // Two frames in opposite shades keep the mark visible on any match colour; the arrow
        // stands to the right of the marks and points at it.
        const QColor crPen = m_bDark ? Qt::white : Qt::black;
        const QRect rcMark(0, nCurY - t, kRulerMarkWidth, 2 * t + 1);
        p.fillRect(rcMark, crCur);
        p.setPen(crPen);
        p.drawRect(rcMark.adjusted(-2, -2, 1, 1));
        p.setPen(m_bDark ? Qt::black : Qt::white);
        p.drawRect(rcMark.adjusted(-3, -3, 2, 2));
        const QPoint pts[3] = {QPoint(kRulerMarkWidth + 18, nCurY - 6), QPoint(kRulerMarkWidth + 18, nCurY + 6),
                               QPoint(kRulerMarkWidth + 1, nCurY)};
        p.setPen(crPen);
        p.setBrush(crCur);
        p.drawPolygon(pts, 3);
    }
}

bool CMarkupEdit::RulerClick(int nY)
{
    const int nLines = LineCount();
    const int nTrack = std::max(1, m_pRuler->height() - 8);
    const int nLine = CViewerTermList::RulerLineFromY(nLines, nY, 4, nTrack);
    if (nLine < 0) {
        return false;
    }
    // Searches from one unit before the start of the line, held at 0 for the first line. Without
    // any match the view still goes there, with only a caret.
    const int p = std::max(0, LinePos(nLine) - 1);
    CMatch m;
    if (markup.matches.FindNearest(p, CMatchTree::kNearest, m) >= 0) {
        ScrollTo_SetPos(m.start, m.end);
    } else {
        ScrollTo_SetPos(p, p);
    }
    return true;
}

void CMarkupEdit::PaintLineNumbers(QPainter& p, const QRect& rc)
{
    p.fillRect(rc, m_bDark ? QColor(20, 22, 24) : QColor(236, 240, 244));
    p.setPen(m_bDark ? QColor(120, 126, 136) : QColor(120, 124, 130));
    // A number at each screen line that starts a line of the text (a block may hold several).
    QTextBlock block = firstVisibleBlock();
    int nTop = static_cast<int>(blockBoundingGeometry(block).translated(contentOffset()).top());
    while (block.isValid() && nTop <= rc.bottom()) {
        const int nBottom = nTop + static_cast<int>(blockBoundingRect(block).height());
        const QTextLayout* pLayout = block.layout();
        if (block.isVisible() && nBottom >= rc.top() && pLayout != nullptr) {
            for (int i = 0; i < pLayout->lineCount(); ++i) {
                const QTextLine line = pLayout->lineAt(i);
                const int nPos = TextPos(block.position() + line.textStart());
                const int nLine = LineFromPos(nPos);
                // Only the screen line whose first unit is the start of a text line gets a number;
                // a continuation maps to the same nLine but to a later position.
                if (LinePos(nLine) != nPos) {
                    continue; // a wrapped part of a line
                }
                const int y = nTop + static_cast<int>(line.y());
                if (y > rc.bottom()) {
                    break;
                }
                p.drawText(0, y, m_pLineArea->width() - 4, static_cast<int>(line.height()), Qt::AlignRight,
                           QString::number(nLine + 1));
            }
        }
        block = block.next();
        nTop = nBottom;
    }
}

void CMarkupEdit::SetDarkMode(bool bDark)
{
    m_bDark = bDark;
    markup.darkMode = bDark;
    QPalette pal = palette();
    const QColor crBack = bDark ? QColor(7, 7, 7) : QColor(248, 253, 255);
    const QColor crText = bDark ? QColor(203, 208, 219) : QColor(0, 0, 0);
    pal.setColor(QPalette::Base, crBack);
    pal.setColor(QPalette::Text, crText);
    pal.setColor(QPalette::Window, crBack);
    setPalette(pal);
    // The text colour on the marks depends on the mode, so the stored selections are out of date;
    // the repaint requested next rebuilds them.
    m_bMarksValid = false;
    viewport()->update();
    m_pRuler->update();
    m_pLineArea->update();
}

void CMarkupEdit::SetLineNumbers(bool bOn)
{
    m_bLineNumbers = bOn;
    UpdateMargins();
}

void CMarkupEdit::SetWordWrap(bool bOn)
{
    setLineWrapMode(bOn ? QPlainTextEdit::WidgetWidth : QPlainTextEdit::NoWrap);
    setHorizontalScrollBarPolicy(bOn ? Qt::ScrollBarAlwaysOff : Qt::ScrollBarAsNeeded);
    m_bMarksValid = false;
}

void CMarkupEdit::SetPrettyPrint(bool bOn)
{
    // The distance is stored in pixels of the present font, so a font change calls for a new
    // computation, and SetFontFromCombo calls this after setFont.
    setTabStopDistance(fontMetrics().horizontalAdvance(QLatin1Char(' ')) * (bOn ? 4 : 8));
}

void CMarkupEdit::InitFontCombo(QComboBox* pCombo)
{
    m_pFontCombo = pCombo;
    if (pCombo == nullptr) {
        return;
    }
    pCombo->clear();
    for (int n : {7, 8, 9, 10, 12, 13, 14, 16, 18}) {
        // SetFontFromCombo reads the size back from this text as the part after the first space,
        // so the form "Font 12" must stay as it is in both places.
        pCombo->addItem(QString("Font %1").arg(n));
    }
    pCombo->setCurrentText("Font 12");
}

bool CMarkupEdit::SetFontFromCombo(int& nPoints, int& nPixels, int& nEighths)
{
    if (m_pFontCombo == nullptr) {
        return false;
    }
    const QString s = m_pFontCombo->currentText();
    const int nPts = s.section(' ', 1).toInt();
    // toInt gives 0 for text that is no number, so an odd entry ends here with the three results
    // and the font untouched.
    if (nPts <= 0) {
        return false;
    }
    nPoints = nPts;
    // Points to pixels at 72 points per inch, where adding 36 rounds to the nearest: 8 points at
    // 96 dpi give (768 + 36) / 72 = 11.
    nPixels = (nPts * logicalDpiY() + 36) / 72;
    nEighths = nPts * 8;
    // Compared before setFont below, after which the old size would be gone.
    const bool bChanged = nPts != m_nFontPoints || font().pointSize() != nPts;
    QFont f = font();
    f.setPointSize(nPts);
    setFont(f);
    m_nFontPoints = nPts;
    SetPrettyPrint(tabStopDistance() < fontMetrics().horizontalAdvance(QLatin1Char(' ')) * 6);
    UpdateMargins();
    m_bMarksValid = false;
    if (SelectionEnd() > 0) {
        ensureCursorVisible();
    }
    return bChanged;
}

// Widens nPos to its whole token in both directions and tests that as a link. The two strings are
// written only on success, while bWeb may change in either case.
bool CMarkupEdit::LinkAt(int nPos, std::string& sFolder, std::string& sName, bool& bWeb) const
{
    const std::u16string& t = markup.Text();
    if (nPos < 0 || static_cast<std::size_t>(nPos) >= t.size() || IsLinkBreak(t[nPos])) {
        return false;
    }
    std::size_t a = static_cast<std::size_t>(nPos);
    while (a > 0 && !IsLinkBreak(t[a - 1])) {
        --a;
    }
    std::size_t e = static_cast<std::size_t>(nPos);
    while (e < t.size() && !IsLinkBreak(t[e])) {
        ++e;
    }
    const std::u16string_view tok = std::u16string_view(t).substr(a, e - a);
    const std::size_t n = LinkLength(tok, bWeb);
    // The token may end in punctuation that LinkLength cut off: in "/tmp/a.txt," the link has 10
    // units, so position 10, the comma, is not on it.
    if (n == 0 || static_cast<std::size_t>(nPos) >= a + n) {
        return false;
    }
    const std::string sLink = zu::viewer::DisplayToUtf8(tok.substr(0, n));
    const auto nSlash = sLink.rfind('/');
    sFolder = nSlash == std::string::npos ? std::string() : sLink.substr(0, nSlash + 1);
    sName = nSlash == std::string::npos ? sLink : sLink.substr(nSlash + 1);
    return true;
}

void CMarkupEdit::mousePressEvent(QMouseEvent* pEvent)
{
    m_ptPress = pEvent->position().toPoint();
    QPlainTextEdit::mousePressEvent(pEvent);
}

void CMarkupEdit::mouseMoveEvent(QMouseEvent* pEvent)
{
    QPlainTextEdit::mouseMoveEvent(pEvent);
    // The link cursor is looked up only while no button is held, so dragging a selection does not
    // switch it.
    if (pEvent->buttons() == Qt::NoButton) {
        std::string sFolder, sName;
        bool bWeb = false;
        const int nPos = TextPos(cursorForPosition(pEvent->position().toPoint()).position());
        viewport()->setCursor(LinkAt(nPos, sFolder, sName, bWeb) ? Qt::PointingHandCursor : Qt::IBeamCursor);
    }
}

void CMarkupEdit::mouseReleaseEvent(QMouseEvent* pEvent)
{
    QPlainTextEdit::mouseReleaseEvent(pEvent);
    // The base class has finished the selection by now. A release with text selected reports that
    // and never opens a link, even if it ends on one.
    if (textCursor().hasSelection()) {
        emit SelectionDone();
        return;
    }
    // A click (no drag) on a link.
    if (pEvent->button() == Qt::LeftButton && (pEvent->position().toPoint() - m_ptPress).manhattanLength() < 4) {
        std::string sFolder, sName;
        bool bWeb = false;
        if (LinkAt(TextPos(cursorForPosition(pEvent->position().toPoint()).position()), sFolder, sName, bWeb)) {
            emit LinkClicked(sFolder, sName, bWeb);
        }
    }
}

// F3 and Ctrl+F are handled before the base class sees them; F3 with Ctrl or Shift goes backwards.
void CMarkupEdit::keyPressEvent(QKeyEvent* pEvent)
{
    if (pEvent->key() == Qt::Key_F3) {
        if (pEvent->modifiers() & (Qt::ControlModifier | Qt::ShiftModifier)) {
            GoToPrevMatch();
        } else {
            GoToNextMatch();
        }
        return;
    }
    if (pEvent->key() == Qt::Key_F && (pEvent->modifiers() & Qt::ControlModifier)) {
        emit FindFocus();
        return;
    }
    QPlainTextEdit::keyPressEvent(pEvent);
}

// A view into markup's text, not a copy: it holds only until that text changes. The ends are
// clamped to the text, and the end also to the start, so the length is never negative.
std::u16string_view CMarkupEdit::SelectedUnits() const
{
    const int nSize = static_cast<int>(markup.Text().size());
    const int nStart = std::clamp(SelectionStart(), 0, nSize);
    const int nEnd = std::clamp(SelectionEnd(), nStart, nSize);
    return std::u16string_view(markup.Text())
        .substr(static_cast<std::size_t>(nStart), static_cast<std::size_t>(nEnd - nStart));
}

std::string CMarkupEdit::SelectedTextUtf8() const
{
    return zu::viewer::DisplayToUtf8(SelectedUnits());
}

QMimeData* CMarkupEdit::createMimeDataFromSelection() const
{
    // The text as it is: without the breaks the document holds and with its own line ends.
    const std::u16string_view s = SelectedUnits();
    auto* pData = new QMimeData;
    // fromUtf16 copies the units, so the clipboard data does not depend on markup's text. Qt takes
    // over the returned object.
    pData->setText(QString::fromUtf16(s.data(), static_cast<qsizetype>(s.size())));
    return pData;
}

void CMarkupEdit::insertFromMimeData(const QMimeData* pSource)
{
    // Only plain text comes in; with cleanPaste also without control characters and with '\n' line ends.
    QString s = pSource->text();
    if (cleanPaste) {
        // The cleaning works on a std::string, so the text goes to UTF-8 and back.
        s = QString::fromStdString(zu::CleanPastedText(s.toStdString()));
    }
    insertPlainText(s);
}
