// The matches of the shown text, one per occurrence of a term, in an order-statistic AVL tree keyed by
// the match's start offset: insertion, the k-th match and the nearest, next and previous match all take
// logarithmic time, so navigation and painting of a large file never scan the list. Several matches may
// start at one offset; among equal starts the one inserted first ranks first.
//
// Offsets are in display units (UTF-16 code units of the text as the text control holds it).
//
// Threading: none; the owner's thread.
#pragma once

#include "viewer/ZuViewerTypes.h"

#include <cstdint>
#include <vector>

struct CMatch
{
    int start = 0;       // offset of the first unit
    int end = 0;         // offset just after the last unit
    COLORREF colour = 0; // the term's colour
};

class CMatchTree
{
public:
    // The look-up kinds of FindNearest.
    enum EKind : int
    {
        kNearest = 1, // the smallest |start - pos|; on a tie the match before pos; among equal starts the first
        kNext = 2,    // the first match whose start is after pos
        kPrev = 4,    // the last match whose start is before pos
    };

    // Inserts the match. Equal starts keep their order of insertion.
    void Insert(const CMatch& match);
    // The match of rank k (0 = the smallest start), or nullptr when k is outside 0 .. Size() - 1.
    const CMatch* GetAt(int k) const;
    // The rank of the match that kind selects for pos, with the match in out, or -1 (out untouched) when
    // there is none. An unknown kind gives -1.
    int FindNearest(int pos, int kind, CMatch& out) const;
    // The rank of the first match whose start is >= pos (Size() when none).
    int LowerBound(int pos) const;
    // The rank of the first match whose start is > pos (Size() when none).
    int UpperBound(int pos) const;

    int Size() const { return m_nRoot < 0 ? 0 : m_arrNodes[m_nRoot].size; }
    bool Empty() const { return m_nRoot < 0; }
    // Frees every node.
    void Clear();
    // The height of the tree (0 when empty); for the tests of the balance.
    int Height() const { return HeightOf(m_nRoot); }

private:
    struct Node
    {
        int left = -1;
        int right = -1;
        int height = 1;
        int size = 1;
        CMatch match;
    };

    int HeightOf(int n) const { return n < 0 ? 0 : m_arrNodes[n].height; }
    int SizeOf(int n) const { return n < 0 ? 0 : m_arrNodes[n].size; }
    void Update(int n);
    int RotateRight(int n);
    int RotateLeft(int n);
    int Balance(int n);
    int InsertAt(int n, int nNew);

    std::vector<Node> m_arrNodes; // the nodes, by index; the tree never deletes single nodes
    int m_nRoot = -1;
};
