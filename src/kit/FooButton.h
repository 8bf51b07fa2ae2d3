// The kit's flat button: a plain, toggle or menu button with the theme's look, an optional text colour,
// and the "menu frame" (a thin outline) of the title bar's buttons; the theme's focus mark while it has the
// keyboard focus.
//
// Threading: the UI thread.
#pragma once

#include <QColor>
#include <QToolButton>

class FooButton : public QToolButton
{
    Q_OBJECT

public:
    enum EType
    {
        kPlain = 0,
        kToggle = 1,
        kMenu = 2,
        kFlat = 8, // flat face, outline on hover
    };

    explicit FooButton(QWidget* pParent = nullptr, const QString& sText = QString());

    void SetType(int nType);
    void SetToggle(bool bToggle) { setCheckable(bToggle); }
    void SetPressed(bool bDown) { setChecked(bDown); }
    bool IsPressed() const { return isChecked(); }
    void SetTextColor(const QColor& cr);
    // The outline colour of the title bar's buttons (invalid: none).
    void SetMenuFrame(const QColor& cr);
    void SetFaceColor(const QColor& cr);

protected:
    // Draws the theme's focus mark over the face while the button has the keyboard focus: the button's own
    // style sheet outranks the window's focus rules.
    void paintEvent(QPaintEvent* pEvent) override;

private:
    void Restyle();

    QColor m_crText, m_crFrame, m_crFace;
    int m_nType = kPlain;
};
