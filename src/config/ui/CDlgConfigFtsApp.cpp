// The add/edit dialog of one text-indexed extension.
#include "config/ui/CDlgConfigFtsApp.h"

#include "base/index/CFullTextTypes.h"
#include "config/ZuConfigParse.h"
#include "config/ZuConfigText.h"
#include "config/ui/ZuConfigLayout.h"
#include "kit/MMessageBox.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

namespace {

// Lets the user pick an indexer and a size limit for an extension, and hands the result back
// through the public members. The caller fills the indexer maps, the mode flags and the current
// values before the dialog opens, since OnInitDialog() builds the widgets from them. Changing the
// indexer runs OnIndexerChange(), which swaps the overview and the tip below it. OnOK() closes the
// dialog only when Accept() has taken the entries; the caller then reads m_nIndexerOut,
// m_strExtensionOut and m_nMaxSizeKb. This text is the tip for indexers that need no other notice.
constexpr const char* kTip =
    "Pro Tip:\nA Wildcard Extension may be added (containing: * or ?), but that is only used when there's no Direct "
    "Extension match.\n\nFor example: To TextIndex all logs having .log in filename (file.log1, file.log2, etc), "
    "specify a Wildcard extension of: .log* \n\nplease note: If a Direct Extension (.log) exists and the filename "
    "matches that Direct Extension (file.log), the Direct Extension overrides the Wildcard Extension.";

} // namespace

CDlgConfigFtsApp::CDlgConfigFtsApp(QWidget* pParent) : MDialog(pParent)
{
    setObjectName("DlgConfigFtsApp");
}

bool CDlgConfigFtsApp::OnInitDialog()
{
    setWindowTitle(m_bEditMode ? "Edit File Extension" : "Add File Extension");
    auto* pLayout = new QVBoxLayout(this);
    pLayout->addWidget(zu::MakeBoldLabel(this, m_bEditMode ? "Edit Extension" : "Add File Extension", 1463, 1.2));
    auto* pForm = new QFormLayout();
    m_pExt = new QLineEdit(QString::fromStdString(m_bMultiple ? "<Multiple>" : m_strExtension), this);
    // In edit mode the extension is fixed, also when it is the "<Multiple>" placeholder. Accept()
    // still copies the field's text to m_strExtensionOut, so the placeholder comes out there too.
    m_pExt->setReadOnly(m_bEditMode);
    SetCtrlId(m_pExt, 1116, "Extension");
    pForm->addRow("&Extension", m_pExt);
    m_pIndexer = new QComboBox(this);
    SetCtrlId(m_pIndexer, 1024, "Indexer");
    for (const auto& [nId, sDesc] : m_mapIndexers) {
        // The id travels as the item's data and is read back with currentData(), so the order of
        // the items does not matter. If m_nIndexer is not in the map, the combo stays on its first
        // item.
        m_pIndexer->addItem(QString::fromStdString(sDesc), nId);
        if (nId == m_nIndexer) {
            m_pIndexer->setCurrentIndex(m_pIndexer->count() - 1);
        }
    }
    pForm->addRow("&Indexer", m_pIndexer);
    if (m_bEditMode && !m_bMultiple) {
        auto* pType = new QLineEdit(QString::fromStdString(m_strFileType), this);
        pType->setReadOnly(true);
        SetCtrlId(pType, 1117, "FileType");
        pForm->addRow("File Type", pType);
    }
    pLayout->addLayout(pForm);
    m_pOverview = new QLabel(this);
    m_pOverview->setWordWrap(true);
    SetCtrlId(m_pOverview, 1239, "IndexerOverview");
    pLayout->addWidget(m_pOverview);
    m_pTip = new QLabel(kTip, this);
    m_pTip->setWordWrap(true);
    SetCtrlId(m_pTip, 1122, "Tip");
    pLayout->addWidget(m_pTip);
    auto* pSize = new QGroupBox("Maximum Text Index files size (KB)", this);
    m_pSizeBox = pSize;
    auto* pSizeLayout = new QFormLayout(pSize);
    m_pDefault = new QRadioButton("&Default", pSize);
    m_pCustom = new QRadioButton("C&ustom", pSize);
    SetCtrlId(m_pDefault, 1251, "SizeDefault");
    SetCtrlId(m_pCustom, 1078, "SizeCustom");
    // With 0 or -1 there is no custom size to show, so the field offers 4096 while "Default" is
    // checked.
    m_pCustomSize = new QLineEdit(QString::number(m_nMaxSizeKb > 0 ? m_nMaxSizeKb : 4096), pSize);
    SetCtrlId(m_pCustomSize, 1121, "CustomSize");
    pSizeLayout->addRow(m_pDefault, new QLabel(QString::fromStdString(m_strDefaultSize + " KB"), pSize));
    pSizeLayout->addRow(m_pCustom, m_pCustomSize);
    (m_nMaxSizeKb > 0 ? m_pCustom : m_pDefault)->setChecked(true);
    // Typing a size selects "Custom". textEdited is not sent for setText(), so filling the field
    // from code leaves the radio buttons alone.
    connect(m_pCustomSize, &QLineEdit::textEdited, this, [this]() { m_pCustom->setChecked(true); });
    pLayout->addWidget(pSize);
    auto* pButtons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    SetCtrlId(pButtons->button(QDialogButtonBox::Ok), IDOK, "OK");
    SetCtrlId(pButtons->button(QDialogButtonBox::Cancel), IDCANCEL, "Cancel");
    pLayout->addWidget(pButtons);
    // Connected only now because filling the combo above already changes its index, at a time when
    // the labels and the size box did not exist. The call that follows shows the texts for the
    // preselected indexer.
    connect(m_pIndexer, &QComboBox::currentIndexChanged, this, [this]() { OnIndexerChange(); });
    OnIndexerChange();
    SetDarkMode(m_bDark);
    (m_bEditMode ? static_cast<QWidget*>(m_pIndexer) : m_pExt)->setFocus();
    resize(460, sizeHint().height());
    return true;
}

