// Scripted answers for the options dialog's folder and input questions.
#include "config/ui/CConfigSeams.h"

#include <QApplication>
#include <QFileDialog>
#include <QGuiApplication>

#include <deque>

namespace zu::config {

namespace {

std::deque<std::optional<std::string>>& Folders()
{
    static std::deque<std::optional<std::string>> s_deque;
    return s_deque;
}

std::deque<std::optional<std::string>>& Inputs()
{
    static std::deque<std::optional<std::string>> s_deque;
    return s_deque;
}

} // namespace

std::optional<std::string> BrowseFolder(QWidget* pParent, const std::string& sTitle, const std::string& sStart,
                                        bool bShowHidden)
{
    if (!Folders().empty()) {
        std::optional<std::string> s = Folders().front();
        Folders().pop_front();
        return s;
    }
    if (!qobject_cast<QApplication*>(QCoreApplication::instance()) ||
        QGuiApplication::platformName() == QLatin1String("offscreen")) {
        return std::nullopt; // nobody could answer
    }
    QFileDialog::Options opts = QFileDialog::ShowDirsOnly;
    QFileDialog dlg(pParent, QString::fromStdString(sTitle), QString::fromStdString(sStart));
    dlg.setFileMode(QFileDialog::Directory);
    dlg.setOptions(opts);
    if (bShowHidden) {
        dlg.setFilter(dlg.filter() | QDir::Hidden);
    }
    if (dlg.exec() != QDialog::Accepted || dlg.selectedFiles().isEmpty()) {
        return std::nullopt;
    }
    return dlg.selectedFiles().front().toStdString();
}

void SetNextFolder(std::optional<std::string> sFolder)
{
    Folders().push_back(std::move(sFolder));
}

void SetNextInput(std::optional<std::string> sEntry)
{
    Inputs().push_back(std::move(sEntry));
}

bool TakeNextInput(std::optional<std::string>& sEntry)
{
    if (Inputs().empty()) {
        return false;
    }
    sEntry = Inputs().front();
    Inputs().pop_front();
    return true;
}

void ClearScript()
{
    Folders().clear();
    Inputs().clear();
}

AnalysisOpener& OpenAnalysis()
{
    static AnalysisOpener s_fn;
    return s_fn;
}

} // namespace zu::config
