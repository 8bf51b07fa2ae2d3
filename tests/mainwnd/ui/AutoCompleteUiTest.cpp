// Auto-complete and the path and domain fields in the main window, offscreen, on an index the crawler
// builds: the keystroke poll on an injected clock (no lookup before the combo is idle, one lookup per
// changed text, the answer shown under the combo and taken into the text; a path combo's "<History>"
// entry behind its suggestions), the path check's look and letter case, the folder picker and the
// Launch-At commands, the domain combo and its extension ids, and a "Consider?" suggestion replacing
// its whole token.
#include "base/util/CBrowseRequest.h"
#include "ui/MainWndFixture.h"

#include "kit/CMarkWordsDelegate.h"
#include "kit/CTitleImage.h"
#include "kit/FooButton.h"
#include "kit/KitTestUtil.h"
#include "kit/MComboBox.h"
#include "kit/MListCtrlFiles.h"
#include "kit/MRegComboStack.h"
#include "mainwnd/CMainTimers.h"
#include "mainwnd/CTitleMenuItems.h"
#include "mainwnd/ui/CAutoCompleter.h"
#include "mainwnd/ui/CDlgFilters.h"
#include "mainwnd/ui/CLaunchAtMenu.h"
#include "mainwnd/ui/CMainCommands.h"

#include <QImage>
#include <QLineEdit>
#include <QTest>

#include <gtest/gtest.h>

#include <filesystem>

using zu::test::MainWndFixture;
using Strings = std::vector<std::string>;

namespace {

// The fixture's clock for the combos' key times; restored after each test.
class AutoCompleteUiTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_fnOldTick = MRegComboStack::TickSource();
        MRegComboStack::TickSource() = [this] { return m_nNow; };
        ASSERT_TRUE(m_fx.BuildIndex({{"Report.txt", "walrus walnut Wallaby"},
                                     {"annual_report.md", "walrus walking"},
                                     {"Projects/plan.txt", "plan"},
                                     {"Projects Old/plan.txt", "plan"}}));
        m_fx.m_settings.m_pDb = &m_fx.m_db;
        m_fx.m_settings.m_nAutoSpeed = 2; // idle 405 ms
        m_fx.m_settings.m_bAutoWords = true;
    }
    void TearDown() override
    {
        m_fx.Close();
        MRegComboStack::TickSource() = m_fnOldTick;
    }

    // Types into a combo at the current time.
    void Type(MRegComboStack* pCombo, const std::string& sText)
    {
        pCombo->setFocus();
        QTest::keyClicks(pCombo->lineEdit(), QString::fromStdString(sText));
        QApplication::processEvents();
    }
    // One keystroke-poll tick, then the worker's answer (bounded).
    bool Tick(CDlgMain& dlg)
    {
        dlg.HandleTimer(zu::mainwnd::kTimerKeyPoll);
        return zu::test::WaitFor([&] { return dlg.AutoCompleter()->Pending() == 0; }, 20000);
    }

    MainWndFixture m_fx;
    int64_t m_nNow = 1000000;
    std::function<int64_t()> m_fnOldTick;
};

TEST_F(AutoCompleteUiTest, WordsAppearOnceTheComboIsIdleAndAChoiceCompletesTheWord)
{
    CDlgMain& dlg = m_fx.Open(2);
    MRegComboStack* pText = dlg.Filters()->TextCombo();
    Type(pText, "sea wal");
    ASSERT_TRUE(pText->lineEdit()->hasFocus());

    m_nNow += 100; // still typing
    ASSERT_TRUE(Tick(dlg));
    EXPECT_EQ(dlg.AutoCompleter()->m_sLastWordText, "");
    EXPECT_FALSE(pText->IsSuggestionShown());
    EXPECT_EQ(dlg.KeyPollState(), zu::mainwnd::kTimerKeyPoll); // it looks again

    m_nNow += 400; // idle longer than 405 ms
    ASSERT_TRUE(Tick(dlg));
    EXPECT_EQ(dlg.AutoCompleter()->m_sLastWordText, "sea wal");
    ASSERT_TRUE(zu::test::WaitFor([&] { return pText->IsSuggestionShown(); }));
    EXPECT_EQ(pText->Suggestions(), (Strings{"walking", "Wallaby", "walnut", "walrus"}));
    EXPECT_EQ(pText->SuggestedWord(), "wal");
    EXPECT_EQ(dlg.AutoCompleter()->m_sWordRest, "sea ");

    // The same text again: no second lookup, the poll stops until the next key.
    ASSERT_TRUE(Tick(dlg));
    EXPECT_EQ(dlg.KeyPollState(), zu::mainwnd::CKeyPollState::kStopped);

    pText->ChooseSuggestion(3);
    EXPECT_EQ(pText->GetText(), "sea walrus");
    EXPECT_EQ(pText->lineEdit()->cursorPosition(), 10);
    EXPECT_FALSE(pText->IsSuggestionShown());
    EXPECT_EQ(dlg.AutoCompleter()->m_sLastWordText, "sea walrus"); // a chosen word is not looked up again
}

