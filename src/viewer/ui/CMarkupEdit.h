// The text control of the file viewer (and of the tools that mark terms): a read-mostly plain-text view
// that shows a text with every occurrence of its terms highlighted in the term's colour, an overview ruler
// at its right edge with one mark per match at the height of its line and a pointer at the current match,
// optional line numbers at its left edge, word wrap and tab width options, the font-size combo and a clean
// paste that takes only plain text.
//
// The matches come from the control's CTermMarkup engine, which works in the control's own position units,
// so every match selects exactly what is on screen. Only the matches in the visible range are painted; they
// are found from the match tree on each scroll or resize, never by a scan.
//
// Positions: every position this control reports or takes is an offset of the text (the markup's units);
// the document may hold block breaks that the text does not have (CDisplayBlocks), and only this control
// converts.
//
// Threading: the UI thread; PrepareText runs on any thread.
#pragma once

#include "viewer/CDisplayBlocks.h"
#include "viewer/CTermMarkup.h"

#include <QFont>
#include <QPlainTextEdit>
#include <QTextOption>

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

class QComboBox;
class QTextDocument;
class QThread;
class CMatchRuler;
class CLineNumberArea;

class CMarkupEdit : public QPlainTextEdit
{
    Q_OBJECT

public:
    explicit CMarkupEdit(QWidget* pParent = nullptr);
    ~CMarkupEdit() override;

    // Frees a document on its own thread: at once there (or on any thread when it has none), else through
    // that thread's event loop.
    struct CDocumentDeleter
    {
        void operator()(QTextDocument* pDoc) const;
    };
    using DocumentPtr = std::unique_ptr<QTextDocument, CDocumentDeleter>;

    // A text made ready for the control: its display units and the document that shows it.
    struct CPreparedText
    {
        std::u16string sText;  // the text as the markup holds it
        QString qDocument;     // what the document holds (joins and block breaks)
        CDisplayBlocks blocks; // line starts and cuts
        DocumentPtr pDocument; // the document built from qDocument (BuildDocument), or null
    };
    // What a document needs of the control that will show it: the font, the text options (tab stops,
    // wrapping) and the margin. Read on the control's thread, used on any.
    struct CDocumentStyle
    {
        QFont font;
        QTextOption option;
        qreal dMargin = 4;
    };
    // Makes a text (UTF-8) ready: line ends become '\n' first, so that positions and offsets agree. Pure;
    // any thread.
    static CPreparedText PrepareText(const std::string& sText);
    // The style of this control's document now.
    CDocumentStyle DocumentStyle() const;
    // Builds text.pDocument from text.qDocument with the control's style, on the calling thread, and hands
    // it to pTarget (the control's thread), where SetPreparedText takes it in without building anything.
    // Any thread.
    static void BuildDocument(CPreparedText& text, const CDocumentStyle& style, QThread* pTarget);

    // Shows a text (UTF-8). The matches are freed; the term table stays.
    void SetDisplayText(const std::string& sText);
    // Shows a prepared text (no conversion on this thread; with its document built, no document work
    // either). The matches are freed and the term table stays; with pFound, the markup becomes *pFound instead, which
    // holds this text (SetText) and may hold its matches already (FindOccurrences, made on another thread).
    void SetPreparedText(CPreparedText&& text, CTermMarkup* pFound = nullptr);
    // Who frees the documents this control lets go: a large text takes long to free, so its owner can hand
    // it to another thread. The function gets the document without parent or thread and frees it (on any
    // thread). With one set, a new text also replaces a large document (kFreshDocumentChars) by a fresh
    // one instead of emptying it here. None (the default): documents are freed here.
    void SetDocumentDisposer(std::function<void(DocumentPtr)> fnDispose) { m_fnDispose = std::move(fnDispose); }
    static constexpr int kFreshDocumentChars = 64 * 1024;
    // Document position and text offset of each other (see CDisplayBlocks).
    int DocPos(int nText) const { return m_blocks.DocPos(nText); }
    int TextPos(int nDoc) const { return m_blocks.TextPos(nDoc); }
    // The selection as text offsets.
    int SelectionStart() const;
    int SelectionEnd() const;
    // The selected text as UTF-8 (as the text has it, whatever breaks the document holds).
    std::string SelectedTextUtf8() const;
    // What a copy takes: the selected text as the text has it (public for the tests).
    QMimeData* createMimeDataFromSelection() const override;
    // The text's blocks in the document (for the tests).
    const CDisplayBlocks& Blocks() const { return m_blocks; }
    // The shown text as UTF-8.
    std::string DisplayTextUtf8() const;