void CDlgConfigFtsApp::OnIndexerChange()
{
    const int nId = m_pIndexer->currentData().toInt();
    const auto itOverview = m_mapOverviews.find(nId);
    // An indexer without an overview clears the label, so the text of the previous choice does not
    // stay.
    m_pOverview->setText(QString::fromStdString(itOverview != m_mapOverviews.end() ? itOverview->second : ""));
    if (nId == CFullTextTypes::kIFilter) {
        m_pTip->setText(zu::config::kContentFilterTip);
    } else if (!CFullTextTypes::IsbAutoIndexerCompatible(nId)) {
        m_pTip->setText("\nWarning: This Indexer is not fully compatible with the Zu-Finder AutoIndexer.  If you "
                        "enable AutoIndexer (highly recommended), please chose another Indexer.");
    } else {
        m_pTip->setText(kTip);
    }
    if (nId == 500) {
        m_pSizeBox->hide(); // a name-only indexer reads no text: no size applies
    }
}

bool CDlgConfigFtsApp::Accept(std::string& sMessage)
{
    if (m_pCustom->isChecked()) {
        int64_t n = 0;
        // The upper end, 2097151 KB, is 2147482624 bytes, the last whole KB that fits a signed
        // 32-bit number of bytes.
        const zu::config::NumberStatus st =
            zu::config::ParseIntInRange(m_pCustomSize->text().toStdString(), 1, 2097151, "The Custom size (KB)", n);
        if (!st.Ok()) {
            sMessage = st.sMessage;
            // "Custom" stays checked, so pressing OK again takes 4096 KB. The output members have
            // not been touched at this point.
            m_pCustomSize->setText("4096");
            return false;
        }
        m_nMaxSizeKb = static_cast<int>(n);
    } else {
        m_nMaxSizeKb = 0;
    }
    m_nIndexerOut = m_pIndexer->currentData().toInt();
    // Comes after the size choice so that -1 replaces whatever that gave.
    if (m_nIndexerOut == 500) {
        m_nMaxSizeKb = -1;
    }
    m_strExtensionOut = m_pExt->text().toStdString();
    return true;
}

void CDlgConfigFtsApp::OnOK()
{
    std::string sMessage;
    if (!Accept(sMessage)) {
        MMessageBox(sMessage, m_bDark, MB_OK, this).DoSmall();
        return;
    }
    EndDialog(IDOK);
}
