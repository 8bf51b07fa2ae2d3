// The stand-in viewer pane.
#include "mainwnd/ui/CFileViewerStub.h"
#include "platform/ZuRegularFile.h"

#include "base/index/CFullTextTypes.h"
#include "kit/CTheme.h"
#ifdef ZU_MAINWND_HAS_VIEWER
#include "mainwnd/ui/viewer/CFileViewerPane.h"
#endif

#include <QFileInfo>
#include <QLabel>
#include <QLocale>
#include <QPlainTextEdit>
#include <QVBoxLayout>

#include <fstream>
#include <strings.h>

namespace {

// Picks which viewer pane the window gets and supplies a plain fallback pane that shows one file
// or one text at a time. Make asks the installed factory first and otherwise builds the pane
// chosen at build time, so SetFactory affects just the panes made after it. In the fallback pane,
// ShowFile fills title, status and text and keeps the joined path in m_sShown to skip a repeated
// request. Clear and ShowTextTab empty that path, which makes the next ShowFile read the file
// again.
IFileViewerPane::Factory& FactorySlot()
{
    // Built on the first call, so a factory can be installed even while other static objects are
    // still being constructed.
    static IFileViewerPane::Factory s_fn;
    return s_fn;
}

} // namespace

bool IFileViewerPane::IsAVFileExt(const std::string& sExt)
{
    return CFullTextTypes::IsMediaFileExt(sExt);
}

void IFileViewerPane::SetFactory(Factory fn)
{
    FactorySlot() = std::move(fn);
}

std::unique_ptr<IFileViewerPane> IFileViewerPane::Make(const Context& ctx)
{
    if (FactorySlot()) {
        return FactorySlot()(ctx);
    }
#ifdef ZU_MAINWND_HAS_VIEWER
    return std::make_unique<CFileViewerPane>(ctx.pParent, ctx.pSettings, ctx.pDb, ctx.pNotify);
#else
    return std::make_unique<CFileViewerStub>(ctx.pParent);
#endif
}

CFileViewerStub::CFileViewerStub(QWidget* pParent) : QWidget(pParent)
{
    setObjectName("FileViewer");
    auto* pLayout = new QVBoxLayout(this);
    pLayout->setContentsMargins(6, 4, 6, 4);
    m_pTitle = new QLabel(this);
    m_pTitle->setWordWrap(true);
    m_pTitle->setTextInteractionFlags(Qt::TextSelectableByMouse);
    m_pStatus = new QLabel(this);
    m_pText = new QPlainTextEdit(this);
    m_pText->setReadOnly(true);
    m_pText->setLineWrapMode(QPlainTextEdit::NoWrap);
    pLayout->addWidget(m_pTitle);
    pLayout->addWidget(m_pStatus);
    pLayout->addWidget(m_pText, 1);
}

void CFileViewerStub::Clear(bool)
{
    m_pTitle->clear();
    m_pStatus->clear();
    m_pText->clear();
    m_sShown.clear();
    m_bMessage = false;
}

void CFileViewerStub::ShowFile(int64_t, const std::string& sFolder, const std::string& sName, int nLoader, bool)
{
    const std::string sPath = sFolder + sName;
    // The path alone decides: new search terms, another loader or changed contents do not refresh
    // a file that is already shown.
    if (sPath == m_sShown) {
        return;
    }
    m_sShown = sPath;
    m_nLoader = nLoader;
    // The label renders HTML, so a name such as "a<b>.txt" must be escaped or part of it would be
    // taken as a tag. Passing both values in one arg() call also keeps a "%2" inside a file name
    // from being replaced.
    m_pTitle->setText(
        QString("<b>%1</b><br>%2")
            .arg(QString::fromStdString(sName).toHtmlEscaped(), QString::fromStdString(sFolder).toHtmlEscaped()));
    QFileInfo info(QString::fromStdString(sPath));
    m_bMessage = !info.exists();
    if (m_bMessage) {
        m_pStatus->setText("The file cannot be found; it may have been moved or deleted. Reindex to update the index.");
        m_pText->clear();
        return;
    }
    QString sTerms;
    // The comma goes before each term but the first: "red" and "blue" give "red, blue".
    for (const std::string& s : m_arrTerms) {
        sTerms += (sTerms.isEmpty() ? "" : ", ") + QString::fromStdString(s);
    }
    m_pStatus->setText(QString("%1 bytes, modified %2%3")
                           .arg(QLocale().toString(info.size()), info.lastModified().toString("yyyy-MM-dd HH:mm"),
                                sTerms.isEmpty() ? QString() : "  ·  terms: " + sTerms));
    // A bounded read: the first 64 KB, shown as text when it holds no NUL bytes.
    std::string sData;
    std::string sError;
    if (!zu::ReadRegularFile(sPath, 65536, sData, sError)) {
        m_pText->setPlainText(QString::fromStdString(sError));
        return;
    }
    if (sData.find('\0') != std::string::npos) {
        m_pText->setPlainText("(binary file)");
    } else {
        // The 64 KB limit can fall inside a multi-byte character, which then shows as a
        // replacement character at the end.
        m_pText->setPlainText(QString::fromUtf8(sData.data(), static_cast<int>(sData.size())));
    }
}

void CFileViewerStub::ShowTextTab(const std::string& sText, const std::string& sTabName, bool, bool)
{
    m_sShown.clear();
    m_pTitle->setText(QString("<b>%1</b>").arg(QString::fromStdString(sTabName).toHtmlEscaped()));
    m_pStatus->clear();
    QString s = QString::fromStdString(sText);
    s.replace("\r\n", "\n");
    m_pText->setPlainText(s);
}

void CFileViewerStub::ApplyTheme(bool bDark)
{
    m_pStatus->setStyleSheet(QString("color: %1;").arg(CTheme::Css(CTheme::kForeInactive, bDark)));
}

void CFileViewerStub::SetStatusLabel(const std::string& sText)
{
    m_pStatus->setText(QString::fromStdString(sText));
}
