// The viewer's "Show..." menu.
#include "viewer/ui/CShowMenu.h"

#include "app/CAppSettings.h"
#include "base/text/ZuText.h"
#include "kit/CTitleMenu.h"
#include "query/CQueryEngine.h"
#include "tools/CHash.h"
#include "viewer/CShowMenuText.h"
#include "viewer/ZuViewerTypes.h"
#include "viewer/ui/CFileViewer.h"
#include "viewer/ui/CMarkupEdit.h"
#include "viewer/ui/CViewerActions.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QProgressDialog>
#include <QTimer>

#include <atomic>
#include <chrono>
#include <future>
#include <map>

using namespace zu::viewer;

namespace {

// Hashes on a worker thread while the window stays alive; past half a second a progress box offers
// Cancel. bCancelled tells whether the user stopped it.
std::string HashFile(CHash& hash, QWidget* pParent, bool& bCancelled)
{
    std::atomic<bool> bStop{false};
    hash.SetCancelFlag(&bStop);
    bool bWorkerCancelled = false;
    auto fut = std::async(std::launch::async, [&hash, &bWorkerCancelled] { return hash.DoHash(false, bWorkerCancelled); });
    if (fut.wait_for(std::chrono::milliseconds(50)) != std::future_status::ready) {
        QProgressDialog dlg("Calculating the checksum...", "Cancel", 0, 0, pParent);
        dlg.setWindowTitle("Zu-Finder 26.0 - Checksum");
        dlg.setMinimumDuration(500);
        dlg.setWindowModality(Qt::WindowModal);
        QEventLoop loop;
        QTimer poll;
        QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
            if (fut.wait_for(std::chrono::seconds(0)) == std::future_status::ready) {
                loop.quit();
            }
        });
        QObject::connect(&dlg, &QProgressDialog::canceled, &loop, [&] { bStop = true; });
        poll.start(20);
        loop.exec();
    }
    std::string s = fut.get();
    bCancelled = bWorkerCancelled;
    return s;
}

// The text conversions that come with the text tool's engine; until then their rows are grayed.
bool Available(int nId)
{
    switch (nId) {
    case kShowLinesFrequency:
    case kShowRandomCase:
    case kShowSortLines:
    case kShowReverseByLine:
    case kShowPirate:
        return false;
    default:
        return true;
    }
}

} // namespace

CShowMenu::CShowMenu(CFileViewer& viewer) : m_viewer(viewer) {}

void CShowMenu::Fill(CTitleMenu& menu)
{
    menu.SetDark(m_viewer.S().m_bDarkTheme);
    menu.SetTitle("Show...");
    std::map<std::string, CTitleMenu*> mapSub;
    for (const auto& item : ShowMenuItems()) {
        CTitleMenu* pTarget = &menu;
        if (*item.pszSubmenu != '\0') {
            CTitleMenu*& pSub = mapSub[item.pszSubmenu];
            if (pSub == nullptr) {
                pSub = new CTitleMenu(&menu);
                pSub->SetDark(m_viewer.S().m_bDarkTheme);
                pSub->setTitle(item.pszSubmenu);
                menu.addMenu(pSub);
            }
            pTarget = pSub;
        } else {
            menu.AppendSeparator();
        }
        const bool bEnabled = ShowItemEnabled(item.nId, m_viewer.Loader()) && Available(item.nId) &&
                              (item.nId != kShowVerify || m_fnVerify);
        pTarget->AppendItem(item.nId, item.pszCaption, false, bEnabled);
    }
}

void CShowMenu::OnShowMenu(QWidget* pButton)
{
    if (m_viewer.Loader() == kLoaderNone && m_viewer.m_sMessage.empty()) {
        return;
    }
    CTitleMenu menu(&m_viewer);
    Fill(menu);
    int nId = 0;
    if (m_viewer.Actions().m_fnTrack) {
        nId = m_viewer.Actions().m_fnTrack(menu, pButton);
    } else {
        const QPoint pt = pButton != nullptr ? pButton->mapToGlobal(QPoint(0, pButton->height())) : QCursor::pos();
        nId = menu.Track(pt);
    }
    if (nId != 0) {
        RunCommand(nId);
    }
}

