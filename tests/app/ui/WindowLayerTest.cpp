// The window layer's parts that run in every window process: F1 opens the help page through the
// application object's ShowContextTips (once per press, only without modifiers, wherever the focus is),
// and the folder picker never waits on Qt's offscreen platform.
#include "app/ui/ZuWindowLayer.h"

#include "app/CZubrick2App.h"
#include "base/util/CBrowseRequest.h"
#include "platform/CSpawn.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QWidget>

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

namespace {

// A field that counts the keys it gets.
class CKeyCounter : public QLineEdit
{
public:
    using QLineEdit::QLineEdit;
    int m_nKeys = 0;

protected:
    void keyPressEvent(QKeyEvent* pEvent) override
    {
        ++m_nKeys;
        QLineEdit::keyPressEvent(pEvent);
    }
};

class WindowLayerTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
        if (!QCoreApplication::instance()) {
            m_pApp = std::make_unique<QApplication>(m_nArgc, m_arrArgv);
        }
        CZubrick2App::HelpOpener() = [this](const std::string& sPath, std::string&) {
            m_arrOpened.push_back(sPath.substr(sPath.rfind('/') + 1));
            return true;
        };
    }
    void TearDown() override
    {
        CZubrick2App::HelpOpener() = [](const std::string& sPath, std::string& sError) {
            return CSpawn::StartDetached({sPath}, "xdg-open", &sError);
        };
        m_pApp.reset();
    }

    static void Press(QWidget* pTarget, Qt::KeyboardModifiers nMods)
    {
        QKeyEvent press(QEvent::KeyPress, Qt::Key_F1, nMods);
        QApplication::sendEvent(pTarget, &press);
        QKeyEvent release(QEvent::KeyRelease, Qt::Key_F1, nMods);
        QApplication::sendEvent(pTarget, &release);
    }

    std::vector<std::string> m_arrOpened;

private:
    int m_nArgc = 1;
    char m_szName[10] = "app_tests";
    char* m_arrArgv[2] = {m_szName, nullptr};
    std::unique_ptr<QApplication> m_pApp;
};

TEST_F(WindowLayerTest, F1OpensTheHelpPageFromAnyWindowOnlyWithoutModifiers)
{
    QWidget window;
    auto* pEdit = new CKeyCounter(&window);
    window.show();
    // Before the key is installed F1 does nothing.
    Press(pEdit, Qt::NoModifier);
    EXPECT_TRUE(m_arrOpened.empty());

    QObject* pKey = zu::app::InstallHelpKey();
    ASSERT_NE(pKey, nullptr);
    Press(pEdit, Qt::NoModifier);
    EXPECT_EQ(m_arrOpened, std::vector<std::string>{"index.html"}); // the help without a topic
    Press(&window, Qt::NoModifier);
    EXPECT_EQ(m_arrOpened.size(), 2u);
    // F1 is taken: the field never sees it as a key of its own (before, it did).
    EXPECT_EQ(pEdit->m_nKeys, 1);
    for (Qt::KeyboardModifiers nMods :
         {Qt::KeyboardModifiers(Qt::ShiftModifier), Qt::KeyboardModifiers(Qt::ControlModifier)}) {
        Press(pEdit, nMods);
    }
    EXPECT_EQ(m_arrOpened.size(), 2u);
    EXPECT_EQ(pEdit->m_nKeys, 3); // with a modifier the key is the field's

    delete pKey; // the key goes with its filter
    Press(pEdit, Qt::NoModifier);
    EXPECT_EQ(m_arrOpened.size(), 2u);
}

TEST_F(WindowLayerTest, TheFolderPickerAnswersNothingOffscreen)
{
    zu::app::InstallFolderPicker();
    CBrowseRequest request;
    request.sCaption = "Select Folder";
    EXPECT_EQ(request.Ask(), std::nullopt);
    CBrowseRequest::SetShower({});
}

} // namespace
