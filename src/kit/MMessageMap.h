// A dialog's message map: which member function handles a message number (a private WM_USER + n message,
// a registered message, WM_TIMER ...) and which handles a control notification (control id + code).
// A dialog class fills its map in MDialog::BuildMessageMap, once per class, when its first message
// arrives; an entry added later replaces an earlier one for the same key, so a derived class that calls
// its base's BuildMessageMap first overrides the base's entries.
//
//     void CDlgFoo::BuildMessageMap(MMessageMap& map)
//     {
//         MDialog::BuildMessageMap(map);
//         map.Message(WM_USER + 2019, &CDlgFoo::OnListNotify)       // LRESULT OnListNotify(WPARAM, LPARAM)
//             .Registered("26.0ZUFINDER-EXIT-NOW", &CDlgFoo::OnExitNow)
//             .Clicked(1550, &CDlgFoo::OnBnClickedX)               // void OnBnClickedX()
//             .Command(1024, CBN_SELCHANGE, &CDlgFoo::OnIndexerChange)
//             .CommandRange(2000, 2099, BN_CLICKED, &CDlgFoo::OnMenuCommand); // void OnMenuCommand(int nId)
//     }
//
// Threading: built and read on the UI thread only.
#pragma once

#include "kit/MWinMsg.h"

#include <functional>
#include <map>
#include <string>
#include <type_traits>
#include <unordered_map>
#include <utility>
#include <vector>

class MDialog;

class MMessageMap
{
public:
    using MsgFn = std::function<LRESULT(MDialog& dlg, WPARAM wParam, LPARAM lParam)>;
    using CmdFn = std::function<void(MDialog& dlg, int nId)>;

    // Message number nMsg goes to pfn. A registered message's id (CBroadcastBus::RegisterMessage) works
    // here as well as a WM_USER + n number.
    template <class D> MMessageMap& Message(unsigned nMsg, LRESULT (D::*pfn)(WPARAM, LPARAM))
    {
        static_assert(std::is_base_of_v<MDialog, D>, "a message handler is a member of an MDialog class");
        AddMessage(nMsg, [pfn](MDialog& dlg, WPARAM w, LPARAM l) { return (static_cast<D&>(dlg).*pfn)(w, l); });
        return *this;
    }

    // The registered message of that name (registered here when no one did before) goes to pfn.
    template <class D> MMessageMap& Registered(const std::string& sName, LRESULT (D::*pfn)(WPARAM, LPARAM))
    {
        return Message(RegisterName(sName), pfn);
    }

    // Notification nCode of control nId goes to pfn.
    template <class D> MMessageMap& Command(int nId, int nCode, void (D::*pfn)())
    {
        static_assert(std::is_base_of_v<MDialog, D>, "a command handler is a member of an MDialog class");
        AddCommand(nId, nCode, [pfn](MDialog& dlg, int) { (static_cast<D&>(dlg).*pfn)(); });
        return *this;
    }

    // A click of button nId, or menu command nId.
    template <class D> MMessageMap& Clicked(int nId, void (D::*pfn)()) { return Command(nId, BN_CLICKED, pfn); }

    // Notification nCode of any control from nFirst to nLast (inclusive) goes to pfn with the control's id.
    // An exact Command entry for the same id and code takes precedence.
    template <class D> MMessageMap& CommandRange(int nFirst, int nLast, int nCode, void (D::*pfn)(int))
    {
        static_assert(std::is_base_of_v<MDialog, D>, "a command handler is a member of an MDialog class");
        AddRange(nFirst, nLast, nCode, [pfn](MDialog& dlg, int nId) { (static_cast<D&>(dlg).*pfn)(nId); });
        return *this;
    }

    // The handler of a message or of a notification, or nullptr when the map has none.
    const MsgFn* FindMessage(unsigned nMsg) const;
    const CmdFn* FindCommand(int nId, int nCode) const;

    size_t MessageCount() const { return m_mapMessages.size(); }

private:
    struct Range
    {
        int nFirst;
        int nLast;
        int nCode;
        CmdFn fn;
    };

    static unsigned RegisterName(const std::string& sName);
    void AddMessage(unsigned nMsg, MsgFn fn);
    void AddCommand(int nId, int nCode, CmdFn fn);
    void AddRange(int nFirst, int nLast, int nCode, CmdFn fn);

    std::unordered_map<unsigned, MsgFn> m_mapMessages;
    std::map<std::pair<int, int>, CmdFn> m_mapCommands; // (control id, notification code)
    std::vector<Range> m_arrRanges;                     // newest last; searched newest first
};
