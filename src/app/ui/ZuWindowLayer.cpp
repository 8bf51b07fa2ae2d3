// The window layer of the application core (see ZuWindowLayer.h).
#include "app/ui/ZuWindowLayer.h"

#include "app/CAppRoles.h"
#include "app/CZubrick2App.h"
#include "base/util/CBrowseRequest.h"
#include "base/util/CUserMessage.h"
#include "kit/CBusPump.h"
#include "kit/CKitLog.h"
#include "kit/MBrowseFolder2.h"
#include "kit/MMessageBox.h"

#include <QApplication>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QKeyEvent>

#include <memory>
#include <optional>
#include <string>

namespace zu::app {

namespace {

// F1 anywhere in the process: the help without a topic, once at a time (a key held down does not stack
// help windows while one is being opened).
class CHelpKeyFilter : public QObject
{
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* pWatched, QEvent* pEvent) override
    {
        if (pEvent->type() == QEvent::KeyPress && static_cast<QKeyEvent*>(pEvent)->key() == Qt::Key_F1 &&
            static_cast<QKeyEvent*>(pEvent)->modifiers() == Qt::NoModifier) {
            if (!m_bBusy) {
                m_bBusy = true;
                theApp.ShowContextTips("");
                m_bBusy = false;
            }
            return true;
        }
        return QObject::eventFilter(pWatched, pEvent);
    }

private:
    bool m_bBusy = false;
};

} // namespace

QObject* InstallHelpKey()
{
    QCoreApplication* pApp = QCoreApplication::instance();
    if (!pApp) {
        return nullptr;
    }
    auto* pFilter = new CHelpKeyFilter(pApp);
    pApp->installEventFilter(pFilter);
    return pFilter;
}

void InstallFolderPicker()
{
    CBrowseRequest::SetShower([](const CBrowseRequest& request) -> std::optional<std::string> {
        // Nobody could answer a picker on Qt's offscreen platform: it would wait for ever.
        if (!qobject_cast<QApplication*>(QCoreApplication::instance()) ||
            QGuiApplication::platformName() == QLatin1String("offscreen")) {
            return std::nullopt;
        }
        return MBrowseFolder2::Run(request);
    });
}

void InstallWindowLayer()
{
    CUserMessage::SetShower([](const CUserMessage& message, bool bBig) {
        MMessageBox box(message.Text(), message.IsDark(), message.Style());
        box.SetTitle(message.Title());
        return bBig ? box.DoBig() : box.DoSmall();
    });
    InstallFolderPicker();
    CAppRoles::WindowLayer& window = CAppRoles::Window();
    window.fnHasWindowSystem = [] { return qobject_cast<QApplication*>(QCoreApplication::instance()) != nullptr; };
    window.fnOpenBus = [](const std::string& sBusRole) -> std::shared_ptr<void> {
        auto pPump = std::make_shared<CBusPump>();
        pPump->Open(sBusRole);
        return pPump;
    };
    window.fnSetLogSink = [](std::function<void(const std::string&)> fnSink) { CKitLog::SetSink(std::move(fnSink)); };
    InstallHelpKey();
}

} // namespace zu::app
