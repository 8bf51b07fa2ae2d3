// The Manage Extensions dialog of the Files page.
#include "config/ui/CDlgConfigTextAdv.h"

#include "base/util/ZuStrings.h"
#include "config/ZuConfigParse.h"
#include "config/ZuConfigText.h"
#include "config/ui/CConfigSeams.h"
#include "config/ui/CDlgConfigFtsApp.h"
#include "config/ui/CDlgFileType.h"
#include "config/ui/ZuConfigLayout.h"
#include "kit/MMessageBox.h"
#include "kit/ZuFileTypeDesc.h"

#include <fmt/printf.h>

#include <QApplication>
#include <QCheckBox>
#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

// Edits the model's extension list, indexers and size limits in place, with the means to undo it
// all. The constructor copies the model's editable state, the handlers change the model directly
// and then rebuild the list through _FillList, and OnCancel puts the copies back. OnOK keeps the
// edits and adds the OneDrive choice, which stays in its check box until then. The model is held
// by reference, so it must outlive the dialog, and any further field edited here needs both a copy
// in the constructor and a restore in OnCancel.
CDlgConfigTextAdv::CDlgConfigTextAdv(CConfigFtiModel& model, QWidget* pParent) : MDialog(pParent), m_model(model)
{
    setObjectName("DlgConfigTextAdv");
    m_setPendingOrig = model.m_setPending;
    m_mapIndexerOrig = model.m_mapIndexer;
    m_mapMaxSizeOrig = model.m_mapMaxSize;
    m_nDefaultOrig = model.m_nDefaultMaxSizeKb;
    m_bOneDriveOrig = model.m_bDownloadOneDrive;
}

bool CDlgConfigTextAdv::OnInitDialog()
{
    setWindowTitle("Manage Extensions");
    auto* pLayout = new QVBoxLayout(this);
    pLayout->addWidget(zu::MakeBoldLabel(this, "Manage Extensions", 1463, 1.2));
    pLayout->addWidget(new QLabel("Extensions to search within", this));
    m_pList = zu::MakeExtList(this, {"ExtID", "Extension", "File Type", "Indexer", "Max File Size"}, 1028, "ExtList");
    m_pList->setColumnWidth(1, 100);
    m_pList->setColumnWidth(2, 180);
    m_pList->setColumnWidth(3, 170);
    connect(m_pList, &QTreeWidget::itemActivated, this, [this]() { OnEdit(); });
    zu::AttachListMenu(m_pList, {{kMenuAdd, "Add"}, {kMenuEdit, "Edit"}, {kMenuDelete, "Delete"}}, [this](int nId) {
        // Any id other than Add or Edit ends in OnDelete, so a new menu entry needs a branch of
        // its own.
        nId == kMenuAdd ? OnAdd() : nId == kMenuEdit ? OnEdit() : OnDelete();
    });
    pLayout->addWidget(m_pList, 1);
    auto* pUnlisted = new QLabel(zu::config::kUnlistedExtensionsNote, this);
    pUnlisted->setWordWrap(true);
    pUnlisted->setObjectName("UnlistedNote");
    pLayout->addWidget(pUnlisted);
    auto* pRow = new QHBoxLayout();
    m_pCount = new QLabel(this);
    SetCtrlId(m_pCount, 1249);
    pRow->addWidget(m_pCount);
    pRow->addStretch(1);
    // pfn is captured by value because the click arrives long after this function has returned and
    // its locals are gone.
    auto fnButton = [&](const char* pszText, int nId, void (CDlgConfigTextAdv::*pfn)()) {
        auto* p = new QPushButton(pszText, this);
        // Push buttons in a QDialog are auto-default unless told otherwise and may then react to
        // Enter. Turning it off keeps Enter in the list from also pressing Add or Delete.
        p->setAutoDefault(false);
        SetCtrlId(p, nId);
        connect(p, &QPushButton::clicked, this, [this, pfn]() { (this->*pfn)(); });
        pRow->addWidget(p);
        return p;
    };
    fnButton("&Add", 1041, &CDlgConfigTextAdv::OnAdd);
    fnButton("&Edit", 1466, &CDlgConfigTextAdv::OnEdit);
    fnButton("&Del", 1023, &CDlgConfigTextAdv::OnDelete);
    QPushButton* pAnalysis = fnButton("Anal&ysis", 1192, &CDlgConfigTextAdv::OnAnalysis);
    AddToolTip(pAnalysis, "Charts of the files and index records of these extensions");
    // OnAnalysis calls this hook without testing it, and relies on the button being disabled when
    // no hook is set. The test is made once, while the dialog is built.
    pAnalysis->setEnabled(static_cast<bool>(zu::config::OpenAnalysis()));
    pLayout->addLayout(pRow);
    auto* pSizeRow = new QHBoxLayout();
    pSizeRow->addWidget(new QLabel("Maximum file size (larger files are not searched within)", this));
    m_pDefault = new QLineEdit(QString::number(m_model.m_nDefaultMaxSizeKb), this);
    // The field only mirrors the model's value. Changes go through OnEditDefaultSize or
    // OnDefaultSize, and each has to update this text itself because _FillList does not.
    m_pDefault->setReadOnly(true);
    m_pDefault->setMaximumWidth(100);
    SetCtrlId(m_pDefault, 1116, "DefaultSize");
    pSizeRow->addWidget(m_pDefault);
    pSizeRow->addWidget(new QLabel("KB", this));
    auto* pEditSize = new QPushButton("Edit", this);
    pEditSize->setAutoDefault(false);
    SetCtrlId(pEditSize, 1210);
    connect(pEditSize, &QPushButton::clicked, this, [this]() { OnEditDefaultSize(); });
    pSizeRow->addWidget(pEditSize);
    m_pRestoreDefault = new QPushButton("Default", this);
    m_pRestoreDefault->setAutoDefault(false);
    SetCtrlId(m_pRestoreDefault, 1044, "RestoreDefaultSize");
    AddToolTip(m_pRestoreDefault, "Restore the maximum file size to its default");
    connect(m_pRestoreDefault, &QPushButton::clicked, this, [this]() { OnDefaultSize(); });
    pSizeRow->addWidget(m_pRestoreDefault);
    pLayout->addLayout(pSizeRow);
    m_pOneDrive = new QCheckBox("Download online-only OneDrive files for content indexing", this);
    m_pOneDrive->setChecked(m_model.m_bDownloadOneDrive);
    SetCtrlId(m_pOneDrive, 1586, "OneDrive");
    AddToolTip(m_pOneDrive, "Allows ZuFinder to download online-only OneDrive files when their contents need "
                            "indexing. This uses bandwidth and disk space. Files made online-only again may be "
                            "downloaded again when content is reindexed.");
    pLayout->addWidget(m_pOneDrive);
    auto* pButtons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    SetCtrlId(pButtons->button(QDialogButtonBox::Ok), IDOK, "OK");
    SetCtrlId(pButtons->button(QDialogButtonBox::Cancel), IDCANCEL, "Cancel");
    pLayout->addWidget(pButtons);
    _FillList();
    SetDarkMode(m_bDark);
    resize(640, 520);
    return true;
}

