// The order-statistic AVL tree of the viewer's matches.
#include "viewer/CMatchTree.h"

#include <algorithm>
#include <cstdlib>

// Keeps the matches in one vector and links them by index into a height-balanced search tree,
// where -1 stands for an empty subtree and each node counts the nodes below it. Insert appends a
// node, InsertAt descends to a free place, and Balance repairs heights, sizes and shape on the way
// back up. The look-ups walk down from m_nRoot and add up subtree sizes to get ranks in start
// order, so they depend on Update having run on every node whose subtree changed.
void CMatchTree::Update(int n)
{
    Node& node = m_arrNodes[n];
    node.height = 1 + std::max(HeightOf(node.left), HeightOf(node.right));
    node.size = 1 + SizeOf(node.left) + SizeOf(node.right);
}

int CMatchTree::RotateRight(int n)
{
    const int l = m_arrNodes[n].left;
    m_arrNodes[n].left = m_arrNodes[l].right;
    m_arrNodes[l].right = n;
    // n now hangs below l, so its height and size must be right before those of l are computed
    // from them.
    Update(n);
    Update(l);
    return l;
}

int CMatchTree::RotateLeft(int n)
{
    const int r = m_arrNodes[n].right;
    m_arrNodes[n].right = m_arrNodes[r].left;
    m_arrNodes[r].left = n;
    Update(n);
    Update(r);
    return r;
}

// Expects both subtrees of n to be balanced and up to date, and returns the index of the subtree's
// new root, which the caller must store in place of n.
int CMatchTree::Balance(int n)
{
    Update(n);
    const int nDiff = HeightOf(m_arrNodes[n].left) - HeightOf(m_arrNodes[n].right);
    if (nDiff > 1) {
        const int l = m_arrNodes[n].left;
        // A left child that leans right, say with heights 1 and 2, would only move the imbalance
        // to the other side in a single right rotation, so it is first turned to lean left.
        if (HeightOf(m_arrNodes[l].left) < HeightOf(m_arrNodes[l].right)) {
            m_arrNodes[n].left = RotateLeft(l);
        }
        return RotateRight(n);
    }
    if (nDiff < -1) {
        const int r = m_arrNodes[n].right;
        if (HeightOf(m_arrNodes[r].right) < HeightOf(m_arrNodes[r].left)) {
            m_arrNodes[n].right = RotateRight(r);
        }
        return RotateLeft(n);
    }
    return n;
}

int CMatchTree::InsertAt(int n, int nNew)
{
    if (n < 0) {
        return nNew;
    }
    // Equal starts go right, so they rank in their order of insertion.
    if (m_arrNodes[nNew].match.start < m_arrNodes[n].match.start) {
        const int l = InsertAt(m_arrNodes[n].left, nNew);
        m_arrNodes[n].left = l;
    } else {
        const int r = InsertAt(m_arrNodes[n].right, nNew);
        m_arrNodes[n].right = r;
    }
    return Balance(n);
}

void CMatchTree::Insert(const CMatch& match)
{
    Node node;
    node.match = match;
    // Growing the vector can move the nodes, so a pointer obtained from GetAt must not be kept
    // across an Insert.
    m_arrNodes.push_back(node);
    m_nRoot = InsertAt(m_nRoot, static_cast<int>(m_arrNodes.size()) - 1);
}

const CMatch* CMatchTree::GetAt(int k) const
{
    if (k < 0 || k >= Size()) {
        return nullptr;
    }
    int n = m_nRoot;
    while (n >= 0) {
        const int nLeft = SizeOf(m_arrNodes[n].left);
        if (k < nLeft) {
            n = m_arrNodes[n].left;
        } else if (k == nLeft) {
            return &m_arrNodes[n].match;
        } else {
            // Skips the left subtree and this node: with 3 nodes on the left, k = 5 becomes rank 1
            // within the right subtree.
            k -= nLeft + 1;
            n = m_arrNodes[n].right;
        }
    }
    return nullptr;
}

int CMatchTree::LowerBound(int pos) const
{
    int nRank = 0;
    int nBest = Size();
    int n = m_nRoot;
    while (n >= 0) {
        const Node& node = m_arrNodes[n];
        if (node.match.start >= pos) {
            // nRank counts the nodes before the current subtree, so this is the node's own rank; a
            // smaller one may still turn up on the left.
            nBest = nRank + SizeOf(node.left);
            n = node.left;
        } else {
            nRank += SizeOf(node.left) + 1;
            n = node.right;
        }
    }
    return nBest;
}

// Differs from LowerBound only in passing equal starts: for starts 3, 5, 5, 9 and pos 5 it gives
// 3, where LowerBound gives 1.
int CMatchTree::UpperBound(int pos) const
{
    int nRank = 0;
    int nBest = Size();
    int n = m_nRoot;
    while (n >= 0) {
        const Node& node = m_arrNodes[n];
        if (node.match.start > pos) {
            nBest = nRank + SizeOf(node.left);
            n = node.left;
        } else {
            nRank += SizeOf(node.left) + 1;
            n = node.right;
        }
    }
    return nBest;
}

int CMatchTree::FindNearest(int pos, int kind, CMatch& out) const
{
    const int nSize = Size();
    int nRank = -1;
    switch (kind) {
    case kNext:
        nRank = UpperBound(pos);
        break;
    case kPrev:
        nRank = LowerBound(pos) - 1;
        break;
    case kNearest: {
        const int nAfter = LowerBound(pos); // the first with start >= pos
        const int nBefore = nAfter - 1;     // the last with start < pos
        // The strict comparison lets the earlier match win a tie: for starts 4 and 10 and pos 7
        // both distances are 3, and rank 0 is chosen.
        if (nAfter < nSize && (nBefore < 0 || GetAt(nAfter)->start - pos < pos - GetAt(nBefore)->start)) {
            nRank = nAfter;
        } else if (nBefore >= 0) {
            // The first of the matches that share the start before pos.
            nRank = LowerBound(GetAt(nBefore)->start);
        }
        break;
    }
    default:
        return -1;
    }
    // Catches kPrev before the first start (-1), kNext past the last one (nSize) and an empty
    // tree.
    if (nRank < 0 || nRank >= nSize) {
        return -1;
    }
    out = *GetAt(nRank);
    return nRank;
}

void CMatchTree::Clear()
{
    m_arrNodes.clear();
    // clear alone keeps the vector's capacity; this asks for the memory back.
    m_arrNodes.shrink_to_fit();
    m_nRoot = -1;
}
