// The file viewer panel: shows one file of a search result (or a generated text) beside its owner's list.
// Text comes through the same extractors as indexing, capped at the first-load limit until the user asks
// for the entire file, and is shown in CMarkupEdit with every search term marked in its own colour; the
// term buttons carry each term's count and mark one term or all; the find box adds bookmark terms with a
// history; first, previous, next and last match move through the matches; pictures are drawn scaled to fit
// with their EXIF list. A strip of tabs keeps files opened from links and named text tabs such as
// "Query Diagnostics". Status and path lines run along the bottom.
//
// The owner embeds it as a child widget: construct, set m_pSettings (and m_pDb), Bind, set m_pNotify to the
// owner, ApplyTheme. The viewer reports to its owner only by posted
// messages: WMU_VIEWER_NEXTFILE (wParam 1 next, 0 previous; lParam 1 audio and video only) and
// WMU_VIEWER_FONTSIZE after it saved a new font size. Its only persistent writes are settings values
// (view options, font size) and the find history.
//
// The toolbar's file actions (open, print, properties, explore, e-mail, copy, export, examine) are
// CViewerActions, whose seams the owner and the tests fill. An audio or video file plays in the panel
// (CMediaPanel), with its controls along the bottom. The "Show..." menu (CShowMenu) puts frequencies,
// statistics, checksums, converted texts and the file's properties into text tabs named after the file.
//
// Loading: a file is read, extracted, prepared for the text control and searched for its terms on the
// viewer's loading thread (CViewerLoader); the panel says "Loading..." meanwhile and shows the result when
// it comes back, unless another file, tab or load was asked for since. A picture is read and decoded there
// too, with its EXIF fields; the text's document is built there and handed over whole. Texts already in
// memory (text tabs, a tab shown again) are made ready and marked there as well.
//
// Threading: the UI thread only, apart from the loading thread, which touches nothing of the panel (its
// job works on copies and posts back). The viewer reads its index's file types with an indexer of its own
// (the query engine's is the search worker's), only when its owner calls Bind or ReloadFileTypes.
#pragma once

#include "base/index/CFullTextIndexer.h"
#include "kit/MDialog.h"
#include "viewer/CAlbumArt.h"
#include "viewer/CExifReader.h"
#include "viewer/CViewerTab.h"
#include "viewer/CViewerTermList.h"
#include "viewer/ZuViewerTypes.h"
#include "viewer/ui/CViewerLoader.h"

#include <QImage>

#include <chrono>
#include <cstdint>

#include <memory>
#include <string>
#include <vector>

class CAppSettings;
class CMarkupEdit;
class CMediaPanel;
class CShowMenu;
class CViewerActions;
class CPictureView;
class CViewerToolStrip;
class MLiteDb;
class CTextCache;
class QComboBox;
class QLabel;
class QStackedWidget;
class QTabBar;
class QToolButton;
class QTreeWidget;
class QVBoxLayout;

class CFileViewer : public MDialog
{
    Q_OBJECT

public:
    static constexpr int kTermButtons = 25;
    // Control ids of the panel.
    enum : int
    {
        IDC_EDIT = 1090,
        IDC_MESSAGE = 1093,
        IDC_STATUS = 1176,
        IDC_PATH = 1258,
        IDC_PICTURE = 1506,
        IDC_EXIF = 1333,
        IDC_TABS = 1140,
        IDC_LOADER = 1198,
        IDC_FONT = 1199,
        IDC_FIND = 1297,
        IDC_LINENUM = 1277,
        IDC_WORDWRAP = 1279,
        IDC_PRETTY = 1281,
        IDC_FIRST = 1526,
        IDC_PREV = 1001,
        IDC_NEXT = 1002,
        IDC_LAST = 1443,
        IDC_PREVFILE = 1020,
        IDC_NEXTFILE = 1012,
        IDC_SHOW = 1274,
        IDC_EXAMINE = 1009,
        IDC_NEWBOOKMARK = 1039,
        IDC_FINDOPTIONS = 1014,
    };
    // The term buttons' control ids, by index.
    static const int kTermButtonIds[kTermButtons];

    explicit CFileViewer(QWidget* pParent = nullptr);
    ~CFileViewer() override;

    // ---- What the owner calls ----------------------------------------------------------------------

