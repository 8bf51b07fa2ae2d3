// The window form of CDlgProgress: a small non-modal window with a header line, a text line, a bar, a
// status line, a detail line, an optional time line, and Cancel and Exit buttons. It only shows what
// CDlgProgress gives it and reports the two buttons through callbacks; Escape and the close box count as
// Cancel while Cancel is offered, and never close the window by themselves.
//
// Threading: UI thread only.
#pragma once

#include <QDialog>

#include <functional>

class QLabel;
class QProgressBar;
class QPushButton;

class CDlgProgressWnd : public QDialog
{
public:
    explicit CDlgProgressWnd(QWidget* pParent = nullptr);

    // Callbacks of the Cancel and Exit buttons (and of Escape / the close box, as Cancel).
    void SetOnCancel(std::function<void()> fn) { m_fnCancel = std::move(fn); }
    void SetOnExit(std::function<void()> fn) { m_fnExit = std::move(fn); }

    // nLine: 0 and 3 the text line, 1 the header, 2 the caption (window title), 4 the status, 5 the
    // detail, 6 the time line. Texts are elided in the middle to the window's width.
    void SetLine(int nLine, const QString& sText);
    // nPercent 0..100; bBusy shows a running bar without a position instead.
    void SetBar(int nPercent, bool bBusy, bool bPercentText);
    void ShowCancel(bool bShow);
    void ShowExit(bool bShow);
    // After Stop: Cancel becomes "Close", which hides the window.
    void SetFinished();

protected:
    void reject() override;
    void closeEvent(QCloseEvent* pEvent) override;

private:
    QLabel* NewLine(const char* pszName);
    QLabel* LineLabel(int nLine) const;

    QLabel* m_pHeader;
    QLabel* m_pText;
    QLabel* m_pStatus;
    QLabel* m_pDetail;
    QLabel* m_pTime;
    QProgressBar* m_pBar;
    QPushButton* m_pCancel;
    QPushButton* m_pExit;
    bool m_bFinished = false;
    std::function<void()> m_fnCancel;
    std::function<void()> m_fnExit;
};
