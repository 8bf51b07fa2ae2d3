// The filter panel of the main window: the search text with its count rule, the domain, file name, path,
// size, modification date, indexing duration, rank and engine fields, the "Consider?" suggestions, the
// request box, and the Home list of recent searches. It does not search itself: Search Now, Enter in a
// field and the search icon post WMU_SEARCH_NOW to the main window, whose search run reads the fields
// (ReadValues). A field's label takes the theme's text colour while the field holds a value and the
// inactive colour while it is empty. The histories of the six history combos live in the registry store
// (section "DlgMain").
//
// Threading: the UI thread.
#pragma once

#include "base/util/ZuContainers.h"
#include "kit/CGenericChildDialog.h"
#include "mainwnd/CFilterValues.h"
#include "mainwnd/CPathCheck.h"

#include <QPointer>

#include <functional>
#include <string>
#include <vector>

class CAppSettings;
class CSearchHistory;
class CSearchHistoryItem;
class FooButton;
class MComboBox;
class MDateTimeCtrl;
class MEditCell;
class MRegComboStack;
class MStatic;
class QCheckBox;
class QGridLayout;
class QSpacerItem;
class CHistoryHome;
class QVBoxLayout;
class QWidget;

class CDlgFilters : public CGenericChildDialog
{
    Q_OBJECT

public:
    // Combo numbers (wParam of the combo messages).
    static constexpr int kComboSize = 0, kComboText = 1, kComboFileName = 2, kComboPath = 3, kComboCount = 4,
                         kComboDuration = 7, kComboDomain = 123;

    explicit CDlgFilters(QWidget* pParent = nullptr);
    ~CDlgFilters() override;

    // References handed over before the panel is created (borrowed).
    CAppSettings* m_pSettings = nullptr;
    CSearchHistory* m_pHistory = nullptr;

    // Sets up the six history combos to report to this panel and loads their histories.
    void Setup(QObject* pMainWnd);

    // The mode look (0 Explore, 1 Simple, 2 Advanced, 3 Home) and layout.
    void RefreshForMode(int nMode);
    void ShowFieldsForMode();
    void ApplyTheme(bool bDark);
    void RefreshFieldColors();
    // Enables or disables the fields while the main window is busy.
    void EnableFilters(bool bEnable);

    // The fields as one record (for the request and the history).
    CFilterValues ReadValues() const;
    void FillHistoryItem(CSearchHistoryItem& item) const;
    // Puts a saved search back into the fields; posts WMU_SEARCH_NOW when bSearchNow. False without
    // settings.
    bool ApplyHistoryItem(const CSearchHistoryItem& item, bool bSearchNow);
    void ClearFilters();

    // Suggestions: the list and the word they replace, shown as up to 10 buttons.
    std::vector<std::string> m_arrSuggestions;
    std::string m_sReplacedWord;
    void ShowSuggestions();
    void ApplySuggestion(int nIndex);

    // The request box.
    void SetRequestText(const std::string& sText);
    std::string RequestText() const;
    void ShowRequestBox(bool bShow);
    void OnRankChanged();
    void OnDateModeChanged();
    void OnBnClickedSearchNow();
    // The rank column's title in the result list follows the rank choice while the list is empty.
    void SetRankColumnTarget(std::function<void(const std::string&)> fn) { m_fnRankTitle = std::move(fn); }
    // The Home list of recent searches, ranked against the text.
    void RefreshHistoryHome(const std::string& sText);
    void ShowHistoryHome(bool bShow);
    // Applies the saved search with that ID and searches; false without a store or such a search.
    bool ApplyHistoryItemById(int nID);
    // The Load button: the Recent Searches dialog; a chosen search runs through the main window.
    void OnLoadHistory();

