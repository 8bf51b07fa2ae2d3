// The checksum dialog.
#include "tools/ui/CDlgVerifyChksum.h"

#include "base/util/CFileChecksum.h"
#include "kit/CTheme.h"
#include "kit/KitTheme.h"
#include "platform/CRegStore.h"

#include <QComboBox>
#include <QDesktopServices>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPalette>
#include <QPushButton>
#include <QTextBrowser>
#include <QTextDocument>
#include <QUrl>
#include <QVBoxLayout>

#include <algorithm>

namespace {

constexpr const char* kRegSection = "SOFTWARE\\VelbroSoft\\Zu-Finder\\DlgVerifyChksum";

QString Q(const std::string& s)
{
    return QString::fromStdString(s);
}

// Takes out only the plain space: "d4 1d 8c" becomes "d41d8c", 6 characters, while a tab stays and
// counts towards the length. OnChecksumChanged and OnOK both go through here, so the length that
// chose the algorithms is the length of the checksum returned.
std::string WithoutSpaces(const QString& s)
{
    std::string r = s.toStdString();
    r.erase(std::remove(r.begin(), r.end(), ' '), r.end());
    return r;
}

// The overview as HTML: every hyper word a link to itself, the rest escaped, line breaks kept.
QString OverviewHtml(const std::string& sText, const std::string& sWords)
{
    // Blank lines must not get into the list: an empty word would match at every position and the
    // scan below would never move on.
    QStringList arrWords;
    for (const QString& s : Q(sWords).split('\n')) {
        if (!s.trimmed().isEmpty()) {
            arrWords.append(s.trimmed());
        }
    }
    // Longest first, so that a word which begins another does not cut it short: with "/a" and
    // "/a/b" listed, the text "/a/b" becomes one link, not a link to "/a" with a plain "/b" after
    // it.
    std::sort(arrWords.begin(), arrWords.end(), [](const QString& a, const QString& b) { return a.size() > b.size(); });
    const QString s = Q(sText);
    QString sHtml;
    int i = 0;
    while (i < s.size()) {
        bool bLink = false;
        for (const QString& w : arrWords) {
            if (s.mid(i, w.size()) == w) {
                // A word that starts with '/' is taken as a path and gets a file URL, which the
                // click handler in OnInitDialog turns back into a path.
                QUrl url = w.startsWith('/') ? QUrl::fromLocalFile(w) : QUrl(w);
                sHtml += "<a href=\"" + url.toString().toHtmlEscaped() + "\">" + w.toHtmlEscaped() + "</a>";
                i += static_cast<int>(w.size());
                bLink = true;
                break;
            }
        }
        if (bLink) {
            continue;
        }
        const QChar c = s[i++];
        sHtml += c == '\n' ? QString("<br>") : QString(c).toHtmlEscaped();
    }
    // pre-wrap keeps runs of spaces, which HTML would otherwise fold into one.
    return "<div style=\"white-space: pre-wrap\">" + sHtml + "</div>";
}

} // namespace

std::function<void(const std::string&)> CDlgVerifyChksum::s_fnOpenLink = [](const std::string& sTarget) {
    QDesktopServices::openUrl(QUrl(Q(sTarget)));
};

CDlgVerifyChksum::CDlgVerifyChksum(bool bDark, QWidget* pParent) : MDialog(pParent)
{
    SetDarkMode(bDark);
    setObjectName("CDlgVerifyChksum");
}

// Saves the window position if OnDestroy has not done so; after that m_bSaved makes the call do
// nothing.
CDlgVerifyChksum::~CDlgVerifyChksum()
{
    SaveState();
}

