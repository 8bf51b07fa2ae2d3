// The window layer of the application core (see ZuWindowLayer.h).
#include "app/ui/ZuWindowLayer.h"

#include "app/CAppRoles.h"
#include "base/util/CUserMessage.h"
#include "kit/CBusPump.h"
#include "kit/CKitLog.h"
#include "kit/MMessageBox.h"

#include <QApplication>
#include <QCoreApplication>

#include <memory>
#include <string>

namespace zu::app {

void InstallWindowLayer()
{
    CUserMessage::SetShower([](const CUserMessage& message, bool bBig) {
        MMessageBox box(message.Text(), message.IsDark(), message.Style());
        box.SetTitle(message.Title());
        return bBig ? box.DoBig() : box.DoSmall();
    });
    CAppRoles::WindowLayer& window = CAppRoles::Window();
    window.fnHasWindowSystem = [] { return qobject_cast<QApplication*>(QCoreApplication::instance()) != nullptr; };
    window.fnOpenBus = [](const std::string& sBusRole) -> std::shared_ptr<void> {
        auto pPump = std::make_shared<CBusPump>();
        pPump->Open(sBusRole);
        return pPump;
    };
    window.fnSetLogSink = [](std::function<void(const std::string&)> fnSink) { CKitLog::SetSink(std::move(fnSink)); };
}

} // namespace zu::app