bool CShowMenu::RunCommand(int nId)
{
    const CViewerTab* pTab = m_viewer.CurrentTab();
    if (pTab == nullptr) {
        return false;
    }
    const std::string sFolder = pTab->folder;
    const std::string sName = SourceTabName(pTab->name);
    const int nSource = m_viewer.FindTextTab(sName);
    if (nSource < 0) {
        return false;
    }
    std::string sCaption = ShowItemCaption(nId);
    std::string sProvided;
    if (nId == kShowVerify) {
        const std::string sOverview = BuildFileProperties(sFolder, sName, true, nullptr);
        int nHashId = -1;
        if (!m_fnVerify || !m_fnVerify(sOverview, sFolder + sName, sProvided, nHashId) || nHashId < 0 ||
            HashSettingFor(nHashId) == nullptr) {
            return false;
        }
        nId = nHashId;
    }
    const bool bNeedsText = nId == kShowLinesFrequency || nId == kShowWordsFrequency ||
                            (nId >= kShowLower && nId <= kShowPirate);
    std::string sText;
    if (bNeedsText) {
        CViewerTab& src = *m_viewer.m_arrTabs[static_cast<std::size_t>(nSource)];
        if (src.savedText.empty()) {
            src.savedText = m_viewer.Edit()->DisplayTextUtf8();
        }
        sText = src.savedText;
    }
    std::string sResult;
    if (const CHashSetting* pHash = HashSettingFor(nId)) {
        CHash hash;
        hash.SetHashFormat(0);
        hash.SetHashOperation(2);
        hash.SetHashAlgorithm(pHash->nAlgorithm);
        hash.SetSHA2Strength(pHash->nSha2Bits);
        hash.SetHashFile(sFolder + sName);
        m_viewer.EnableToolbar(true);
        const auto t0 = std::chrono::steady_clock::now();
        bool bCancelled = false;
        const std::string sDigest = HashFile(hash, &m_viewer, bCancelled);
        const double dSec = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        m_viewer.EnableToolbar(false);
        const CChecksumLines lines = MakeChecksumLines(*pHash, sDigest, bCancelled, sProvided, dSec,
                                                       m_fnNow ? m_fnNow() : std::time(nullptr));
        sResult = BuildFileProperties(sFolder, sName, bCancelled, &lines);
    } else {
        switch (nId) {
        case kShowTextStatistics:
            sResult = TextStatistics(m_viewer.Edit()->DisplayTextUtf8());
            break;
        case kShowWordsFrequency: {
            // The engine's indexer, or the panel's own when it has no engine: the same word rules.
            CFullTextIndexer& indexer = m_viewer.m_pEngine != nullptr ? m_viewer.m_pEngine->indexer : m_viewer.m_ownIndexer;
            CFullTextIndexer::WordMap mapWords;
            if (indexer.FileTokenize(1, pTab->loader, mapWords, false, sText, 1) && !mapWords.empty()) {
                sResult = WordFrequencyText(mapWords);
            }
            break;
        }
        case kShowLower:
            sResult = zu::LowerText(sText);
            break;
        case kShowUpper:
            sResult = UpperText(sText);
            break;
        case kShowReverse:
            sResult = zu::ReverseText(sText);
            break;
        case kShowProperties:
            sResult = BuildFileProperties(sFolder, sName, false, nullptr);
            break;
        default:
            return false;
        }
    }
    if (nId != kShowVerify && !sProvided.empty()) {
        sCaption = "Verify...";
    }
    m_viewer.ShowTextInTab(sName + "->" + sCaption, sFolder, &sResult);
    m_viewer.UpdateTabStrip();
    m_viewer.EnableToolbar(m_viewer.m_bBusy);
    return true;
}
