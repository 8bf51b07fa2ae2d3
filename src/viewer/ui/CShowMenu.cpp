// The viewer's "Show..." menu.
#include "viewer/ui/CShowMenu.h"

#include "app/CAppSettings.h"
#include "base/text/CTextConvert.h"
#include "base/text/ZuText.h"
#include "base/util/CFileChecksum.h"
#include "kit/CTitleMenu.h"
#include "viewer/CShowMenuText.h"
#include "viewer/ZuViewerTypes.h"
#include "viewer/ui/CFileViewer.h"
#include "viewer/ui/CMarkupEdit.h"
#include "viewer/ui/CViewerActions.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QProgressDialog>
#include <QTimer>

#include <chrono>
#include <future>
#include <map>
#include <stop_token>

using namespace zu::viewer;

namespace {

// Hashes on a worker thread while the window stays alive; past half a second a progress box offers
// Cancel. "" when the file could not be read; bCancelled tells whether the user stopped it.
std::string HashFile(int nHashId, const std::string& sPath, QWidget* pParent, bool& bCancelled)
{
    std::stop_source stop;
    // The worker holds its own copies of the id and the path, and a token of stop, through which
    // Cancel reaches it while this function waits.
    auto fut = std::async(std::launch::async, [nHashId, sPath, token = stop.get_token()] {
        std::string sHex, sError;
        return CFileChecksum::HashFile(nHashId, sPath, sHex, sError, token) ? sHex : std::string();
    });
    // A hash done within 50 ms never builds the dialog. A longer one runs the event loop at once,
    // though the box itself stays hidden until its 500 ms are over.
    if (fut.wait_for(std::chrono::milliseconds(50)) != std::future_status::ready) {
        QProgressDialog dlg("Calculating the checksum...", "Cancel", 0, 0, pParent);
        dlg.setWindowTitle("Zu-Finder 26.0 - Checksum");
        dlg.setMinimumDuration(500);
        dlg.setWindowModality(Qt::WindowModal);
        QEventLoop loop;
        QTimer poll;
        // A future cannot wake an event loop, so a timer asks every 20 ms; the zero wait only
        // looks at the state and does not block the UI thread.
        QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
            if (fut.wait_for(std::chrono::seconds(0)) == std::future_status::ready) {
                loop.quit();
            }
        });
        // Cancel only requests the stop. The loop goes on until the worker has returned, so the
        // locals captured by reference outlive their use and the get() below has nothing left to
        // wait for.
        QObject::connect(&dlg, &QProgressDialog::canceled, &loop, [&] { stop.request_stop(); });
        poll.start(20);
        loop.exec();
    }
    std::string s = fut.get();
    // A stop requested just as the hash finished still counts as cancelled, and the digest is
    // dropped.
    bCancelled = stop.stop_requested();
    return bCancelled ? std::string() : s;
}

// A function-local static is built at the first call, so SetVerifyDialog can store into it at any
// point of start-up, whatever the order of other statics.
CShowMenu::FnVerifyDialog& VerifyDialog()
{
    static CShowMenu::FnVerifyDialog s_fn;
    return s_fn;
}

} // namespace

void CShowMenu::SetVerifyDialog(FnVerifyDialog fn)
{
    VerifyDialog() = std::move(fn);
}

bool CShowMenu::HasVerify() const
{
    // Either dialog is enough; RunCommand tries them in the same order, the viewer's own first.
    return static_cast<bool>(m_fnVerify) || static_cast<bool>(VerifyDialog());
}

CShowMenu::CShowMenu(CFileViewer& viewer) : m_viewer(viewer) {}

