// The kit's message box: window form, terminal form and the scripted answers of tests.
#include "kit/MMessageBox.h"

#include "kit/KitTheme.h"
#include "kit/KitWindow.h"

#include <QApplication>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFontDatabase>
#include <QHBoxLayout>
#include <QLabel>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStyle>
#include <QThread>
#include <QVBoxLayout>

#include <mutex>
#include <string>

namespace {

// Puts a question to the user and returns the number of the chosen button. DoSmall and DoBig both
// go through Run, which lets a queued scripted answer end the call, then picks either a Qt window
// or the terminal form of the headless CUserMessage. The window path turns the style's button set
// into ButtonDef rows, whose order ties push buttons, default index and escape index to the
// answers. The display choice is one process-wide value behind a mutex, while the script is kept
// by CUserMessage.
struct ButtonDef
{
    QDialogButtonBox::StandardButton nButton;
    const char* pszName; // object name, for tests that click it
    int nValue;          // the box's answer
};

// The buttons of a style's set (CUserMessage::ButtonsOf), first (affirmative) button first.
std::vector<ButtonDef> ButtonsOf(unsigned nStyle)
{
    std::vector<ButtonDef> arr;
    // Buttons are matched by label text, and a label other than these four becomes the OK button;
    // the answer value still comes from CUserMessage.
    for (const CUserMessage::Button& button : CUserMessage::ButtonsOf(nStyle)) {
        const std::string sLabel = button.pszLabel;
        if (sLabel == "Yes") {
            arr.push_back({QDialogButtonBox::Yes, "btnYes", button.nValue});
        } else if (sLabel == "Retry") {
            arr.push_back({QDialogButtonBox::Retry, "btnRetry", button.nValue});
        } else if (sLabel == "No") {
            arr.push_back({QDialogButtonBox::No, "btnNo", button.nValue});
        } else if (sLabel == "Cancel") {
            arr.push_back({QDialogButtonBox::Cancel, "btnCancel", button.nValue});
        } else {
            arr.push_back({QDialogButtonBox::Ok, "btnOk", button.nValue});
        }
    }
    return arr;
}

size_t DefaultIndex(unsigned nStyle, size_t nButtons)
{
    return CUserMessage::DefaultIndex(nStyle, nButtons);
}

// Escape and the close box: Cancel where the set has one, else its last button (No, or OK alone).
size_t EscapeIndex(const std::vector<ButtonDef>& arrButtons)
{
    for (size_t i = 0; i < arrButtons.size(); ++i) {
        if (arrButtons[i].nValue == IDCANCEL) {
            return i;
        }
    }
    // For Yes/No the values are 1 and 7, so the loop finds no IDCANCEL and index 1 (No) is
    // returned. The set must not be empty, since size() - 1 would wrap around.
    return arrButtons.size() - 1;
}

QString BoxText(const std::string& sText)
{
    QString s = QString::fromStdString(sText);
    // The pair goes first: replacing a lone '\r' before it would turn each "\r\n" into two line
    // breaks.
    s.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    s.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    return s;
}

// What the kit keeps beside the shared script of CUserMessage: whether boxes may show windows.
struct DisplayChoice
{
    std::mutex mutex;
    MMessageBox::EDisplay nDisplay = MMessageBox::EDisplay::Auto;
};

DisplayChoice& TheDisplay()
{
    static DisplayChoice s_display;
    return s_display;
}

} // namespace

MMessageBox::MMessageBox(const std::string& sText, bool bDark, unsigned nStyle, QWidget* pParent)
    : m_sText(sText), m_bDark(bDark), m_nStyle(nStyle), m_pParent(pParent)
{
}

int MMessageBox::DoSmall()
{
    return Run(false);
}

int MMessageBox::DoBig()
{
    return Run(true);
}

CUserMessage MMessageBox::Headless() const
{
    // Built anew on each call, so a title set after construction is picked up.
    CUserMessage box(m_sText, m_bDark, m_nStyle);
    box.SetTitle(m_sTitle);
    return box;
}

