/*
 * Registers the seven tools with the application core by run mode, and gives the viewer's menu a
 * function that shows the checksum dialog. No tool is started here; the functions are only handed
 * over.
 */
#include "tools/ui/ZuToolRoles.h"

#include "app/CAppRoles.h"
#include "app/CZubrick2App.h"
#include "tools/ui/CDlgAnalysis.h"
#include "tools/ui/CDlgToolFileAnalyzer.h"
#include "tools/ui/CDlgToolFileTail.h"
#include "tools/ui/CDlgToolFileTypes.h"
#include "tools/ui/CDlgToolFindDups.h"
#include "tools/ui/CDlgToolFolderSize.h"
#include "tools/ui/CDlgToolTextConvert.h"
#include "tools/ui/CDlgVerifyChksum.h"
#include "viewer/ui/CShowMenu.h"

namespace zu::tools {

void RegisterToolRoles()
{
    struct Tool
    {
        int nRunMode;
        CAppRoles::RoleFn fn;
    };
    const Tool arrTools[] = {
        {rmFileTail, RunFileTailRole}, {rmFolderSize, RunFolderSizeRole}, {rmFindTypes, RunFileTypesRole},
        {rmFindDups, RunFindDupsRole}, {rmTextTool, RunTextToolRole},     {rmFileAnalyzer, RunFileAnalyzerRole},
        {rmAnalysis, RunAnalysisRole},
    };
    // A new tool needs just a row in the table above, as its name comes from CAppRoles by run mode
    // and each role is marked as a window.
    for (const Tool& t : arrTools) {
        CAppRoles::Role role;
        role.sName = CAppRoles::RoleName(t.nRunMode);
        role.fnRun = t.fn;
        role.bWindow = true;
        CAppRoles::Register(t.nRunMode, role);
    }
    // The file viewer's "Show..." > Checksum > "Verify...".
    CShowMenu::SetVerifyDialog([](QWidget* pParent, bool bDark, const std::string& sOverview, const std::string& sPath,
                                  std::string& sChecksum, int& nHashId) {
        // The lambda captures nothing, so it does not depend on this function's locals. The path
        // is the only hyper word and becomes a link wherever the overview contains it.
        CDlgVerifyChksum dlg(bDark, pParent);
        dlg.m_sOverview = sOverview;
        dlg.m_sHyperWords = sPath;
        // On cancel the caller's sChecksum and nHashId are left untouched.
        if (dlg.DoModal() != IDOK) {
            return false;
        }
        sChecksum = dlg.m_sChecksum;
        nHashId = dlg.m_nHashId;
        return true;
    });
}

} // namespace zu::tools