// Rebuilds every row from the model and then selects the row whose extension equals sSelect,
// leading dot included. Clearing deletes the old items and their selection, so callers must read
// any ids or item pointers they need beforehand.
void CDlgConfigTextAdv::_FillList(const std::string& sSelect)
{
    m_pList->clear();
    for (const CConfigFtiModel::Row& row : m_model.Rows()) {
        auto* pRow = new QTreeWidgetItem(m_pList);
        pRow->setText(0, QString::number(row.nExtID));
        // The dot is dropped for display, so ".txt" shows as "txt"; a one-character value is shown
        // whole. OnEdit puts the dot back.
        pRow->setText(1, QString::fromStdString(row.sExt.size() > 1 ? row.sExt.substr(1) : row.sExt));
        pRow->setText(2, QString::fromStdString(FileTypeOf(row.sExt)));
        pRow->setText(3, QString::fromStdString(row.sIndexer));
        pRow->setText(4, QString::fromStdString(m_model.SizeText(row.nMaxSizeKb)));
        // The indexer's id and the size in KB travel as hidden data, because columns 3 and 4 show
        // only formatted text. OnEdit reads both back from these same columns and role.
        pRow->setData(0, Qt::UserRole, row.nFtsAppID);
        pRow->setData(4, Qt::UserRole, row.nMaxSizeKb);
        if (row.sExt == sSelect) {
            m_pList->setCurrentItem(pRow);
        }
    }
    // Falls back to the first row when sSelect is empty or matches nothing, for instance after a
    // delete. An empty list keeps no current row.
    if (!m_pList->currentItem() && m_pList->topLevelItemCount() > 0) {
        m_pList->setCurrentItem(m_pList->topLevelItem(0));
    }
    m_pCount->setText(QString::fromStdString(fmt::sprintf("Total Types: %d", m_pList->topLevelItemCount())));
    m_pRestoreDefault->setVisible(m_model.m_nDefaultMaxSizeKb != kDefaultSizeKb);
}

// Descriptions are cached by extension for the life of the dialog, so the rebuild after each edit
// looks up only extensions it has not met before.
std::string CDlgConfigTextAdv::FileTypeOf(const std::string& sExt)
{
    auto it = m_mapFileTypes.find(sExt);
    if (it == m_mapFileTypes.end()) {
        it = m_mapFileTypes.emplace(sExt, zu::GetDescForExt(sExt)).first;
    }
    return it->second;
}

// Column 0 holds the id as plain digits, which is why its text can be turned straight back into a
// number.
std::vector<int> CDlgConfigTextAdv::SelectedIds() const
{
    std::vector<int> arr;
    for (QTreeWidgetItem* pRow : m_pList->selectedItems()) {
        arr.push_back(pRow->text(0).toInt());
    }
    return arr;
}

