// The title bar's images, drawn rather than loaded: close, maximise, minimise and pin, opacity, dark mode,
// configure, the mini bar's search button, a favourite's star, and the viewer's first and last match. Each
// is a few strokes in the theme's glyph colour on a transparent ground, made at the button's icon size, so
// both themes come from the kit's one table.
//
// Threading: the UI thread (pixmaps).
#pragma once

#include <QIcon>

class QAbstractButton;

class CTitleImage
{
public:
    // The images by their resource numbers.
    enum EImage
    {
        kClose = 187,
        kMaximize = 1051,
        kMinimize = 185,
        kPin = 1050,
        kOpacity = 190,
        kDarkMode = 192,
        kConfigure = 191,
        kSearchDark = 180,
        kSearchLight = 181,
        kStar = 194, // a favourite
        // Without a resource of their own: the viewer's "first match" (a bar over an upward triangle) and
        // "last match" (a downward triangle over a bar).
        kFirstMatch = 2001,
        kLastMatch = 2002,
    };

    // The image in the dark or the light theme; a null icon for an unknown number.
    static QIcon Make(int nImage, bool bDark, int nSize = 16);
    // Gives a button the image: icon alone while its text is empty, else beside the text.
    static void Apply(QAbstractButton* pButton, int nImage, bool bDark);
};