TEST_F(AutoCompleteUiTest, AnAnswerForATextNoLongerShownIsDropped)
{
    CDlgMain& dlg = m_fx.Open(2);
    MRegComboStack* pText = dlg.Filters()->TextCombo();
    Type(pText, "wal");
    m_nNow += 1000;
    dlg.HandleTimer(zu::mainwnd::kTimerKeyPoll);
    Type(pText, "k"); // typed before the answer is handled
    ASSERT_TRUE(zu::test::WaitFor([&] { return dlg.AutoCompleter()->Pending() == 0; }, 20000));
    EXPECT_FALSE(pText->IsSuggestionShown());
    m_nNow += 1000;
    ASSERT_TRUE(Tick(dlg));
    ASSERT_TRUE(zu::test::WaitFor([&] { return pText->IsSuggestionShown(); }));
    EXPECT_EQ(pText->Suggestions(), (Strings{"walking"}));
}

TEST_F(AutoCompleteUiTest, FileNamesAndPathsForTheComboWithTheFocus)
{
    CDlgMain& dlg = m_fx.Open(2);
    MRegComboStack* pName = dlg.Filters()->FileNameCombo();
    Type(pName, " rep ");
    m_nNow += 1000;
    ASSERT_TRUE(Tick(dlg));
    ASSERT_TRUE(zu::test::WaitFor([&] { return pName->IsSuggestionShown(); }));
    EXPECT_EQ(pName->Suggestions(), (Strings{"annual_report.md", "Report.txt"}));
    pName->ChooseSuggestion(1);
    EXPECT_EQ(pName->GetText(), "Report.txt");

    MRegComboStack* pPath = dlg.Filters()->PathCombo();
    Type(pPath, m_fx.m_sDocs + "proj");
    m_nNow += 1000;
    ASSERT_TRUE(Tick(dlg));
    ASSERT_TRUE(zu::test::WaitFor([&] { return pPath->IsSuggestionShown(); }));
    EXPECT_EQ(pPath->Suggestions(), (Strings{m_fx.m_sDocs + "Projects Old/", m_fx.m_sDocs + "Projects/"}));
    EXPECT_FALSE(pName->IsSuggestionShown());
    EXPECT_EQ(dlg.AutoCompleter()->m_sLastPathText, m_fx.m_sDocs + "proj");
    // The same path text in another path combo is not looked up again.
    EXPECT_FALSE(dlg.AutoCompleter()->AutoCompletePathCombo(pPath));
}

TEST_F(AutoCompleteUiTest, PathSuggestionsEndWithTheHistoryEntry)
{
    CDlgMain& dlg = m_fx.Open(2);
    CDlgFilters* pF = dlg.Filters();
    MRegComboStack* pPath = pF->PathCombo();
    pPath->AddNewItem(m_fx.m_sDocs + "Projects Old/", false);
    pPath->AddNewItem(m_fx.m_sDocs, false);
    Type(pPath, m_fx.m_sDocs + "proj");
    m_nNow += 1000;
    ASSERT_TRUE(Tick(dlg));
    ASSERT_TRUE(zu::test::WaitFor([&] { return pPath->IsSuggestionShown(); }));
    EXPECT_TRUE(pPath->HasHistoryEntry());
    EXPECT_EQ(pPath->Suggestions(), (Strings{m_fx.m_sDocs + "Projects Old/", m_fx.m_sDocs + "Projects/"}));

    // Choosing it keeps the typed text and opens the history list instead.
    pPath->ChooseSuggestion(2);
    EXPECT_FALSE(pPath->IsSuggestionShown());
    EXPECT_EQ(pPath->GetText(), m_fx.m_sDocs + "proj");
    ASSERT_TRUE(zu::test::WaitFor([&] { return pPath->IsDroppedDown(); }));
    static_cast<QComboBox*>(pPath)->hidePopup();

    // The entry stands for the history entry last chosen (none yet: the newest); the picker starts nowhere.
    EXPECT_EQ(pPath->GetLastSel(), m_fx.m_sDocs);
    emit pPath->activated(1);
    EXPECT_EQ(pPath->GetLastSel(), m_fx.m_sDocs + "Projects Old/");
    pPath->SetText(MRegComboStack::kHistoryEntry);
    pF->CheckPathField();
    EXPECT_EQ(pPath->GetText(), m_fx.m_sDocs + "Projects Old/");
    std::string sStart = "(not asked)";
    pF->m_fnPickFolder = [&sStart](const std::string& s) {
        sStart = s;
        return std::string();
    };
    pPath->SetText(MRegComboStack::kHistoryEntry);
    pF->OnBrowsePath();
    EXPECT_EQ(sStart, "");

    // The search-text combo has no history entry.
    EXPECT_FALSE(pF->TextCombo()->HasHistoryEntry());
}