void CDlgConfigTextAdv::OnAdd()
{
    CDlgConfigFtsApp dlg(this);
    dlg.m_mapIndexers = m_model.Indexers();
    dlg.m_mapOverviews = m_model.IndexerOverviews();
    dlg.m_strDefaultSize = std::to_string(m_model.m_nDefaultMaxSizeKb);
    dlg.m_bDark = m_bDark;
    if (dlg.DoModal() == IDOK) {
        // AddExtensions returns the extension that _FillList should select. The model is changed
        // only after OK; cancelling the inner dialog leaves both model and list untouched.
        _FillList(m_model.AddExtensions(dlg.m_strExtensionOut, dlg.m_nIndexerOut, dlg.m_nMaxSizeKb));
    }
}

void CDlgConfigTextAdv::OnEdit()
{
    const QList<QTreeWidgetItem*> arrRows = m_pList->selectedItems();
    if (arrRows.isEmpty()) {
        QApplication::beep();
        return;
    }
    CDlgConfigFtsApp dlg(this);
    dlg.m_mapIndexers = m_model.Indexers();
    dlg.m_mapOverviews = m_model.IndexerOverviews();
    dlg.m_strDefaultSize = std::to_string(m_model.m_nDefaultMaxSizeKb);
    dlg.m_bEditMode = true;
    // With several rows selected, the inner dialog is prefilled from the first item in the
    // selection, but the indexer and size it returns are applied to every selected id. Three
    // selected rows all end up with the same pair.
    dlg.m_bMultiple = arrRows.size() > 1;
    dlg.m_strExtension = "." + arrRows.front()->text(1).toStdString();
    dlg.m_strFileType = arrRows.front()->text(2).toStdString();
    dlg.m_nIndexer = arrRows.front()->data(0, Qt::UserRole).toInt();
    dlg.m_nMaxSizeKb = arrRows.front()->data(4, Qt::UserRole).toInt();
    dlg.m_bDark = m_bDark;
    if (dlg.DoModal() == IDOK) {
        m_model.EditExtensions(SelectedIds(), dlg.m_nIndexerOut, dlg.m_nMaxSizeKb);
        _FillList(dlg.m_strExtension);
    }
}

void CDlgConfigTextAdv::OnDelete()
{
    // The ids are collected first because the rebuild below discards the selection.
    const std::vector<int> arrIds = SelectedIds();
    if (arrIds.empty()) {
        QApplication::beep();
        return;
    }
    m_model.RemoveExtensions(arrIds);
    _FillList();
}

void CDlgConfigTextAdv::OnEditDefaultSize()
{
    CDlgFileType dlg(this);
    dlg.m_nMode = CDlgFileType::DefaultMaxSize;
    dlg.m_strText = std::to_string(m_model.m_nDefaultMaxSizeKb);
    dlg.m_bDark = m_bDark;
    if (dlg.Run() == IDOK) {
        m_model.m_nDefaultMaxSizeKb = std::stoi(dlg.m_strText); // checked by the dialog: 1 .. 2097151
        m_pDefault->setText(QString::fromStdString(dlg.m_strText));
        // The rebuild also decides whether the Default button is visible, which depends on the
        // value just stored.
        _FillList();
    }
}

void CDlgConfigTextAdv::OnDefaultSize()
{
    MMessageBox box(fmt::sprintf("Restore maximum filesize to default: %s?\t\t", zu::GroupThousands(kDefaultSizeKb)),
                    m_bDark, MB_YESNO | MB_ICONQUESTION, this);
    // Any answer other than Yes leaves the size alone. After Yes the change is still provisional:
    // cancelling the dialog brings back the size it opened with.
    if (box.DoSmall() != IDYES) {
        return;
    }
    m_model.m_nDefaultMaxSizeKb = kDefaultSizeKb;
    m_pDefault->setText(QString::number(kDefaultSizeKb));
    _FillList();
}

void CDlgConfigTextAdv::OnOK()
{
    m_model.m_bDownloadOneDrive = m_pOneDrive->isChecked();
    EndDialog(IDOK);
}

// Puts back all five values copied by the constructor, however many adds, edits and deletes came
// between.
void CDlgConfigTextAdv::OnCancel()
{
    m_model.m_setPending = m_setPendingOrig;
    m_model.m_mapIndexer = m_mapIndexerOrig;
    m_model.m_mapMaxSize = m_mapMaxSizeOrig;
    m_model.m_nDefaultMaxSizeKb = m_nDefaultOrig;
    m_model.m_bDownloadOneDrive = m_bOneDriveOrig;
    EndDialog(IDCANCEL);
}

void CDlgConfigTextAdv::OnAnalysis()
{
    std::vector<std::string> arrNames;
    // Collects every listed extension, not just the selected ones, in list order and without the
    // dot.
    for (int i = 0; i < m_pList->topLevelItemCount(); ++i) {
        arrNames.push_back(m_pList->topLevelItem(i)->text(1).toStdString());
    }
    // The dialog takes no input while the hook runs, so the list and the pending set passed to it
    // are not edited from here meanwhile.
    setEnabled(false);
    zu::config::OpenAnalysis()(this, m_bDark, m_model.m_setPending, arrNames);
    setEnabled(true);
}