    // The full mark-up after a text is shown: rebuilds the matches case-insensitively, makes the match
    // nearest before the caret (else after it) the current one and, with bJumpToFirst, moves to the first
    // match. Returns the number of matches.
    int ApplyMarkup(bool bJumpToFirst);
    // The same for matches already found: only the current match and the jump.
    int ApplyFoundMarkup(bool bJumpToFirst);
    // Rebuilds with the matchCase option; with bScroll moves to the first match after offset 0. False
    // without matches.
    bool ReMarkup(bool bScroll);
    // Frees the matches (the term table stays).
    void ClearMatches();

    // Navigation: each selects a match and makes it current. False (and a beep) when nothing moved.
    bool GoToFirstMatch();
    bool GoToLastMatch();
    bool GoToPrevMatch();
    bool GoToNextMatch();
    // Selects [nStart, nEnd), scrolls it into the middle of the view and makes nStart the current position.
    void ScrollTo_SetPos(int nStart, int nEnd);
    // The start of the range last given to ScrollTo_SetPos, -1 when none.
    int CurrentPos() const { return m_nCurPos; }
    int MatchCount() const { return markup.matches.Size(); }
    // Lines of the text (at least 1), the line holding a position and the position where a line starts.
    int LineCount() const;
    int LineFromPos(int nPos) const;
    int LinePos(int nLine) const;

    // A click at nY (control coordinates) on the ruler: selects the match nearest the start of the line
    // there. False outside the ruler's track.
    bool RulerClick(int nY);

    void SetDarkMode(bool bDark);
    void SetLineNumbers(bool bOn);
    void SetWordWrap(bool bOn);
    // Pretty print: tabs as four blanks wide (else eight).
    void SetPrettyPrint(bool bOn);
    bool LineNumbers() const { return m_bLineNumbers; }

    // Fills the combo with "Font 7" .. "Font 18" (no 11, 15 or 17) and selects "Font 12".
    void InitFontCombo(QComboBox* pCombo);
    // Applies the combo's size; reports the points, the pixel height and eight times the points. False
    // without a combo or when the size did not change.
    bool SetFontFromCombo(int& nPoints, int& nPixels, int& nEighths);

    // The range of text offsets of the lines on screen.
    void VisibleRange(int& nFirst, int& nLast) const;
    // The matches painted now (the visible ones), for the tests.
    int PaintedMatchCount() const { return m_nPainted; }
    // The ruler's strip in control coordinates.
    QRect RulerRect() const;

    CTermMarkup markup;      // the term table, the options and the matches
    bool cleanPaste = false; // the text tool's paste clean-up
    int rulerWidth = 20;

    // The link around display position nPos: a web address (http://, https://, www.) or an absolute path
    // ("/..."), with trailing punctuation left out; sFolder is its part up to the last '/', sName the rest.
    // False when there is none.
    bool LinkAt(int nPos, std::string& sFolder, std::string& sName, bool& bWeb) const;

signals:
    // The user released the mouse over a selection (the viewer may take it as a find term).
    void SelectionDone();
    // The user clicked a link in the text.
    void LinkClicked(const std::string& sFolder, const std::string& sName, bool bWeb);
    // The user asked for the find box (Ctrl+F).
    void FindFocus();

protected:
    void paintEvent(QPaintEvent* pEvent) override;
    void resizeEvent(QResizeEvent* pEvent) override;
    void mousePressEvent(QMouseEvent* pEvent) override;
    void mouseReleaseEvent(QMouseEvent* pEvent) override;
    void mouseMoveEvent(QMouseEvent* pEvent) override;
    void keyPressEvent(QKeyEvent* pEvent) override;
    void insertFromMimeData(const QMimeData* pSource) override;

private:
    friend class CMatchRuler;
    friend class CLineNumberArea;
    void RefreshVisibleMarks();
    void UpdateMargins();
    void PaintRuler(QPainter& p, const QRect& rc);
    void PaintLineNumbers(QPainter& p, const QRect& rc);
    int LineNumberWidth() const;
    void MoveToMatch(int nRank);
    std::u16string_view SelectedUnits() const;

    CDisplayBlocks m_blocks; // the shown text's lines and cuts
    CMatchRuler* m_pRuler = nullptr;
    std::function<void(DocumentPtr)> m_fnDispose;
    CLineNumberArea* m_pLineArea = nullptr;
    QComboBox* m_pFontCombo = nullptr;
    int m_nCurPos = -1;
    int m_nPainted = 0;
    int m_nMarkFirst = -1; // the visible range the marks were made for
    int m_nMarkLast = -1;
    bool m_bMarksValid = false;
    bool m_bLineNumbers = false;
    bool m_bDark = false;
    int m_nFontPoints = 12;
    QPoint m_ptPress; // where the left button went down
};
