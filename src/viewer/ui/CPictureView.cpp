// The picture pane.
#include "viewer/ui/CPictureView.h"

#include "platform/ZuRegularFile.h"

#include <QFile>
#include <QImageReader>
#include <QPainter>

// Decodes a picture from disk and paints it centred in the widget. Load chains ReadPicture, which
// touches no member and so can run on another thread, with SetPicture, which stores the image and
// asks for a repaint. paintEvent then places it by PictureRect, worked out anew at each paint, so
// a resize needs no extra step.
CPictureView::CPictureView(QWidget* pParent) : QWidget(pParent)
{
    setObjectName("PictureView");
}

QImage CPictureView::ReadPicture(const std::string& sPath, std::string& sError)
{
    CUniqueFd fd;
    if (!zu::OpenRegularFile(sPath, fd, sError)) {
        return {};
    }
    QFile file;
    if (!file.open(fd.Get(), QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        sError = file.errorString().toStdString();
        return {};
    }
    fd.Release(); // the QFile closes it
    QImageReader reader(&file);
    reader.setAutoTransform(true);
    QImage img = reader.read();
    if (img.isNull()) {
        sError = reader.errorString().toStdString();
    }
    return img;
}

void CPictureView::SetPicture(QImage image)
{
    m_image = std::move(image);
    update();
}

bool CPictureView::Load(const std::string& sPath, std::string& sError)
{
    // A failed read stores a null image, so the picture shown before goes away too.
    SetPicture(ReadPicture(sPath, sError));
    return HasPicture();
}

void CPictureView::Close()
{
    m_image = QImage();
    update();
}

void CPictureView::SetBackground(const QColor& cr)
{
    m_crBack = cr;
    update();
}

QRect CPictureView::PictureRect() const
{
    if (m_image.isNull()) {
        return {};
    }
    const QRect rcArea = rect().adjusted(5, 5, -5, -5);
    QSize sz = m_image.size();
    // Only shrinks. In a 410x210 pane the area is 400x200: an 800x200 picture becomes 400x100 at x
    // 5, y 55, while a 100x50 one keeps its size.
    if (sz.width() > rcArea.width() || sz.height() > rcArea.height()) {
        sz.scale(rcArea.size(), Qt::KeepAspectRatio);
    }
    return QRect(rcArea.left() + (rcArea.width() - sz.width()) / 2, rcArea.top() + (rcArea.height() - sz.height()) / 2,
                 sz.width(), sz.height());
}

void CPictureView::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.fillRect(rect(), m_crBack);
    if (m_image.isNull()) {
        return;
    }
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    p.drawImage(PictureRect(), m_image);
}
