// How the text control holds a text in blocks. The control's document lays out a whole block whenever any
// of it is on screen, and spends a fixed time on every block: so a text of many short lines keeps several
// lines in one block (joined by line separators, one position each, like the '\n' they stand for), and a
// very long line is cut into blocks of at most kMaxBlockUnits units by block breaks inserted into the
// document. An inserted break is one document position that the text does not have; DocPos and TextPos
// convert between the two (both identities when nothing was cut).
//
// Threading: none; a value, made on any thread and then handed to the control.
#pragma once

#include <string>
#include <string_view>
#include <vector>

class CDisplayBlocks
{
public:
    // A text of more lines than this keeps up to kLinesPerBlock lines in one block.
    static constexpr int kGroupLinesAbove = 20000;
    static constexpr int kLinesPerBlock = 64;
    // No block of the document is longer than this (units of the text), apart from its break.
    static constexpr int kMaxBlockUnits = 4096;
    // A cut looks this far back from the limit for a blank (else punctuation) to cut after.
    static constexpr int kCutLookBack = 512;

    // Builds the document text of sText (display units, line ends '\n'): the same text with the joins
    // and the inserted breaks. Fills the line starts and the cut offsets.
    void Build(std::u16string_view sText, std::u16string& sDocOut);
    // The same into pDocOut, which holds at least MaxDocUnits(sText.size()) units; returns the units written.
    // (A large text goes straight into the buffer of the string that the document is built from.)
    std::size_t Build(std::u16string_view sText, char16_t* pDocOut);
    static std::size_t MaxDocUnits(std::size_t nText);

    // The document position of text offset nText (an offset at a cut maps to the start of the next block).
    int DocPos(int nText) const;
    // The text offset of document position nDoc; an inserted break maps to the offset after it.
    int TextPos(int nDoc) const;

    // The text offset where each line starts (line 0 at 0).
    const std::vector<int>& LineStarts() const { return m_arrLineStarts; }
    // The text offsets before which a break was inserted, ascending.
    const std::vector<int>& Cuts() const { return m_arrCuts; }

private:
    std::vector<int> m_arrLineStarts{0};
    std::vector<int> m_arrCuts;
};
