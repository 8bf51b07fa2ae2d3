// The window form of the progress window.
#include "kit/CDlgProgressWnd.h"

#include <QCloseEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

// Width in pixels. SetLine elides texts to 40 less, so 520, which leaves room for the layout's
// margins.
constexpr int kWindowWidth = 560;

} // namespace

// Creates every widget up front with the labels hidden; later calls only change texts, values and
// visibility. The buttons read the callbacks when clicked, so these can be set after construction.
CDlgProgressWnd::CDlgProgressWnd(QWidget* pParent) : QDialog(pParent)
{
    setObjectName(QStringLiteral("CDlgProgress"));
    setModal(false);
    setFixedWidth(kWindowWidth);
    auto* pLayout = new QVBoxLayout(this);
    m_pHeader = NewLine("lblHeader");
    QFont fontHeader = m_pHeader->font();
    fontHeader.setBold(true);
    m_pHeader->setFont(fontHeader);
    m_pText = NewLine("lblText");
    m_pBar = new QProgressBar(this);
    m_pBar->setObjectName(QStringLiteral("barProgress"));
    m_pBar->setRange(0, 100);
    m_pBar->setValue(0);
    m_pStatus = NewLine("lblStatus");
    m_pDetail = NewLine("lblDetail");
    m_pTime = NewLine("lblTime");
    pLayout->addWidget(m_pHeader);
    pLayout->addWidget(m_pText);
    pLayout->addWidget(m_pBar);
    pLayout->addWidget(m_pStatus);
    pLayout->addWidget(m_pDetail);
    pLayout->addWidget(m_pTime);

    auto* pButtons = new QHBoxLayout;
    pButtons->addStretch(1);
    m_pExit = new QPushButton(QStringLiteral("E&xit"), this);
    m_pExit->setObjectName(QStringLiteral("btnExit"));
    // Push buttons in a QDialog are auto-default unless told otherwise, and Enter could then press
    // one by accident during a run.
    m_pExit->setAutoDefault(false);
    m_pCancel = new QPushButton(QStringLiteral("Cancel"), this);
    m_pCancel->setObjectName(QStringLiteral("btnCancel"));
    m_pCancel->setAutoDefault(false);
    pButtons->addWidget(m_pExit);
    pButtons->addWidget(m_pCancel);
    pLayout->addLayout(pButtons);
    m_pExit->hide();

    // One connection serves both roles of the button: m_bFinished is tested at the click, so after
    // SetFinished the same button hides the window.
    connect(m_pCancel, &QPushButton::clicked, this, [this]() {
        if (m_bFinished) {
            hide();
        } else if (m_fnCancel) {
            m_fnCancel();
        }
    });
    connect(m_pExit, &QPushButton::clicked, this, [this]() {
        if (m_fnExit) {
            m_fnExit();
        }
    });
}

QLabel* CDlgProgressWnd::NewLine(const char* pszName)
{
    auto* pLabel = new QLabel(this);
    pLabel->setObjectName(QString::fromLatin1(pszName));
    // Without this QLabel guesses the format, and a text that looks like markup would be rendered
    // as rich text.
    pLabel->setTextFormat(Qt::PlainText);
    // Ignored keeps the width of a text out of the layout's calculation.
    pLabel->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    pLabel->hide(); // shown once it has a text
    return pLabel;
}

QLabel* CDlgProgressWnd::LineLabel(int nLine) const
{
    switch (nLine) {
    case 1:
        return m_pHeader;
    case 4:
        return m_pStatus;
    case 5:
        return m_pDetail;
    case 6:
        return m_pTime;
    default:
        return m_pText;
    }
}

void CDlgProgressWnd::SetLine(int nLine, const QString& sText)
{
    if (nLine == 2) {
        setWindowTitle(sText);
        return;
    }
    QLabel* pLabel = LineLabel(nLine);
    const int nWidth = kWindowWidth - 40;
    const QString sShown = pLabel->fontMetrics().elidedText(sText, Qt::ElideMiddle, nWidth);
    // Repeated reports of an unchanged text cost no new layout. The tooltip holds the full text
    // only when the label had to shorten it.
    if (pLabel->text() != sShown) {
        pLabel->setText(sShown);
        pLabel->setToolTip(sShown == sText ? QString() : sText);
    }
    // The layout gives a hidden label no space, so an empty line closes up.
    pLabel->setVisible(!sText.isEmpty());
}

void CDlgProgressWnd::SetBar(int nPercent, bool bBusy, bool bPercentText)
{
    if (bBusy) {
        // A range of 0 to 0 is Qt's form of a busy bar.
        m_pBar->setRange(0, 0);
        return;
    }
    // After a busy phase the maximum is 0, so the range is restored before a value such as 40 can
    // show as a position.
    if (m_pBar->maximum() != 100) {
        m_pBar->setRange(0, 100);
    }
    m_pBar->setTextVisible(bPercentText);
    m_pBar->setValue(nPercent);
}

void CDlgProgressWnd::ShowCancel(bool bShow)
{
    // Once finished the button means Close and stays visible whatever the caller asks.
    m_pCancel->setVisible(bShow || m_bFinished);
}

void CDlgProgressWnd::ShowExit(bool bShow)
{
    m_pExit->setVisible(bShow && !m_bFinished);
}

// Nothing in this class clears m_bFinished again, so a finished window stays finished.
void CDlgProgressWnd::SetFinished()
{
    m_bFinished = true;
    m_pCancel->setText(QStringLiteral("Close"));
    m_pCancel->setEnabled(true);
    m_pCancel->show();
    m_pExit->hide();
}

// QDialog calls this for Escape. The base method is not called, since it would close the dialog
// while the work goes on; with Cancel hidden the key does nothing.
void CDlgProgressWnd::reject()
{
    if (m_bFinished) {
        hide();
    } else if (m_pCancel->isVisible() && m_fnCancel) {
        m_fnCancel();
    }
}

void CDlgProgressWnd::closeEvent(QCloseEvent* pEvent)
{
    if (m_bFinished) {
        pEvent->accept();
        return;
    }
    // Refusing the event keeps the window open, and reject then treats the close box like Escape.
    pEvent->ignore();
    reject();
}
