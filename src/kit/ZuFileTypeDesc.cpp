// File-type descriptions from the shared MIME database.
#include "kit/ZuFileTypeDesc.h"

#include <QMimeDatabase>

namespace zu {

// Asks the MIME database about a made-up file name, so ".pdf" is looked up as "file.pdf".
std::string GetDescForExt(const std::string& sExt)
{
    if (sExt.empty()) {
        return "";
    }
    const QMimeDatabase db;
    const QList<QMimeType> arrTypes = db.mimeTypesForFileName(QString::fromStdString("file" + sExt));
    // The default type only means that nothing matched.
    if (arrTypes.isEmpty() || arrTypes.first().isDefault()) {
        return "";
    }
    return arrTypes.first().comment().toStdString();
}

} // namespace zu
