// The kit's message box: window form, terminal form and the scripted answers of tests.
#include "kit/MMessageBox.h"

#include "kit/KitTheme.h"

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

#include <deque>
#include <iostream>
#include <mutex>

namespace {

struct ButtonDef
{
    QDialogButtonBox::StandardButton nButton;
    const char* pszName;  // object name, for tests that click it
    const char* pszLabel; // as the terminal form names it
    int nValue;           // the box's answer
};

// The buttons of a style's set, first (affirmative) button first.
std::vector<ButtonDef> ButtonsOf(unsigned nStyle)
{
    const ButtonDef ok{QDialogButtonBox::Ok, "btnOk", "OK", IDOK};
    const ButtonDef yes{QDialogButtonBox::Yes, "btnYes", "Yes", IDOK};
    const ButtonDef retry{QDialogButtonBox::Retry, "btnRetry", "Retry", IDOK};
    const ButtonDef no{QDialogButtonBox::No, "btnNo", "No", IDNO};
    const ButtonDef cancel{QDialogButtonBox::Cancel, "btnCancel", "Cancel", IDCANCEL};
    switch (nStyle & MB_TYPEMASK) {
    case MB_OKCANCEL:
        return {ok, cancel};
    case MB_YESNOCANCEL:
        return {yes, no, cancel};
    case MB_YESNO:
        return {yes, no};
    case MB_RETRYCANCEL:
        return {retry, cancel};
    default:
        return {ok};
    }
}

size_t DefaultIndex(unsigned nStyle, size_t nButtons)
{
    const size_t nIndex = (nStyle & MB_DEFMASK) >> 8;
    return nIndex < nButtons ? nIndex : 0;
}

// Escape and the close box: Cancel where the set has one, else its last button (No, or OK alone).
size_t EscapeIndex(const std::vector<ButtonDef>& arrButtons)
{
    for (size_t i = 0; i < arrButtons.size(); ++i) {
        if (arrButtons[i].nValue == IDCANCEL) {
            return i;
        }
    }
    return arrButtons.size() - 1;
}

QString BoxText(const std::string& sText)
{
    QString s = QString::fromStdString(sText);
    s.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    s.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    return s;
}

struct Script
{
    std::mutex mutex;
    std::deque<int> arrAnswers;
    std::vector<std::string> arrTexts;
    MMessageBox::EDisplay nDisplay = MMessageBox::EDisplay::Auto;
    std::ostream* pStream = nullptr;
};

Script& TheScript()
{
    static Script s_script;
    return s_script;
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

int MMessageBox::DefaultAnswer() const
{
    const std::vector<ButtonDef> arrButtons = ButtonsOf(m_nStyle);
    return arrButtons[DefaultIndex(m_nStyle, arrButtons.size())].nValue;
}

int MMessageBox::Run(bool bBig)
{
    EDisplay nDisplay;
    {
        Script& script = TheScript();
        std::lock_guard<std::mutex> lock(script.mutex);
        if (!script.arrAnswers.empty()) {
            const int nAnswer = script.arrAnswers.front();
            script.arrAnswers.pop_front();
            script.arrTexts.push_back(m_sText);
            return nAnswer;
        }
        nDisplay = script.nDisplay;
    }
    // A window needs the widget application, and its thread.
    QCoreApplication* pApp = QCoreApplication::instance();
    const bool bApp = qobject_cast<QApplication*>(pApp) && QThread::currentThread() == pApp->thread();
    bool bWindow = false;
    if (nDisplay == EDisplay::Window) {
        bWindow = bApp;
    } else if (nDisplay == EDisplay::Auto) {
        bWindow = bApp && QGuiApplication::platformName() != QLatin1String("offscreen");
    }
    return bWindow ? RunWindow(bBig) : RunTerminal();
}

int MMessageBox::RunTerminal()
{
    const std::vector<ButtonDef> arrButtons = ButtonsOf(m_nStyle);
    const ButtonDef& def = arrButtons[DefaultIndex(m_nStyle, arrButtons.size())];
    Script& script = TheScript();
    std::lock_guard<std::mutex> lock(script.mutex);
    std::ostream& out = script.pStream ? *script.pStream : std::cerr;
    out << m_sTitle << ": " << BoxText(m_sText).toStdString() << "\n"
        << "  [no display: answered " << def.pszLabel << "]\n";
    out.flush();
    return def.nValue;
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
            QPushButton* pButton = box.addButton(static_cast<QMessageBox::StandardButton>(def.nButton));
            pButton->setObjectName(QString::fromLatin1(def.pszName));
            arrPush.push_back(pButton);
        }
        box.setDefaultButton(arrPush[nDefault]);
        box.setEscapeButton(arrPush[nEscape]);
        zu::kit::ApplyTheme(&box, m_bDark);
        if (bTopMost) {
            box.setWindowFlag(Qt::WindowStaysOnTopHint, true);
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
    pLayout->addLayout(pRow, 1);
    auto* pButtons = new QDialogButtonBox(&dlg);
    int nAnswer = arrButtons[nEscape].nValue;
    for (size_t i = 0; i < arrButtons.size(); ++i) {
        QPushButton* pButton = pButtons->addButton(arrButtons[i].nButton);
        pButton->setObjectName(QString::fromLatin1(arrButtons[i].pszName));
        pButton->setDefault(i == nDefault);
        const int nValue = arrButtons[i].nValue;
        QObject::connect(pButton, &QPushButton::clicked, &dlg, [&dlg, &nAnswer, nValue]() {
            nAnswer = nValue;
            dlg.done(QDialog::Accepted);
        });
    }
    pLayout->addWidget(pButtons);
    dlg.resize(760, 520);
    zu::kit::ApplyTheme(&dlg, m_bDark);
    if (bTopMost) {
        dlg.setWindowFlag(Qt::WindowStaysOnTopHint, true);
    }
    if (dlg.exec() != QDialog::Accepted) {
        return arrButtons[nEscape].nValue; // Escape or the close box
    }
    return nAnswer;
}

void MMessageBox::SetDisplay(EDisplay nDisplay)
{
    Script& script = TheScript();
    std::lock_guard<std::mutex> lock(script.mutex);
    script.nDisplay = nDisplay;
}

void MMessageBox::SetTerminalStream(std::ostream* pStream)
{
    Script& script = TheScript();
    std::lock_guard<std::mutex> lock(script.mutex);
    script.pStream = pStream;
}

void MMessageBox::SetNextAnswer(int nAnswer)
{
    Script& script = TheScript();
    std::lock_guard<std::mutex> lock(script.mutex);
    script.arrAnswers.push_back(nAnswer);
}

void MMessageBox::ClearScript()
{
    Script& script = TheScript();
    std::lock_guard<std::mutex> lock(script.mutex);
    script.arrAnswers.clear();
    script.arrTexts.clear();
}

int MMessageBox::PendingAnswers()
{
    Script& script = TheScript();
    std::lock_guard<std::mutex> lock(script.mutex);
    return static_cast<int>(script.arrAnswers.size());
}

std::vector<std::string> MMessageBox::ScriptedTexts()
{
    Script& script = TheScript();
    std::lock_guard<std::mutex> lock(script.mutex);
    return script.arrTexts;
}