int MMessageBox::DefaultAnswer() const
{
    return Headless().DefaultAnswer();
}

int MMessageBox::Run(bool bBig)
{
    int nAnswer = 0;
    // The script is asked before any display check, so a queued answer is used on any thread and
    // under any display choice.
    if (Headless().TakeScripted(nAnswer)) {
        return nAnswer;
    }
    EDisplay nDisplay;
    {
        DisplayChoice& display = TheDisplay();
        // The lock covers only the copy; held while the box is open, it would block SetDisplay
        // until the user answered.
        std::lock_guard<std::mutex> lock(display.mutex);
        nDisplay = display.nDisplay;
    }
    // A window needs the widget application, and its thread.
    QCoreApplication* pApp = QCoreApplication::instance();
    // The cast gives null for a missing instance or a plain QCoreApplication, and && then skips
    // pApp->thread().
    const bool bApp = qobject_cast<QApplication*>(pApp) && QThread::currentThread() == pApp->thread();
    bool bWindow = false;
    // Window accepts the "offscreen" platform too, but still falls back to the terminal without a
    // QApplication or off its thread. For Terminal neither branch applies and bWindow stays false.
    if (nDisplay == EDisplay::Window) {
        bWindow = bApp;
    } else if (nDisplay == EDisplay::Auto) {
        bWindow = bApp && QGuiApplication::platformName() != QLatin1String("offscreen");
    }
    return bWindow ? RunWindow(bBig) : Headless().ShowOnTerminal();
}