    // Reads the file types of m_pDb's index (the built-in ones without an open index) for the loader
    // look-ups, applies the font and the load limits. Call it while nothing else uses m_pDb's connection.
    void Bind();
    // Reads the file types again (the options changed the extensions); as Bind, while nothing else uses
    // the connection.
    void ReloadFileTypes();
    // FVInitMaxFileSize as the first-load cap; the Examine File Index button only with ShowSearchDiag > 0.
    void ApplyLoadLimits();
    // The loader combo by FVShowViewerSel, the status bar by FVShowStatusBar.
    void ApplyViewOptions();
    // Shows one file (folder with its trailing '/'), in a new tab when asked. Nothing happens when the
    // current tab shows that folder and name already (compared without regard to case).
    void ShowFile(int nFileId, const std::string& sFolder, const std::string& sName, int nIgnored, int nLineHint,
                  bool bNewTab);
    // Empties the panel; with bCloseTabs also closes every tab.
    void Clear(bool bCloseTabs);
    // Shows generated text in the text tab of that name, opening it when there is none; with bActivate
    // false the tab selected before stays on show.
    void ShowTextTab(const std::string& sText, const std::string& sTabName, bool bActivate, bool bRedraw);
    // Closes every tab from nIndex on.
    void CloseTabsFrom(int nIndex);
    // The search's terms, marked in every file shown from now on.
    void SetSearchTerms(const CStringArray& arrTerms);
    // The same for a search run with its alias map: with diagnostics on, a text tab (the run's diagnostics)
    // marks the aliases and tables its statement joined, those of one term in one colour
    // (CViewerTermList::SetSearchTerms).
    void SetSearchTerms(const CStringArray& arrTerms, const CMapStrToInt& mapAlias);
    // Forgets the terms, bookmarks and term table of the last search.
    void ClearSearchTerms();
    // Empties the term buttons.
    void ResetTermButtons();
    void ShowStatusBar(bool bShow, bool bForce);
    // Dark or light colours from the settings' DarkTheme.
    void ApplyTheme();
    // Enables the toolbar for the current content unless busy.
    void EnableToolbar(bool bBusy);
    // The status line's text (the owner sets "Loading..." before it shows a file).
    void SetStatusLabel(const std::string& sText);
    // A message is on show in place of a file (it could not be shown).
    bool ShowsMessage() const;
    // True for the extensions the viewer plays (CFullTextTypes::IsMediaFileExt), without regard to case.
    static bool IsAVFileExt(const std::string& sExt);

    CAppSettings* m_pSettings = nullptr; // borrowed
    MLiteDb* m_pDb = nullptr;            // borrowed
    QObject* m_pNotify = nullptr;        // receives the posted messages

    // ---- What the tests and the owner read --------------------------------------------------------