TEST_F(AutoCompleteUiTest, WithAutoWordsOffNothingIsLookedUp)
{
    m_fx.m_settings.m_bAutoWords = false;
    CDlgMain& dlg = m_fx.Open(2);
    Type(dlg.Filters()->TextCombo(), "wal");
    m_nNow += 1000;
    ASSERT_TRUE(Tick(dlg));
    EXPECT_EQ(dlg.AutoCompleter()->m_sLastWordText, "");
    EXPECT_EQ(dlg.KeyPollState(), zu::mainwnd::CKeyPollState::kStopped);
}

TEST_F(AutoCompleteUiTest, AnAnswerStillOutWhenAutoWordsGoesOffIsDropped)
{
    CDlgMain& dlg = m_fx.Open(2);
    MRegComboStack* pText = dlg.Filters()->TextCombo();
    Type(pText, "wal");
    m_nNow += 1000;
    dlg.HandleTimer(zu::mainwnd::kTimerKeyPoll); // the lookup goes out
    ASSERT_EQ(dlg.AutoCompleter()->Pending(), 1);
    dlg.Commands().Dispatch(zu::mainwnd::kCmdAutoWords); // off before its answer is handled
    ASSERT_FALSE(m_fx.m_settings.m_bAutoWords);
    ASSERT_TRUE(zu::test::WaitFor([&] { return dlg.AutoCompleter()->Pending() == 0; }, 20000));
    QApplication::processEvents();
    EXPECT_FALSE(pText->IsSuggestionShown());
    EXPECT_TRUE(pText->Suggestions().empty());
    // On again, the next key is looked up and shown.
    dlg.Commands().Dispatch(zu::mainwnd::kCmdAutoWords);
    Type(pText, "r");
    m_nNow += 1000;
    ASSERT_TRUE(Tick(dlg));
    ASSERT_TRUE(zu::test::WaitFor([&] { return pText->IsSuggestionShown(); }));
    EXPECT_EQ(pText->Suggestions(), (Strings{"walrus"}));
}

TEST_F(AutoCompleteUiTest, ASuggestionReplacesItsWholeToken)
{
    CDlgMain& dlg = m_fx.Open(2);
    CDlgFilters* pF = dlg.Filters();
    pF->TextCombo()->SetText("walrusteh teh");
    pF->m_arrSuggestions = {"the"};
    pF->m_sReplacedWord = "teh";
    pF->ShowSuggestions();
    pF->ApplySuggestion(0);
    EXPECT_EQ(pF->TextCombo()->GetText(), "walrusteh the");
}