// Builds the widgets, applies the theme, fills the overview and restores the geometry, in that
// order. The caller's "in" members are read here once, so setting them later does not change what
// is shown.
bool CDlgVerifyChksum::OnInitDialog()
{
    MDialog::OnInitDialog();
    const bool bDark = GetDarkMode();
    setWindowTitle("Verify Checksum: ");
    setMinimumSize(420, 260);
    setSizeGripEnabled(true);

    auto* pMain = new QVBoxLayout(this);
    QFont fLabel = font();
    fLabel.setPointSizeF(fLabel.pointSizeF() * 1.1);
    auto* pChecksumLabel = new QLabel("&Checksum To Verify", this);
    pChecksumLabel->setFont(fLabel);
    SetCtrlId(pChecksumLabel, IDC_CHECKSUM_LABEL, "checksumLabel");
    m_pChecksum = new QLineEdit(this);
    m_pChecksum->setPlaceholderText("Paste the checksum here");
    SetCtrlId(m_pChecksum, IDC_CHECKSUM, "checksum");
    pChecksumLabel->setBuddy(m_pChecksum);
    m_pHash = new QComboBox(this);
    m_pHash->setMinimumWidth(130);
    // Stays hidden until OnChecksumChanged finds an algorithm for the length.
    m_pHash->hide();
    SetCtrlId(m_pHash, IDC_HASH, "hash");
    auto* pRow = new QHBoxLayout;
    pRow->addWidget(m_pChecksum, 1);
    pRow->addWidget(m_pHash);
    pMain->addWidget(pChecksumLabel);
    pMain->addLayout(pRow);

    auto* pOverviewLabel = new QLabel("Overview", this);
    pOverviewLabel->setFont(fLabel);
    SetCtrlId(pOverviewLabel, IDC_OVERVIEW_LABEL, "overviewLabel");
    m_pOverview = new QTextBrowser(this);
    // Without this the browser would load the target of a click in place of the overview; the
    // anchorClicked handler passes the target to s_fnOpenLink instead.
    m_pOverview->setOpenLinks(false);
    SetCtrlId(m_pOverview, IDC_OVERVIEW, "overview");
    connect(m_pOverview, &QTextBrowser::anchorClicked, this, [](const QUrl& url) {
        s_fnOpenLink(url.isLocalFile() ? url.toLocalFile().toStdString() : url.toString().toStdString());
    });
    pMain->addWidget(pOverviewLabel);
    pMain->addWidget(m_pOverview, 1);

    auto* pButtons = new QHBoxLayout;
    m_pOk = new QPushButton("OK", this);
    m_pOk->setDefault(true);
    SetCtrlId(m_pOk, IDOK, "ok");
    m_pCancel = new QPushButton("Cancel", this);
    // Keeps OK the default button for Enter even when the focus is on Cancel.
    m_pCancel->setAutoDefault(false);
    SetCtrlId(m_pCancel, IDCANCEL, "cancel");
    pButtons->addStretch();
    pButtons->addWidget(m_pOk);
    pButtons->addWidget(m_pCancel);
    pMain->addLayout(pButtons);

    setTabOrder(m_pChecksum, m_pHash);
    setTabOrder(m_pHash, m_pOverview);
    setTabOrder(m_pOverview, m_pOk);
    setTabOrder(m_pOk, m_pCancel);

    setStyleSheet(CTheme::WindowStyleSheet(bDark));
    zu::kit::ApplyTheme(this, bDark);
    // The caller's background, with a text colour that reads on it.
    const bool bDarkBk = m_crOverviewBk.lightnessF() < 0.5;
    // The colours follow this box's background and not the dialog's mode: the default (248, 253,
    // 255) has a lightness of about 0.99, so dark mode too gets the light theme's text here.
    m_pOverview->setStyleSheet(QString("QTextBrowser { background: %1; color: %2; }")
                                   .arg(m_crOverviewBk.name(), CTheme::Color(CTheme::kFore, bDarkBk).name()));
    QPalette pal = m_pOverview->palette();
    pal.setColor(QPalette::Link, CTheme::Color(CTheme::kAccent, bDarkBk));
    m_pOverview->setPalette(pal);
    // A document's default style sheet applies only to HTML set after it, so this must come before
    // setHtml.
    m_pOverview->document()->setDefaultStyleSheet(
        QString("a { color: %1; }").arg(CTheme::Color(CTheme::kAccent, bDarkBk).name()));
    m_pOverview->setHtml(OverviewHtml(m_sOverview, m_sHyperWords));
    connect(m_pChecksum, &QLineEdit::textChanged, this, [this] { OnChecksumChanged(); });

    std::shared_ptr<CRegStore> pStore = CRegStore::Default();
    std::string sGeom;
    // The geometry is binary and is kept as Base64 text. With no store, no value or an empty one,
    // the dialog opens at 560 x 380.
    if (pStore && pStore->GetString(kRegSection, "WindowPos", sGeom) && !sGeom.empty()) {
        restoreGeometry(QByteArray::fromBase64(QByteArray::fromStdString(sGeom)));
    } else {
        resize(560, 380);
    }
    m_pChecksum->setFocus();
    return true;
}

// Runs on each edit and rebuilds the list from the new length, so an algorithm picked by hand is
// lost when the text changes again.
void CDlgVerifyChksum::OnChecksumChanged()
{
    const std::string s = WithoutSpaces(m_pChecksum->text());
    const std::vector<CFileChecksum::Algorithm> arr = CFileChecksum::ForLength(s.size());
    m_pHash->clear();
    for (const CFileChecksum::Algorithm& a : arr) {
        m_pHash->addItem(Q(a.sName), a.nId);
    }
    m_pHash->setVisible(!arr.empty());
    if (!arr.empty()) {
        // Filling an empty combo box selects its first entry, so the last one has to be chosen
        // explicitly.
        m_pHash->setCurrentIndex(m_pHash->count() - 1);
    }
    // The last entry decides: if it is kUnknown the list is still shown, but OK is disabled.
    const bool bKnown = !arr.empty() && arr.back().nId != CFileChecksum::kUnknown;
    m_pOk->setEnabled(bKnown);
    // A pasted checksum with a choice opens the list; typing it does not, so the keys go on to the box.
    const int nLength = static_cast<int>(s.size());
    // A paste is told by the length growing by more than one in a single edit: 0 to 32 opens the
    // list, 31 to 32 does not. A paste over a checksum of the same length gives 0 and leaves it
    // closed.
    if (bKnown && arr.size() > 1 && nLength - m_nLastLength > 1 && isVisible()) {
        m_pHash->showPopup();
    }
    // Kept up to date for unknown lengths too, so that the next difference is measured from the
    // edit just before it.
    m_nLastLength = nLength;
}

void CDlgVerifyChksum::OnOK()
{
    m_sChecksum = WithoutSpaces(m_pChecksum->text());
    // An empty list has the index -1 and must give the id -1; toInt on its missing data would give
    // 0.
    m_nHashId = m_pHash->currentIndex() >= 0 ? m_pHash->currentData().toInt() : -1;
    MDialog::OnOK();
}

void CDlgVerifyChksum::SaveState()
{
    // A null m_pChecksum means that OnInitDialog never ran, so there is no geometry worth keeping
    // and the stored one is left alone.
    if (m_bSaved || m_pChecksum == nullptr) {
        return;
    }
    m_bSaved = true;
    std::shared_ptr<CRegStore> pStore = CRegStore::Default();
    if (pStore) {
        pStore->SetString(kRegSection, "WindowPos", saveGeometry().toBase64().toStdString());
    }
}

void CDlgVerifyChksum::OnDestroy()
{
    SaveState();
    MDialog::OnDestroy();
}