// Walks ShowMenuItems in order: an item with a submenu name goes into that submenu, made when the
// name first comes up; an item without one goes to the top level after a separator.
void CShowMenu::Fill(CTitleMenu& menu)
{
    menu.SetDark(m_viewer.S().m_bDarkTheme);
    menu.SetTitle("Show...");
    std::map<std::string, CTitleMenu*> mapSub;
    for (const auto& item : ShowMenuItems()) {
        CTitleMenu* pTarget = &menu;
        if (*item.pszSubmenu != '\0') {
            // A new name gets a null pointer from operator[]. As pSub is a reference into the map,
            // the assignment below records the submenu there, and a second item of the same name
            // finds it.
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
        // The dialog test touches Verify alone; the other items depend only on the loader.
        const bool bEnabled = ShowItemEnabled(item.nId, m_viewer.Loader()) && (item.nId != kShowVerify || HasVerify());
        pTarget->AppendItem(item.nId, item.pszCaption, false, bEnabled);
    }
}

void CShowMenu::OnShowMenu(QWidget* pButton)
{
    // Without a loader the menu still opens as long as the viewer holds a message text.
    if (m_viewer.Loader() == kLoaderNone && m_viewer.m_sMessage.empty()) {
        return;
    }
    CTitleMenu menu(&m_viewer);
    Fill(menu);
    int nId = 0;
    // The seam is the one in the actions object, so a single replacement serves this menu and the
    // send menus.
    if (m_viewer.Actions().m_fnTrack) {
        nId = m_viewer.Actions().m_fnTrack(menu, pButton);
    } else {
        // Opens at the button's lower left corner, or at the cursor when no button was passed.
        const QPoint pt = pButton != nullptr ? pButton->mapToGlobal(QPoint(0, pButton->height())) : QCursor::pos();
        nId = menu.Track(pt);
    }
    if (nId != 0) {
        RunCommand(nId);
    }
}

// Works in stages: find the source tab, turn a verify into the hash command it chose, build the
// result text, then show it in its tab.
bool CShowMenu::RunCommand(int nId)
{
    const CViewerTab* pTab = m_viewer.CurrentTab();
    if (pTab == nullptr) {
        return false;
    }
    // Copies, not references into the tab: HashFile can run an event loop, and both strings are
    // used after it.
    const std::string sFolder = pTab->folder;
    const std::string sName = SourceTabName(pTab->name);
    // On a result tab, pTab and the source tab differ: the text comes from the tab at nSource, the
    // folder and loader from pTab.
    const int nSource = m_viewer.FindTextTab(sName);
    if (nSource < 0) {
        return false;
    }
    std::string sCaption = ShowItemCaption(nId);
    std::string sProvided;
    if (nId == kShowVerify) {
        const std::string sOverview = BuildFileProperties(sFolder, sName, true, nullptr);
        int nHashId = -1;
        bool bOk = false;
        if (m_fnVerify) {
            bOk = m_fnVerify(sOverview, sFolder + sName, sProvided, nHashId);
        } else if (VerifyDialog()) {
            bOk = VerifyDialog()(&m_viewer, m_viewer.S().m_bDarkTheme, sOverview, sFolder + sName, sProvided, nHashId);
        }
        // An OK without a chosen hash leaves nHashId at -1 and ends here, as does an id without a
        // hash setting, before anything is hashed.
        if (!bOk || nHashId < 0 || HashSettingFor(nHashId) == nullptr) {
            return false;
        }
        // From here on a verify is an ordinary hash run, and sProvided carries the checksum to
        // compare.
        nId = nHashId;
    }
    // The ids from kShowLower to kShowPirate are taken as one run. A new item that works on sText
    // must have its id in that run or be named here, else it gets an empty string.
    const bool bNeedsText =
        nId == kShowLinesFrequency || nId == kShowWordsFrequency || (nId >= kShowLower && nId <= kShowPirate);
    std::string sText;
    if (bNeedsText) {
        CViewerTab& src = *m_viewer.m_arrTabs[static_cast<std::size_t>(nSource)];
        // Text already saved in the source tab wins over the edit's. The edit is read only when
        // nothing is saved, and what it gives is kept for the next run.
        if (src.savedText.empty()) {
            src.savedText = m_viewer.Edit()->DisplayTextUtf8();
        }
        sText = src.savedText;
    }
    std::string sResult;
    // A hash command is known by having a setting, not by its id range; ids without one go on to
    // the switch.
    if (const CHashSetting* pHash = HashSettingFor(nId)) {
        // The argument is the busy state, as the call with m_bBusy at the end shows: true goes
        // before the work, false after it. It matters here because HashFile may let the window
        // handle events.
        m_viewer.EnableToolbar(true);
        const auto t0 = std::chrono::steady_clock::now();
        bool bCancelled = false;
        const std::string sDigest = HashFile(pHash->nHashId, sFolder + sName, &m_viewer, bCancelled);
        // The time covers HashFile as a whole, so a longer hash includes the wait for the next
        // poll.
        const double dSec = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        m_viewer.EnableToolbar(false);
        const CChecksumLines lines =
            MakeChecksumLines(*pHash, sDigest, bCancelled, sProvided, dSec, m_fnNow ? m_fnNow() : std::time(nullptr));
        sResult = BuildFileProperties(sFolder, sName, bCancelled, &lines);
    } else {
        switch (nId) {
        case kShowTextStatistics:
            sResult = TextStatistics(m_viewer.Edit()->DisplayTextUtf8());
            break;
        case kShowWordsFrequency: {
            // The index's word rules, through the panel's own indexer.
            CFullTextIndexer& indexer = m_viewer.m_ownIndexer;
            CFullTextIndexer::WordMap mapWords;
            // A failed or wordless run leaves sResult empty; the tab is still shown, without text.
            if (indexer.FileTokenize(1, pTab->loader, mapWords, false, sText, 1) && !mapWords.empty()) {
                sResult = WordFrequencyText(mapWords);
            }
            break;
        }
        case kShowLinesFrequency:
            // The converters that work in place get a copy in sResult; the others read sText and
            // hand back a new string.
            sResult = sText;
            CTextConvert().AnalyzeFrequency(sResult, {}, {}, {}, -1, {}, {}, 3, true);
            break;
        case kShowLower:
            sResult = zu::LowerText(sText);
            break;
        case kShowRandomCase:
            sResult = sText;
            CTextConvert::MakeRandomCase(sResult);
            break;
        case kShowReverseByLine:
            sResult = sText;
            CTextConvert::ReverseCharacters(sResult, true);
            break;
        case kShowSortLines:
            sResult = sText;
            CTextConvert::SortLines(sResult);
            break;
        case kShowPirate:
            CTextConvert::PirateSpeak(sText, sResult);
            break;
        case kShowUpper:
            sResult = UpperText(sText);
            break;
        case kShowReverse:
            sResult = sText;
            CTextConvert::ReverseCharacters(sResult, false);
            break;
        case kShowProperties:
            sResult = BuildFileProperties(sFolder, sName, false, nullptr);
            break;
        default:
            return false;
        }
    }
    // By now nId names the chosen hash, so a non-empty sProvided marks the verify: for a.txt the
    // tab becomes "a.txt->Verify..." whichever hash was used.
    if (nId != kShowVerify && !sProvided.empty()) {
        sCaption = "Verify...";
    }
    m_viewer.ShowTextInTab(sName + "->" + sCaption, sFolder, &sResult);
    m_viewer.UpdateTabStrip();
    // Puts the toolbar back to the viewer's own busy state instead of a plain false, in case the
    // viewer is still busy with something else.
    m_viewer.EnableToolbar(m_viewer.m_bBusy);
    return true;
}