    // ---- The path field (combo 1024 with "..." 1160 and ">>" 1189) ---------------------------------
    // Puts a path into the field from outside (top of its history), checks it and recolours.
    void SetPathFilter(const std::string& sPath);
    // The path check: the look of "..." and the tooltips; sPath may come back in the disk's case. Does
    // nothing in Explore mode or before the path rules are loaded.
    void ValidatePathFilter(std::string& sPath);
    // The check on the field's text, writing back only a change of letter case (never lengthening the
    // text under the caret); then the ">>" button.
    void CheckPathField();
    // ">>" is shown in Advanced mode with results and a path.
    void UpdateLaunchButton(int nRows);
    void ShowLaunchMenu();
    // The folder picker; the chosen folder (with its '/') becomes the field's text.
    void OnBrowsePath();
    // Loads the settings' path rules from the database, once.
    void LoadPathRules();
    bool PathRulesLoaded() const { return m_bPathRulesLoaded; }
    CPathCheck& PathCheck() { return m_pathCheck; }
    void ClearPathCache() { m_pathCheck.ClearCache(); }
    CPathCheck::ELook PathLook() const { return m_ePathLook; }
    FooButton* BrowseButton() const { return m_pBrowse; }
    FooButton* LaunchButton() const { return m_pLaunch; }
    // Seam of the folder picker: answers the chosen folder ("" for Cancel) for a start folder.
    std::function<std::string(const std::string&)> m_fnPickFolder;

    // ---- The domain field (combo 1166) --------------------------------------------------------------
    static constexpr int kDomainConfigure = 99999;
    // Fills the combo from the settings' domain maps; without bForce only the first time.
    void LoadDomainCombo(bool bForce);
    bool DomainLoaded() const { return m_bDomainLoaded; }
    // The selection handling: SrchPgDomSel, the tooltip and extension ids; "<Configure>" puts the
    // previous choice back.
    void OnDomainChanged();
    void UpdateDomainTip();
    const CUIntArray& DomainExtIds() const { return m_arrDomainExtIds; }
    const std::string& DomainExtText() const { return m_sDomainExtText; }
    MComboBox* DomainCombo() const { return m_pDomain; }

    MRegComboStack* TextCombo() const { return m_pText; }
    MRegComboStack* FileNameCombo() const { return m_pFileName; }
    MRegComboStack* PathCombo() const { return m_pPath; }
    MRegComboStack* SizeCombo() const { return m_pSize; }
    MRegComboStack* DurationCombo() const { return m_pDuration; }
    MRegComboStack* CountCombo() const { return m_pCount; }
    MComboBox* RankCombo() const { return m_pRank; }
    MComboBox* EngineCombo() const { return m_pEngine; }
    MComboBox* DateCombo() const { return m_pDate; }
    MComboBox* SizeOpCombo() const { return m_pSizeOp; }
    MComboBox* SizeUnitCombo() const { return m_pSizeUnit; }
    MComboBox* DurOpCombo() const { return m_pDurOp; }
    MComboBox* DurUnitCombo() const { return m_pDurUnit; }
    MComboBox* CountOpCombo() const { return m_pCountOp; }
    QCheckBox* AfterCheck() const { return m_pAfter; }
    QCheckBox* BeforeCheck() const { return m_pBefore; }
    MDateTimeCtrl* AfterPicker() const { return m_pAfterPick; }
    MDateTimeCtrl* BeforePicker() const { return m_pBeforePick; }
    CHistoryHome* Home() const { return m_pHome; }
    MStatic* HomeTitle() const { return m_pHomeTitle; }
    int Mode() const { return m_nMode; }

protected:
    void BuildMessageMap(MMessageMap& map) override;
    bool OnInitDialog() override;
    bool eventFilter(QObject* pWatched, QEvent* pEvent) override;

private:
    // The Advanced mode's filter fields, in m_pFields, top to bottom; part of OnInitDialog.
    void BuildFilterFields();
    // A field's italic caption (its '&' dropped) and a field that remembers its recent entries.
    MStatic* FieldLabel(int nId, const char* pszText);
    MRegComboStack* HistoryCombo(int nId, const char* pszName);
    LRESULT OnReturnPressed(WPARAM wParam, LPARAM lParam);
    LRESULT OnComboChanged(WPARAM wParam, LPARAM lParam);
    LRESULT OnComboEdited(WPARAM wParam, LPARAM lParam);
    LRESULT OnComboSelected(WPARAM wParam, LPARAM lParam);
    LRESULT OnDateClicked(WPARAM wParam, LPARAM lParam);
    void OnClearClicked();
    void OnAfterClicked();
    void OnBeforeClicked();
    void OnSuggestion(int nId);
    void RefreshFieldColor(int nCombo);
    void ColorLabel(QWidget* pLabel, bool bActive);

