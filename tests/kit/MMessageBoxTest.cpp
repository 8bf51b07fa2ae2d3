// MMessageBox: scripted answers and their recorded texts, 1 for the first button of every button set in
// the window form, the default button without a display, and the display-less rule on "offscreen".
#include "kit/MMessageBox.h"

#include "KitTestUtil.h"

#include <QAbstractButton>
#include <QLabel>
#include <QPlainTextEdit>
#include <QTimer>

#include <gtest/gtest.h>

#include <sstream>

using zu::test::VisibleTopLevel;
using zu::test::WaitFor;

namespace {

// The script, the display mode and the output stream are static in MMessageBox and outlive a test.
// They are reset before and after each one, so no answer or mode leaks into the next.
class MMessageBoxTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        MMessageBox::ClearScript();
        MMessageBox::SetDisplay(MMessageBox::EDisplay::Auto);
        MMessageBox::SetTerminalStream(&m_out);
    }
    void TearDown() override
    {
        MMessageBox::ClearScript();
        MMessageBox::SetDisplay(MMessageBox::EDisplay::Auto);
        // The stream is a member of this fixture, so the pointer must be withdrawn before the
        // fixture is destroyed.
        MMessageBox::SetTerminalStream(nullptr);
    }

    std::ostringstream m_out;
};

// Queues three answers and opens three boxes. Each box takes the oldest answer, whatever its
// buttons or size, and adds its text to the record.
TEST_F(MMessageBoxTest, ScriptedAnswersAreTakenInOrderAndTheTextsRecorded)
{
    MMessageBox::SetNextAnswer(1);
    MMessageBox::SetNextAnswer(IDNO);
    MMessageBox::SetNextAnswer(IDCANCEL);
    EXPECT_EQ(MMessageBox::PendingAnswers(), 3);
    EXPECT_EQ(MMessageBox("Apply this update and restart?", false, MB_YESNO).DoSmall(), 1);
    EXPECT_EQ(MMessageBox("second", true, MB_YESNO | MB_ICONQUESTION).DoSmall(), IDNO);
    EXPECT_EQ(MMessageBox("Command Line Options", true, MB_ICONHAND).DoBig(), IDCANCEL);
    EXPECT_EQ(MMessageBox::PendingAnswers(), 0);
    EXPECT_EQ(MMessageBox::ScriptedTexts(),
              (std::vector<std::string>{"Apply this update and restart?", "second", "Command Line Options"}));
    EXPECT_TRUE(m_out.str().empty()) << "a scripted box shows nothing";

    // With the script used up, the next box is display-less here (offscreen) and takes its default.
    EXPECT_EQ(MMessageBox("unscripted", false, MB_OKCANCEL | MB_DEFBUTTON2).DoSmall(), IDCANCEL);
    // The unscripted box is not recorded, so the list still holds the three scripted texts.
    EXPECT_EQ(MMessageBox::ScriptedTexts().size(), 3u);
    MMessageBox::ClearScript();
    EXPECT_TRUE(MMessageBox::ScriptedTexts().empty());
}

TEST_F(MMessageBoxTest, WithoutADisplayTheBoxPrintsItsTextAndTakesTheDefaultButton)
{
    // nAnswer is the expected return value and pszLabel the button name in the printed line. The
    // first button answers 1 in every set, so Yes and Retry give 1 here too.
    struct Case
    {
        unsigned nStyle;
        int nAnswer;
        const char* pszLabel;
    };
    const std::vector<Case> arrCases = {
        {MB_OK, IDOK, "OK"},
        {MB_OKCANCEL, 1, "OK"},
        {MB_OKCANCEL | MB_DEFBUTTON2, IDCANCEL, "Cancel"},
        {MB_YESNO | MB_ICONQUESTION, 1, "Yes"},
        {MB_YESNO | MB_DEFBUTTON2, IDNO, "No"},
        {MB_YESNOCANCEL | MB_DEFBUTTON2, IDNO, "No"},
        {MB_YESNOCANCEL | MB_DEFBUTTON3, IDCANCEL, "Cancel"},
        {MB_RETRYCANCEL, 1, "Retry"},
        {MB_YESNO | MB_DEFBUTTON3, 1, "Yes"}, // past the set's last button: the first
        {0x0006, IDOK, "OK"},                 // a set the kit does not know shows OK
    };
    // Forces the text form, so the result does not depend on which platform the tests run on.
    MMessageBox::SetDisplay(MMessageBox::EDisplay::Terminal);
    for (const Case& c : arrCases) {
        // The stream is shared by all cases and has to be emptied, or the exact comparison below
        // would see earlier boxes.
        m_out.str("");
        MMessageBox box("Your search index requires a full rebuild,\r\nwill be rebuilt now.", false, c.nStyle);
        EXPECT_EQ(box.DefaultAnswer(), c.nAnswer) << std::hex << c.nStyle;
        EXPECT_EQ(box.DoSmall(), c.nAnswer) << std::hex << c.nStyle;
        // The "\r\n" of the message is printed as a plain "\n", and a box without a title of its
        // own prints "Zu-Finder" in front.
        EXPECT_EQ(m_out.str(),
                  std::string("Zu-Finder: Your search index requires a full rebuild,\nwill be rebuilt now.\n"
                              "  [no display: answered ") +
                      c.pszLabel + "]\n");
    }
    MMessageBox titled("x", false, MB_OK);
    titled.SetTitle("Invalid Options");
    m_out.str("");
    titled.DoBig();
    // rfind with position 0 can only match at the start, so this checks the prefix and ignores the
    // rest of the output.
    EXPECT_EQ(m_out.str().rfind("Invalid Options: x\n", 0), 0u) << m_out.str();
}