int MMessageBox::RunWindow(bool bBig)
{
    const std::vector<ButtonDef> arrButtons = ButtonsOf(m_nStyle);
    const size_t nDefault = DefaultIndex(m_nStyle, arrButtons.size());
    const size_t nEscape = EscapeIndex(arrButtons);
    const bool bTopMost = (m_nStyle & (MB_SYSTEMMODAL | MB_TOPMOST)) != 0;
    const QString sText = BoxText(m_sText);
    const QString sTitle = QString::fromStdString(m_sTitle);

    QMessageBox::Icon nIcon = QMessageBox::NoIcon;
    // SP_CustomBase stands for "no icon" here; the big box tests for it before it adds an icon
    // label.
    QStyle::StandardPixmap nPixmap = QStyle::SP_CustomBase;
    switch (m_nStyle & MB_ICONMASK) {
    case MB_ICONHAND:
        nIcon = QMessageBox::Critical;
        nPixmap = QStyle::SP_MessageBoxCritical;
        break;
    case MB_ICONQUESTION:
        nIcon = QMessageBox::Question;
        nPixmap = QStyle::SP_MessageBoxQuestion;
        break;
    case MB_ICONEXCLAMATION:
        nIcon = QMessageBox::Warning;
        nPixmap = QStyle::SP_MessageBoxWarning;
        break;
    case MB_ICONASTERISK:
        nIcon = QMessageBox::Information;
        nPixmap = QStyle::SP_MessageBoxInformation;
        break;
    default:
        break;
    }

    if (!bBig) {
        QMessageBox box(m_pParent);
        box.setObjectName(QStringLiteral("MMessageBox"));
        box.setWindowTitle(sTitle);
        box.setTextFormat(Qt::PlainText);
        box.setText(sText);
        box.setIcon(nIcon);
        std::vector<QPushButton*> arrPush;
        for (const ButtonDef& def : arrButtons) {
            // Both Qt enums give the standard buttons the same values, so the cast keeps the
            // button's meaning.
            QPushButton* pButton = box.addButton(static_cast<QMessageBox::StandardButton>(def.nButton));
            pButton->setObjectName(QString::fromLatin1(def.pszName));
            // Same order as arrButtons, so one index serves both lists, here for default and
            // escape and below for the answer.
            arrPush.push_back(pButton);
        }
        box.setDefaultButton(arrPush[nDefault]);
        box.setEscapeButton(arrPush[nEscape]);
        zu::kit::ApplyTheme(&box, m_bDark);
        if (bTopMost) {
            zu::kit::SetWindowFlag(&box, Qt::WindowStaysOnTopHint, true);
        }
        box.exec();
        for (size_t i = 0; i < arrPush.size(); ++i) {
            if (box.clickedButton() == arrPush[i]) {
                return arrButtons[i].nValue;
            }
        }
        return arrButtons[nEscape].nValue;
    }

    // The big box: the text in a read-only, scrolling, fixed-pitch field (help texts line up in columns).
    QDialog dlg(m_pParent);
    dlg.setObjectName(QStringLiteral("MMessageBoxBig"));
    dlg.setWindowTitle(sTitle);
    auto* pLayout = new QVBoxLayout(&dlg);
    auto* pRow = new QHBoxLayout;
    if (nPixmap != QStyle::SP_CustomBase) {
        auto* pIcon = new QLabel(&dlg);
        pIcon->setPixmap(dlg.style()->standardIcon(nPixmap).pixmap(32, 32));
        pIcon->setAlignment(Qt::AlignTop);
        pRow->addWidget(pIcon);
    }
    auto* pEdit = new QPlainTextEdit(&dlg);
    pEdit->setObjectName(QStringLiteral("txtMessage"));
    pEdit->setReadOnly(true);
    pEdit->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    pEdit->setPlainText(sText);
    pRow->addWidget(pEdit, 1);
    // The row was created without a parent; adding it hands its ownership to the dialog's layout.
    pLayout->addLayout(pRow, 1);
    auto* pButtons = new QDialogButtonBox(&dlg);
    int nAnswer = arrButtons[nEscape].nValue;
    for (size_t i = 0; i < arrButtons.size(); ++i) {
        QPushButton* pButton = pButtons->addButton(arrButtons[i].nButton);
        pButton->setObjectName(QString::fromLatin1(arrButtons[i].pszName));
        pButton->setDefault(i == nDefault);
        const int nValue = arrButtons[i].nValue;
        // dlg and nAnswer are captured by reference because both outlive exec(); nValue is copied
        // because it ends with its loop pass.
        QObject::connect(pButton, &QPushButton::clicked, &dlg, [&dlg, &nAnswer, nValue]() {
            nAnswer = nValue;
            // Every button ends with Accepted, even No and Cancel, so the result of exec() tells a
            // click from a closed dialog. A click on Cancel gives Accepted with nAnswer 2, while
            // Escape gives Rejected and the escape button's value.
            dlg.done(QDialog::Accepted);
        });
    }
    pLayout->addWidget(pButtons);
    dlg.resize(760, 520);
    zu::kit::ApplyTheme(&dlg, m_bDark);
    if (bTopMost) {
        zu::kit::SetWindowFlag(&dlg, Qt::WindowStaysOnTopHint, true);
    }
    if (dlg.exec() != QDialog::Accepted) {
        return arrButtons[nEscape].nValue; // Escape or the close box
    }
    return nAnswer;
}

void MMessageBox::SetDisplay(EDisplay nDisplay)
{
    DisplayChoice& display = TheDisplay();
    std::lock_guard<std::mutex> lock(display.mutex);
    display.nDisplay = nDisplay;
}

void MMessageBox::SetTerminalStream(std::ostream* pStream)
{
    CUserMessage::SetTerminalStream(pStream);
}

void MMessageBox::SetNextAnswer(int nAnswer)
{
    CUserMessage::SetNextAnswer(nAnswer);
}

void MMessageBox::ClearScript()
{
    CUserMessage::ClearScript();
}

int MMessageBox::PendingAnswers()
{
    return CUserMessage::PendingAnswers();
}

std::vector<std::string> MMessageBox::ScriptedTexts()
{
    return CUserMessage::ScriptedTexts();
}
