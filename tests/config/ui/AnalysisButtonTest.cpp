// The options' two "Analysis" buttons: the domain edit dialog and Manage Extensions each open the analysis
// charts for the types they list, with that subset of ExtIDs and the names for the filter line; without
// the charts in the build both buttons are disabled.
#include "config/CConfigDomainsModel.h"
#include "config/CConfigFtiModel.h"
#include "config/ui/CConfigSeams.h"
#include "config/ui/CDlgConfigDomain.h"
#include "config/ui/CDlgConfigTextAdv.h"
#include "config/ui/ConfigUiSupport.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QTimer>

namespace {

struct Seen
{
    std::set<int> setExtIds;
    std::vector<std::string> arrNames;
    int nRuns = 0;
};

TEST(AnalysisButtonTest, BothCallersHandTheirTypesToTheCharts)
{
    CZubrick2App app;
    ASSERT_TRUE(zu::test::PrepareConfigApp(app));
    Seen seen;
    zu::config::OpenAnalysis() = [&](QWidget* pParent, bool, const std::set<int>& setExtIds,
                                     const std::vector<std::string>& arrNames) {
        EXPECT_FALSE(pParent->isEnabled()); // the caller is busy while the charts run
        seen.setExtIds = setExtIds;
        seen.arrNames = arrNames;
        ++seen.nRuns;
    };
    const int nPdf = app.m_db.Get_ExtID(".pdf");
    const int nTxt = app.m_db.Get_ExtID(".txt");
    ASSERT_GT(nPdf, 0);
    ASSERT_GT(nTxt, 0);

    CConfigDomainsModel domains(&app.m_db, &app.m_Settings);
    ASSERT_TRUE(domains.Load());
    CDlgConfigDomain dlgDomain(domains, nullptr);
    dlgDomain.m_strDomain = "Mine";
    dlgDomain.m_setExtIds = {nPdf, nTxt};
    dlgDomain.Create();
    ASSERT_TRUE(zu::test::Click(&dlgDomain, 1192));
    EXPECT_EQ(seen.nRuns, 1);
    EXPECT_EQ(seen.setExtIds, (std::set<int>{nPdf, nTxt}));
    EXPECT_EQ(seen.arrNames, (std::vector<std::string>{"pdf", "txt"}));
    EXPECT_TRUE(dlgDomain.isEnabled());

    CConfigFtiModel fti(&app.m_db, &app.m_Settings);
    ASSERT_TRUE(fti.Load());
    fti.m_setPending = {nTxt};
    CDlgConfigTextAdv dlgAdv(fti, nullptr);
    dlgAdv.Create();
    ASSERT_TRUE(zu::test::Click(&dlgAdv, 1192));
    EXPECT_EQ(seen.nRuns, 2);
    EXPECT_EQ(seen.setExtIds, (std::set<int>{nTxt}));
    EXPECT_EQ(seen.arrNames.at(0), "txt");
    EXPECT_TRUE(dlgAdv.isEnabled());

    zu::config::OpenAnalysis() = nullptr;
    CDlgConfigDomain dlgNone(domains, nullptr);
    dlgNone.Create();
    EXPECT_FALSE(zu::test::Click(&dlgNone, 1192)); // disabled
    CDlgConfigTextAdv dlgAdvNone(fti, nullptr);
    dlgAdvNone.Create();
    EXPECT_FALSE(zu::test::Click(&dlgAdvNone, 1192));
    EXPECT_EQ(seen.nRuns, 2);
}

} // namespace