    CMarkupEdit* Edit() const { return m_pEdit; }
    // The file actions and their seams (launches, the file manager, properties, menus, printing).
    CViewerActions& Actions() { return *m_pActions; }
    CMediaPanel* Media() const { return m_pMedia; }
    // The album art of the audio file that plays: the picture embedded in it (from the player's metadata)
    // replaces its folder's. Nothing unless an audio file is on show.
    void ShowEmbeddedArt(const QImage& image);
    // True while an audio file plays with a picture beside its controls.
    bool ShowsAlbumArt() const { return m_bAlbumArtShown; }
    CShowMenu& ShowMenu() { return *m_pShowMenu; }
    QToolButton* TermButton(int nIndex) const;
    std::string StatusText() const;
    std::string PathText() const;
    std::string MessageText() const;
    const CViewerTab* CurrentTab() const { return m_pCurTab; }
    int TabCount() const { return static_cast<int>(m_arrTabs.size()); }
    int LoadState() const { return m_nLoadState; }
    int Loader() const { return m_nLoader; }
    bool TextShown() const { return m_bTextShown; }
    CPictureView* PictureView() const { return m_pPicture; }
    QTreeWidget* ExifList() const { return m_pExifList; }
    QTabBar* TabBar() const { return m_pTabBar; }
    CViewerToolStrip* ToolStrip() const { return m_pToolStrip; }
    CViewerToolStrip* TermStrip() const { return m_pTermStrip; }
    // Selects tab nIndex as the user does.
    void SelectTab(int nIndex);
    // The status line click: loads the entire file when only its first part is shown.
    void LoadEntireFile();
    const CViewerTermList& Terms() const { return m_terms; }
    // A file's text is on its way from the loading thread (not on show yet).
    bool Loading() const { return m_nLoadingGen != 0; }

signals:
    // A load from the loading thread has been shown (or failed), and Loading() is false.
    void LoadDone();

protected:
    void BuildMessageMap(MMessageMap& map) override;
    bool OnInitDialog() override;
    void OnOK() override {}
    void OnCancel() override {}
    void OnTimer(int nIdEvent) override;
    void OnDestroy() override;
    void keyPressEvent(QKeyEvent* pEvent) override;
    bool eventFilter(QObject* pWatched, QEvent* pEvent) override;

private:
    friend class CViewerActions;
    friend class CShowMenu;
    struct CLoadJob;
    // Loading and tabs.
    void StartLoadJob(const std::shared_ptr<CLoadJob>& pJob);
    void FinishLoadJob(const std::shared_ptr<CLoadJob>& pJob);
    bool ShowLoadedText(bool bOk, bool bHasTerms, const CStringArray& arrTerms, const std::string& sText,
                        CLoadJob* pJob);
    void AfterEntireLoad(std::chrono::steady_clock::time_point t0);
    void OpenInTab(int nMode, int nFileId, const std::string& sFolder, const std::string& sName, int nForcedLoader,
                   CViewerTab* pExisting, bool bReuse, int nLineHint, const std::string* pText);
    bool LoadFile(int nMode, int nForcedLoader, CViewerTab* pTab, CViewerTab* pExisting, bool bReuse,
                  const std::string* pText);
    void ActivateTab(const std::string* pText);
    void SaveTabState(int nIndex);
    void DeleteTab(int nIndex);
    int UpdateTabStrip();
    int FindTextTab(const std::string& sName) const;
    void ShowTextInTab(const std::string& sName, const std::string& sFolder, const std::string* pText);
    void OnLinkClicked(const std::string& sFolder, const std::string& sName, bool bWeb);
    void ShowMessage(const std::string& sText);
    // Shows a picture and its EXIF rows as the loading thread read them.
    bool ShowPicture(CLoadJob& job);
    void OnLoaderChanged(int nIndex);
    void FillLoaderCombo();
    // The steps of OnInitDialog, top to bottom. The toolbar's groups fold into the "more" menu, least used
    // first, when the panel is narrow; the find group is its last.
    void BuildToolbar();
    void BuildFindGroup();
    void BuildTermButtons(QVBoxLayout* pRoot);
    void BuildTabStrip(QVBoxLayout* pRoot);  // shown only with more than one tab
    void BuildContent(QVBoxLayout* pRoot);   // the text, the picture with its EXIF list, or a message
    void BuildMediaRow(QVBoxLayout* pRoot);  // the media controls, shown while a file plays
    void BuildStatusRow(QVBoxLayout* pRoot); // the status and path lines
    LRESULT OnLoadLargeFile(WPARAM, LPARAM);
    LRESULT OnLoadNote(WPARAM, LPARAM);
    LRESULT OnFindFocus(WPARAM, LPARAM);
    LRESULT OnSameFile(WPARAM, LPARAM);
    LRESULT OnSelectionTerm(WPARAM, LPARAM);
    LRESULT OnReMarkup(WPARAM, LPARAM);
    LRESULT OnTermButtonRClick(WPARAM wParam, LPARAM);
    LRESULT OnTabSelected(WPARAM, LPARAM);
    LRESULT OnExplorePath(WPARAM, LPARAM);
    LRESULT OnMediaEnded(WPARAM, LPARAM);
    // Opens the audio or video file on show in the media panel; false when it cannot be played.
    bool ShowMedia();
    // Shows an audio file's picture beside the media controls.
    void ShowArt(const QImage& image);

    // Terms and find.
    bool TermsForButtons(const CViewerTab* pTab, CStringArray& arrOut);
    void PushTermModes(bool bRemark, bool bScroll);
    void LayoutTermButtons(const CStringArray* pTerms);
    void SetTermButton(int nIndex, const std::string& sText, int nKind);
    void MarkupTerm(int nIndex);
    void ApplyFindText(const std::string& sText, bool bForce);
    void OnFindEnter();
    void NewBookmark();
    void UpdateFindControls();
    void EnableMatchNav();
    void ShowFindOptions();
    void LoadFindHistory();
    void SaveFindHistory();

    // Status and path lines.
    void UpdateStatusLine();
    void ShowStatusMessage(const std::string& sText, bool bTimed);
    void RestoreStatusColors();
    void SetStatus(const std::string& sText);
    void ApplyStatusColours();

