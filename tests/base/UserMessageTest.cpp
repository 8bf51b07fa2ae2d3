// CUserMessage, the message box of the headless code: the window layer's shower gets every box that no
// scripted answer took; without one the box prints its text and answers its default button.
#include "base/util/CUserMessage.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

namespace {

// The script, the shower and the terminal stream are set through static calls and so outlast a
// single test. The fixture therefore resets them around each test and catches the terminal output
// in a string stream, which the tests compare along with the returned answer.
class UserMessageTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        CUserMessage::ClearScript();
        CUserMessage::SetTerminalStream(&m_out);
    }
    // The stream pointer refers to a member of this fixture and a shower may capture a test's
    // locals, so both are dropped before those go away.
    void TearDown() override
    {
        CUserMessage::ClearScript();
        CUserMessage::SetShower({});
        CUserMessage::SetTerminalStream(nullptr);
    }

    std::ostringstream m_out;
};

TEST_F(UserMessageTest, WithoutAShowerTheBoxPrintsAndTakesItsDefault)
{
    // Of the Yes and No buttons, MB_DEFBUTTON2 makes the second the default, hence IDNO; the
    // "\r\n" in the text is printed as "\n".
    CUserMessage box("The folder \"docs\" cannot be indexed:\r\nit does not exist.", false, MB_YESNO | MB_DEFBUTTON2);
    box.SetTitle("Reindex");
    EXPECT_EQ(box.DoSmall(), IDNO);
    EXPECT_EQ(m_out.str(), "Reindex: The folder \"docs\" cannot be indexed:\nit does not exist.\n"
                           "  [no display: answered No]\n");
}

TEST_F(UserMessageTest, TheShowerGetsEveryBoxThatNoScriptedAnswerTook)
{
    // Holds copies, because the "small" box below is a temporary that is gone before the checks
    // run.
    struct Shown
    {
        std::string sText, sTitle;
        unsigned nStyle;
        bool bDark, bBig;
    };
    std::vector<Shown> arrShown;
    CUserMessage::SetShower([&](const CUserMessage& box, bool bBig) {
        arrShown.push_back({box.Text(), box.Title(), box.Style(), box.IsDark(), bBig});
        return IDCANCEL;
    });
    // One answer serves one box: the next two boxes reach the shower and return its IDCANCEL.
    CUserMessage::SetNextAnswer(1);
    EXPECT_EQ(CUserMessage("scripted", false, MB_OKCANCEL).DoSmall(), 1);
    EXPECT_TRUE(arrShown.empty()) << "a scripted answer never reaches the window";
    EXPECT_EQ(CUserMessage::ScriptedTexts(), (std::vector<std::string>{"scripted"}));

    CUserMessage big("Command Line Options", true, MB_OKCANCEL | MB_ICONHAND);
    big.SetTitle("Help");
    EXPECT_EQ(big.DoBig(), IDCANCEL);
    EXPECT_EQ(CUserMessage("small", false).DoSmall(), IDCANCEL);
    ASSERT_EQ(arrShown.size(), 2u);
    EXPECT_EQ(arrShown[0].sText, "Command Line Options");
    EXPECT_EQ(arrShown[0].sTitle, "Help");
    EXPECT_EQ(arrShown[0].nStyle, MB_OKCANCEL | MB_ICONHAND);
    EXPECT_TRUE(arrShown[0].bDark);
    EXPECT_TRUE(arrShown[0].bBig);
    // The second box never set a title, so this is the default one.
    EXPECT_EQ(arrShown[1].sTitle, "Zu-Finder");
    EXPECT_FALSE(arrShown[1].bBig);
    EXPECT_TRUE(m_out.str().empty());
}

} // namespace