TEST_F(AutoCompleteUiTest, ThePathCheckShowsTheFoldersStateAndTheDisksCase)
{
    CDlgMain& dlg = m_fx.Open(2);
    CDlgFilters* pF = dlg.Filters();
    MRegComboStack* pPath = pF->PathCombo();
    pPath->setFocus(); // loads the path rules
    ASSERT_TRUE(pF->PathRulesLoaded());

    Type(pPath, m_fx.m_sDocs + "projects");
    ASSERT_TRUE(zu::test::WaitFor([&] { return pPath->GetText() == m_fx.m_sDocs + "Projects"; }));
    EXPECT_EQ(pPath->lineEdit()->cursorPosition(), static_cast<int>(pPath->GetText().size()));
    EXPECT_EQ(pF->PathLook(), CPathCheck::ELook::Normal);

    pPath->SetText("");
    Type(pPath, m_fx.m_sDocs + "Proj"); // "Projects/" and "Projects Old/" are siblings, not below it
    ASSERT_TRUE(zu::test::WaitFor([&] { return pF->PathLook() == CPathCheck::ELook::Red; }));
    EXPECT_EQ(pF->BrowseButton()->toolTip().toStdString(), "Path doesn't exist:\n" + m_fx.m_sDocs + "Proj");

    // The folder picker: the chosen folder gets its '/'; Cancel changes nothing.
    pF->m_fnPickFolder = [&](const std::string&) { return m_fx.m_sDocs + "Projects Old"; };
    pF->OnBrowsePath();
    EXPECT_EQ(pPath->GetText(), m_fx.m_sDocs + "Projects Old/");
    EXPECT_EQ(pPath->History().front(), m_fx.m_sDocs + "Projects Old/");
    EXPECT_EQ(pF->PathLook(), CPathCheck::ELook::Normal);
    pF->m_fnPickFolder = [](const std::string&) { return std::string(); };
    pF->OnBrowsePath();
    EXPECT_EQ(pPath->GetText(), m_fx.m_sDocs + "Projects Old/");
    // Without the seam the settings' picker asks, titled for the field, from the field's history.
    pF->m_fnPickFolder = {};
    CBrowseRequest::ClearScript();
    CBrowseRequest::SetNextAnswer(m_fx.m_sDocs + "Projects");
    pF->OnBrowsePath();
    EXPECT_EQ(pPath->GetText(), m_fx.m_sDocs + "Projects/");
    const std::vector<CBrowseRequest> arrAsked = CBrowseRequest::AskedRequests();
    CBrowseRequest::ClearScript();
    ASSERT_EQ(arrAsked.size(), 1u);
    EXPECT_EQ(arrAsked[0].sCaption, "Select path to search");
    EXPECT_EQ(arrAsked[0].sStart, m_fx.m_sDocs + "Projects Old/");
    ASSERT_FALSE(arrAsked[0].arrRecent.empty());
    EXPECT_EQ(arrAsked[0].arrRecent.front(), m_fx.m_sDocs + "Projects Old/");

    // ">>" only with results and a path, in Advanced mode.
    pF->UpdateLaunchButton(0);
    EXPECT_TRUE(pF->LaunchButton()->isHidden());
    pF->UpdateLaunchButton(3);
    EXPECT_FALSE(pF->LaunchButton()->isHidden());
}

TEST(LaunchAtMenu, ItemsAndTheArgumentVectorsTheyStart)
{
    const auto texts = [](bool bAutoIndex) {
        Strings arr;
        for (const auto& item : CLaunchAtMenu::Items(bAutoIndex)) {
            arr.push_back(item.sText);
        }
        return arr;
    };
    EXPECT_EQ(texts(false), (Strings{"Explorer", "", "Zu-Finder", "Zu-Finder > File Analyzer",
                                     "Zu-Finder > File Duplicates", "Zu-Finder > File Types", "Zu-Finder Reindex"}));
    EXPECT_EQ(texts(true).size(), 6u); // no Reindex while the AutoIndexer runs
    EXPECT_EQ(CLaunchAtMenu::Title(""), "Launch");
    EXPECT_EQ(CLaunchAtMenu::Title("/a/"), "Launch At:  /a/");

    using C = CLaunchAtMenu::CCommand;
    const std::string sPath = "/home/ann/My \"Docs\"/";
    const struct
    {
        int nCmd;
        C cmd;
    } cases[] = {
        {CLaunchAtMenu::kExplorer, {"xdg-open", {sPath}}},
        {CLaunchAtMenu::kSearch, {"Zu-Finder.exe", {"/Search:" + sPath}}}, // one argument, blanks and '/' kept
        {CLaunchAtMenu::kFileAnalyzer, {"Zu-Finder.exe", {"/FileAnalyzer:" + sPath}}},
        {CLaunchAtMenu::kFindDups, {"Zu-Finder.exe", {"/FindDups:" + sPath}}},
        {CLaunchAtMenu::kFindTypes, {"Zu-Finder.exe", {"/FindTypes:" + sPath}}},
        {CLaunchAtMenu::kReindex, {"Zu-Finder.exe", {"/Reindex:" + sPath}}},
        {0, {}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(CLaunchAtMenu::Command(c.nCmd, sPath), c.cmd) << c.nCmd;
    }
    EXPECT_EQ(CLaunchAtMenu::Command(CLaunchAtMenu::kSearch, ""), (C{"Zu-Finder.exe", {"/Search"}}));
}

TEST_F(AutoCompleteUiTest, TheDomainComboNarrowsTheSearchAndConfigureKeepsTheChoice)
{
    CDlgMain& dlg = m_fx.Open(2);
    CDlgFilters* pF = dlg.Filters();
    MComboBox* pDomain = pF->DomainCombo();
    pF->LoadDomainCombo(false);
    ASSERT_GE(pDomain->findText("Documents"), 0);
    EXPECT_EQ(pDomain->itemText(pDomain->count() - 1), "<Configure>");
    EXPECT_EQ(pDomain->currentData().toInt(), 0);
    EXPECT_EQ(pF->DomainExtText(), "Extensions [All]");

    pDomain->setCurrentIndex(pDomain->findText("Documents"));
    pF->OnDomainChanged();
    EXPECT_EQ(m_fx.m_settings.m_nSrchPgDomSel, 1);
    EXPECT_FALSE(pF->DomainExtIds().empty());
    EXPECT_EQ(pF->DomainExtText().rfind("Extensions [.doc, .docx, .htm, .html, ", 0), 0u) << pF->DomainExtText();
    EXPECT_NE(pDomain->toolTip().toStdString().find("The [Documents] Domain includes Extensions ["), std::string::npos);

    pDomain->setCurrentIndex(pDomain->count() - 1);
    pF->OnDomainChanged();
    EXPECT_EQ(pDomain->currentText(), "Documents");
    EXPECT_EQ(m_fx.m_settings.m_nSrchPgDomSel, 1);

    ASSERT_TRUE(m_fx.Search("walrus"));
    EXPECT_EQ(m_fx.RowNameSet(), (std::set<std::string>{"Report.txt"})); // .md is not a document type
}

} // namespace