    // View options.
    void OnFontSizeChanged();
    void OnViewCheck(int nId, bool bOn);
    CAppSettings& S();
    const CFullTextIndexer& Indexer() const;
    // The kept texts of the index the viewer reads (none without an open index).
    std::shared_ptr<CTextCache> TextCache();
    std::shared_ptr<CTextCache> m_pTextCache;

    std::unique_ptr<CAppSettings> m_pOwnSettings; // when the owner gave none
    CFullTextIndexer m_ownIndexer;                // the file types of m_pDb's index, read by Bind

    // Controls.
    CViewerToolStrip* m_pToolStrip = nullptr;
    CViewerToolStrip* m_pTermStrip = nullptr; // the term buttons' row
    CMarkupEdit* m_pEdit = nullptr;
    CPictureView* m_pPicture = nullptr;
    QTreeWidget* m_pExifList = nullptr;
    QLabel* m_pMessage = nullptr;
    QLabel* m_pStatus = nullptr;
    QLabel* m_pPath = nullptr;
    QWidget* m_pStatusRow = nullptr;
    QTabBar* m_pTabBar = nullptr;
    QStackedWidget* m_pStack = nullptr;
    QWidget* m_pPicturePage = nullptr;
    QComboBox* m_pLoaderCombo = nullptr;
    QComboBox* m_pFontCombo = nullptr;
    QComboBox* m_pFindCombo = nullptr;
    QToolButton* m_pNewBookmark = nullptr;
    QToolButton* m_pFindOptions = nullptr;
    QToolButton* m_pExamine = nullptr;
    CMediaPanel* m_pMedia = nullptr;
    CAlbumArt m_albumArt;       // the folder covers of audio files
    QImage m_albumImage;        // the folder cover last loaded
    bool m_bAudioShown = false; // an audio file is on show in the media panel
    bool m_bAlbumArtShown = false;
    std::vector<QToolButton*> m_arrTermButtons;
    std::vector<QToolButton*> m_arrNavButtons;  // first, previous, next, last
    std::vector<QToolButton*> m_arrFileActions; // "Show...", the file actions and Examine File Index
    std::vector<QToolButton*> m_arrFileNav;     // previous and next file
    QToolButton* m_pLineNum = nullptr;
    QToolButton* m_pWordWrap = nullptr;
    QToolButton* m_pPretty = nullptr;

    // Tabs.
    std::vector<std::unique_ptr<CViewerTab>> m_arrTabs;
    CViewerTab* m_pCurTab = nullptr;
    int m_nLastTab = -1;
    bool m_bTabSignalsBlocked = false;

    // What is on show.
    int m_nLoader = 0;
    std::string m_sExt;
    int m_nLoadState = 0;
    bool m_bLoadEntireNext = false; // the next fresh read takes the whole file
    std::string m_sLoadNote;
    std::string m_sMessage;
    bool m_bTextShown = false;
    bool m_bLoadFailed = false;
    bool m_bLastLoadOk = false;
    bool m_bBusy = false;
    bool m_bStatusHighlighted = false;
    std::string m_sSavedStatus;
    bool m_bStatusBarOn = false;
    int m_nStatusBarMode = 2;
    bool m_bFirstPaintDone = false;
    ExifSummary m_exif;

    // Terms.
    CViewerTermList m_terms;
    CMapStrToInt m_mapTermModes;                                             // term -> match mode, pushed into the edit
    std::unordered_map<std::string, CFullTextIndexer::WordEntry> m_mapWords; // the shown file's words
    bool m_bWordsKnown = false;
    CStringArray m_arrButtonTerms; // the text behind each visible term button
    bool m_bTextTabTermsUsed = false;
    bool m_bMarkupButtonShown = false;
    int m_nLastTermButton = -1;
    std::string m_sLastFindText;

    std::unique_ptr<CViewerActions> m_pActions;
    std::unique_ptr<CShowMenu> m_pShowMenu;

    // Loads out on the loading thread.
    uint64_t m_nLoadGen = 0;       // the last load handed out
    uint64_t m_nLoadingGen = 0;    // the load whose result is awaited, 0 when none
    uint64_t m_nRestoreSelGen = 0; // the load of a tab shown again: its end restores the tab's selection
    CViewerLoader m_loader;        // last: its thread ends before anything it posts to goes away
};