    void SetPathLook(const CPathCheck::CResult& result);
    // Selects the entry with item data nData (the empty entry when none has it).
    void SelectDomain(int nData);
    void RefreshPathColors();

    QObject* m_pMainWnd = nullptr;
    CPathCheck m_pathCheck;
    CPathCheck::ELook m_ePathLook = CPathCheck::ELook::Normal;
    bool m_bPathRulesLoaded = false;
    bool m_bDomainLoaded = false;
    int m_nPrevDomain = 0; // the choice before the current one ("<Configure>" goes back to it)
    CUIntArray m_arrDomainExtIds;
    std::string m_sDomainExtText = "Extensions [All]";
    int m_nMode = 2;
    bool m_bDark = true;
    bool m_bInit = false;
    int m_nResultRows = 0;
    bool m_bAfterRemembered = false, m_bBeforeRemembered = false;
    std::function<void(const std::string&)> m_fnRankTitle;

    QVBoxLayout* m_pOuter = nullptr;
    MStatic* m_pHomeTitle = nullptr;   // 1584, Home mode only
    QSpacerItem* m_pHomeGap = nullptr; // between the title and the pill
    QWidget* m_pTextRow = nullptr;
    QWidget* m_pFields = nullptr;
    QWidget* m_pSuggestRow = nullptr;
    MStatic* m_pTextLabel = nullptr;
    MRegComboStack* m_pText = nullptr;
    QWidget* m_pCountRow = nullptr;
    MRegComboStack* m_pCount = nullptr;
    MComboBox* m_pCountOp = nullptr;
    MStatic* m_pDomainLabel = nullptr;
    MComboBox* m_pDomain = nullptr;
    MStatic* m_pFileNameLabel = nullptr;
    MRegComboStack* m_pFileName = nullptr;
    MStatic* m_pPathLabel = nullptr;
    MRegComboStack* m_pPath = nullptr;
    FooButton* m_pBrowse = nullptr;
    FooButton* m_pLaunch = nullptr;
    MStatic* m_pSizeLabel = nullptr;
    MComboBox* m_pSizeOp = nullptr;
    MRegComboStack* m_pSize = nullptr;
    MComboBox* m_pSizeUnit = nullptr;
    MStatic* m_pDateLabel = nullptr;
    MComboBox* m_pDate = nullptr;
    QCheckBox* m_pAfter = nullptr;
    MDateTimeCtrl* m_pAfterPick = nullptr;
    QCheckBox* m_pBefore = nullptr;
    MDateTimeCtrl* m_pBeforePick = nullptr;
    QWidget* m_pDurRow = nullptr;
    MStatic* m_pDurLabel = nullptr;
    MComboBox* m_pDurOp = nullptr;
    MRegComboStack* m_pDuration = nullptr;
    MComboBox* m_pDurUnit = nullptr;
    MStatic* m_pEngineLabel = nullptr;
    MComboBox* m_pEngine = nullptr;
    MStatic* m_pRankLabel = nullptr;
    MComboBox* m_pRank = nullptr;
    FooButton* m_pSearchNow = nullptr;
    FooButton* m_pClear = nullptr;
    FooButton* m_pLoad = nullptr;
    MEditCell* m_pRequest = nullptr;
    std::vector<FooButton*> m_arrSugButtons;
    CHistoryHome* m_pHome = nullptr; // the Home list of saved searches
};