namespace {

// The search words marked in a result row: where each word lies in the name or folder.
TEST(MarkedWords, RangesOfTheSearchWordsInACell)
{
    using Ranges = std::vector<std::pair<int, int>>;
    const struct
    {
        const char* pszText;
        Strings arrWords;
        Ranges ranges;
    } cases[] = {
        {"Invoice_24.html", {"invoice"}, {{0, 7}}},                 // letter case ignored
        {"report-final report.txt", {"report"}, {{0, 6}, {13, 6}}}, // every occurrence
        {"walrus.txt", {"wal*"}, {{0, 6}}},                         // a star runs over word characters
        {"walrus.txt", {"w?l"}, {{0, 3}}},
        {"budget.md", {"bud", "dget"}, {{0, 6}}},        // overlapping marks are joined
        {"a+b (1).txt", {"(1)", "#pdf", "*"}, {{4, 3}}}, // literal brackets; tags and a bare star mark nothing
        {"notes.txt", {"walrus"}, {}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(CMarkWordsDelegate::MarkRanges(QString::fromUtf8(c.pszText), c.arrWords), c.ranges) << c.pszText;
    }
}

TEST(TitleImages, EveryImageIsDrawnInBothThemes)
{
    for (int nImage :
         {CTitleImage::kClose, CTitleImage::kMaximize, CTitleImage::kMinimize, CTitleImage::kPin, CTitleImage::kOpacity,
          CTitleImage::kDarkMode, CTitleImage::kConfigure, CTitleImage::kSearchDark, CTitleImage::kSearchLight}) {
        const QImage dark = CTitleImage::Make(nImage, true).pixmap(16, 16).toImage();
        const QImage light = CTitleImage::Make(nImage, false).pixmap(16, 16).toImage();
        ASSERT_FALSE(dark.isNull()) << nImage;
        EXPECT_NE(dark, light) << nImage; // each theme's glyph colour
        int nInk = 0;
        for (int y = 0; y < dark.height(); ++y) {
            for (int x = 0; x < dark.width(); ++x) {
                nInk += qAlpha(dark.pixel(x, y)) > 0;
            }
        }
        EXPECT_GT(nInk, 8) << nImage;
    }
    EXPECT_TRUE(CTitleImage::Make(4242, true).isNull());
}

TEST_F(AutoCompleteUiTest, ASearchMarksItsWordsInTheResultList)
{
    CDlgMain& dlg = m_fx.Open(2);
    ASSERT_TRUE(m_fx.Search("walrus -walking"));
    EXPECT_EQ(dlg.ResultsList()->SearchWords(), (Strings{"walrus"})); // omitted words are not marked
    EXPECT_NE(qobject_cast<CMarkWordsDelegate*>(dlg.ResultsList()->itemDelegate()), nullptr);
    // The title buttons show their images without text; Opacity shows its percentage only below 100.
    FooButton* pConfigure = dlg.findChild<FooButton*>("BtnConfigure");
    ASSERT_NE(pConfigure, nullptr);
    EXPECT_TRUE(pConfigure->text().isEmpty());
    EXPECT_FALSE(pConfigure->icon().isNull());
    dlg.SetOpacity(100);
    EXPECT_TRUE(dlg.findChild<FooButton*>("BtnOpacity")->text().isEmpty());
    dlg.SetOpacity(70);
    EXPECT_EQ(dlg.findChild<FooButton*>("BtnOpacity")->text(), "70%");
    dlg.SetOpacity(100);
}

// Search as you type (Simple mode) on a word cut short: the list empties and the status line says so,
// "Consider?" completes the word from the index's words first; typing on drops the suggestions for the
// old word; neither moves the search field.
TEST_F(AutoCompleteUiTest, AWordCutShortIsCompletedAndItsSuggestionsGoWhenTheTextChanges)
{
    m_fx.m_settings.m_bAutoSearch = true;
    CDlgMain& dlg = m_fx.Open(1);
    CDlgFilters* pFilters = dlg.Filters();
    MRegComboStack* pText = pFilters->TextCombo();
    ASSERT_TRUE(m_fx.Search("walnut"));
    ASSERT_EQ(m_fx.RowNames(), (Strings{"Report.txt"}));
    ASSERT_EQ(m_fx.Status().rfind("1 File ", 0), 0u) << m_fx.Status();
    pText->SetText("");
    QApplication::processEvents();
    const int nFieldTop = pText->mapTo(&dlg, QPoint(0, 0)).y();
    Type(pText, "walr");
    m_nNow += 5000;
    dlg.HandleTimer(zu::mainwnd::kTimerKeyPoll);
    ASSERT_TRUE(m_fx.WaitIdle());
    ASSERT_FALSE(pFilters->m_arrSuggestions.empty());
    EXPECT_EQ(pFilters->m_arrSuggestions[0], "walrus");
    // The list is empty, and the status line says so (not the "1 File" of the search before).
    EXPECT_TRUE(m_fx.RowNames().empty());
    EXPECT_EQ(m_fx.Status().rfind("0 Files", 0), 0u) << m_fx.Status();
    EXPECT_EQ(dlg.ResultsList()->EmptyMessage(), "Word does not exist: walr");
    const auto shownButton = [&](const QString& sText) {
        for (FooButton* p : pFilters->findChildren<FooButton*>()) {
            if (p->isVisible() && p->text() == sText) {
                return true;
            }
        }
        return false;
    };
    EXPECT_TRUE(shownButton("walrus"));
    QApplication::processEvents();
    EXPECT_EQ(pText->mapTo(&dlg, QPoint(0, 0)).y(), nFieldTop);

    Type(pText, "x"); // "walrx": the suggestions were for "walr"
    EXPECT_TRUE(pFilters->m_arrSuggestions.empty());
    EXPECT_FALSE(shownButton("walrus"));
    QApplication::processEvents();
    EXPECT_EQ(pText->mapTo(&dlg, QPoint(0, 0)).y(), nFieldTop);
}

// Typing into the search field of Advanced mode brings the count rule in without moving the fields
// below it; a search with nothing to report leaves no empty request box.
TEST_F(AutoCompleteUiTest, TypingNeverMovesTheFilterFields)
{
    CDlgMain& dlg = m_fx.Open(2);
    CDlgFilters* pFilters = dlg.Filters();
    QWidget* pFileName = pFilters->findChild<QWidget*>("FileName");
    ASSERT_NE(pFileName, nullptr);
    QApplication::processEvents();
    const int nTop = pFileName->mapTo(&dlg, QPoint(0, 0)).y();
    Type(pFilters->TextCombo(), "walrus");
    QApplication::processEvents();
    EXPECT_EQ(pFileName->mapTo(&dlg, QPoint(0, 0)).y(), nTop);
    ASSERT_TRUE(m_fx.Search("walrus"));
    QWidget* pRequest = pFilters->findChild<QWidget*>("RequestBox");
    ASSERT_NE(pRequest, nullptr);
    EXPECT_FALSE(pRequest->isVisible());
    EXPECT_EQ(pFileName->mapTo(&dlg, QPoint(0, 0)).y(), nTop);
}

} // namespace
