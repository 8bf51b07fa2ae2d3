// A dialog's message map.
#include "kit/MMessageMap.h"

#include "platform/CBroadcastBus.h"

// Stores a dialog's handlers by key and finds them again for dispatch. The find methods return
// pointers into that storage, so a range handler's pointer holds only until the next AddRange,
// which may move the list.
unsigned MMessageMap::RegisterName(const std::string& sName)
{
    return CBroadcastBus::RegisterMessage(sName);
}

void MMessageMap::AddMessage(unsigned nMsg, MsgFn fn)
{
    m_mapMessages[nMsg] = std::move(fn);
}

void MMessageMap::AddCommand(int nId, int nCode, CmdFn fn)
{
    m_mapCommands[{nId, nCode}] = std::move(fn);
}

void MMessageMap::AddRange(int nFirst, int nLast, int nCode, CmdFn fn)
{
    m_arrRanges.push_back(Range{nFirst, nLast, nCode, std::move(fn)});
}

const MMessageMap::MsgFn* MMessageMap::FindMessage(unsigned nMsg) const
{
    auto it = m_mapMessages.find(nMsg);
    return it == m_mapMessages.end() ? nullptr : &it->second;
}

const MMessageMap::CmdFn* MMessageMap::FindCommand(int nId, int nCode) const
{
    auto it = m_mapCommands.find({nId, nCode});
    if (it != m_mapCommands.end()) {
        return &it->second;
    }
    // Reached only without an exact entry; if two ranges with the same code hold id 2050, the one
    // added later wins.
    for (auto itRange = m_arrRanges.rbegin(); itRange != m_arrRanges.rend(); ++itRange) {
        if (itRange->nCode == nCode && nId >= itRange->nFirst && nId <= itRange->nLast) {
            return &itRange->fn;
        }
    }
    return nullptr;
}
