// The picture pane of the file viewer: draws one picture scaled down to fit (its aspect kept) and centred
// on the theme's background; a picture smaller than the pane keeps its size. The picture's own
// orientation (its Exif tag) is applied by the image reader.
//
// Threading: the UI thread, but ReadPicture on any.
#pragma once

#include <QImage>
#include <QWidget>

#include <string>

class CPictureView : public QWidget
{
    Q_OBJECT

public:
    explicit CPictureView(QWidget* pParent = nullptr);

    // Reads a picture through Qt's image readers (PNG, JPEG, GIF, BMP, TIFF, WebP ...), turned as its
    // orientation says. A null image, with the reader's message in sError, when it cannot be read. Any
    // thread (the viewer reads on its loading thread).
    static QImage ReadPicture(const std::string& sPath, std::string& sError);
    // Shows a picture read before (a null image shows none).
    void SetPicture(QImage image);
    // ReadPicture, then SetPicture, on this thread. False when it cannot be read.
    bool Load(const std::string& sPath, std::string& sError);
    void Close();
    bool HasPicture() const { return !m_image.isNull(); }
    QSize PictureSize() const { return m_image.size(); }
    const QImage& Image() const { return m_image; }
    // The rectangle the picture is drawn in, for the tests.
    QRect PictureRect() const;
    void SetBackground(const QColor& cr);

protected:
    void paintEvent(QPaintEvent* pEvent) override;

private:
    QImage m_image;
    QColor m_crBack{7, 7, 7};
};