// SetUp leaves the mode on Auto, so it is the platform name that decides here. The answer is IDNO
// because the style makes the second button the default.
TEST_F(MMessageBoxTest, OffscreenCountsAsNoDisplay)
{
    ASSERT_EQ(QGuiApplication::platformName(), QString("offscreen"));
    EXPECT_EQ(MMessageBox("nobody can click", false, MB_YESNO | MB_DEFBUTTON2).DoSmall(), IDNO);
    EXPECT_NE(m_out.str().find("nobody can click"), std::string::npos);
}

// The window form: a zero-time timer finds the box and clicks one of its buttons by object name.
int ClickIn(MMessageBox& box, bool bBig, const QString& sButton, std::string* pShownText = nullptr)
{
    // The two forms have different object names, so the small box cannot be taken for the big one.
    const QString sWindow = bBig ? "MMessageBoxBig" : "MMessageBox";
    bool bClicked = false;
    // Has to be queued before the box opens, because DoSmall and DoBig block until it is answered.
    // The captured references stay valid, since this function is still waiting in that call.
    QTimer::singleShot(0, [&]() {
        QWidget* pBox = nullptr;
        WaitFor([&]() { return (pBox = VisibleTopLevel(sWindow)) != nullptr; });
        if (!pBox) {
            return;
        }
        if (pShownText) {
            pShownText->clear();
            // A form with a text edit gives its content; otherwise the longest label text is taken
            // as the message, because a form may have other, shorter labels.
            if (auto* pEdit = pBox->findChild<QPlainTextEdit*>("txtMessage")) {
                *pShownText = pEdit->toPlainText().toStdString();
            } else {
                for (QLabel* pLabel : pBox->findChildren<QLabel*>()) {
                    if (pLabel->text().size() > static_cast<qsizetype>(pShownText->size())) {
                        *pShownText = pLabel->text().toStdString();
                    }
                }
            }
        }
        if (sButton == "close") {
            pBox->close();
            bClicked = true;
        } else if (auto* pButton = pBox->findChild<QAbstractButton*>(sButton)) {
            pButton->click();
            bClicked = true;
        } else {
            // The wanted button is missing. Closing the box lets the blocking call return, and
            // bClicked stays false, so the test fails instead of hanging.
            pBox->close();
        }
    });
    const int nAnswer = bBig ? box.DoBig() : box.DoSmall();
    EXPECT_TRUE(bClicked) << sButton.toStdString();
    return nAnswer;
}

// Clicks through each button set in both forms. Closing the box counts as OK where that is the
// only button, as Cancel for OK/Cancel and as No for Yes/No.
TEST_F(MMessageBoxTest, WindowFormAnswersOneForTheFirstButtonOfEverySet)
{
    struct Case
    {
        unsigned nStyle;
        const char* pszButton;
        int nAnswer;
    };
    const std::vector<Case> arrCases = {
        {MB_OK, "btnOk", 1},
        {MB_OK, "close", 1},
        {MB_OKCANCEL, "btnOk", 1},
        {MB_OKCANCEL, "btnCancel", IDCANCEL},
        {MB_OKCANCEL | MB_DEFBUTTON2, "close", IDCANCEL},
        {MB_YESNO | MB_ICONQUESTION, "btnYes", 1},
        {MB_YESNO, "btnNo", IDNO},
        {MB_YESNO, "close", IDNO},
        {MB_YESNOCANCEL | MB_ICONEXCLAMATION, "btnYes", 1},
        {MB_YESNOCANCEL, "btnNo", IDNO},
        {MB_YESNOCANCEL, "btnCancel", IDCANCEL},
        {MB_RETRYCANCEL | MB_ICONHAND, "btnRetry", 1},
        {MB_RETRYCANCEL, "btnCancel", IDCANCEL},
    };
    MMessageBox::SetDisplay(MMessageBox::EDisplay::Window);
    for (bool bBig : {false, true}) {
        for (const Case& c : arrCases) {
            MMessageBox box("Question", true, c.nStyle);
            EXPECT_EQ(ClickIn(box, bBig, c.pszButton), c.nAnswer)
                << (bBig ? "big " : "small ") << std::hex << c.nStyle << " " << c.pszButton;
        }
    }
    // The window form must leave the terminal stream untouched.
    EXPECT_TRUE(m_out.str().empty());
}

TEST_F(MMessageBoxTest, WindowFormShowsTheTextAsPlainText)
{
    MMessageBox::SetDisplay(MMessageBox::EDisplay::Window);
    // Holds markup and a Windows line break: the tags must come back as typed characters, and
    // "\r\n" as "\n".
    const std::string sText = "Line <b>one</b>\r\nLine two";
    std::string sShown;
    MMessageBox small(sText, false, MB_OK);
    ClickIn(small, false, "btnOk", &sShown);
    EXPECT_EQ(sShown, "Line <b>one</b>\nLine two");
    MMessageBox big(sText, false, MB_OK);
    ClickIn(big, true, "btnOk", &sShown);
    EXPECT_EQ(sShown, "Line <b>one</b>\nLine two");
}

} // namespace
