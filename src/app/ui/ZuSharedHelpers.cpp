// The options pages' title look and the shared close handler.
#include "app/ui/ZuSharedHelpers.h"

#include "kit/MDialog.h"

#include <QFont>
#include <QRect>
#include <QWidget>

namespace {

// The kit's font size argument is in tenths of a point.
void SetFontTenths(QWidget* pWidget, int nTenths, const char* pszFace)
{
    QFont font(pszFace);
    font.setPointSizeF(nTenths / 10.0);
    pWidget->setFont(font);
}

// Reaches a dialog's protected OnCancel: a pointer to the member, named through a derived class, calls
// the dialog's own override. Going through reject() instead would come back here from a dialog whose map
// ties IDCANCEL to this handler (the options dialog).
class CCancelCaller : public MDialog
{
public:
    static void Call(MDialog& dlg) { (dlg.*(&CCancelCaller::OnCancel))(); }
};

} // namespace

namespace zu {

void SetPageTitleFonts(QWidget* pTitle, QWidget* pRef, QWidget* pSubtitle)
{
    if (pTitle) {
        SetFontTenths(pTitle, 101, "Segoe UI");
    }
    if (pSubtitle) {
        SetFontTenths(pSubtitle, 87, "Segoe UI");
    }
    if (!pRef) {
        return;
    }
    // Edges as the placement rectangle gives them: right and bottom lie just outside the widget.
    QRect rc = pRef->geometry();
    int nLeft = rc.x();
    int nTop = rc.y();
    int nRight = rc.x() + rc.width();
    int nBottom = rc.y() + rc.height();
    if (pTitle) {
        pTitle->setGeometry(nLeft - 18, nTop - 19, nRight - (nLeft - 18), 19);
    }
    if (pSubtitle) {
        pSubtitle->setGeometry(nLeft, nBottom, nRight - nLeft, 19);
    }
}

void OnBnClickedX(MDialog& dlg)
{
    CCancelCaller::Call(dlg);
}

} // namespace zu
