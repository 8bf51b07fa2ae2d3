// The word list of each indexed file (table FtsFileWords: the file's id and the ids of its distinct words),
// by which a file's postings are found again when the file goes. It takes the place of an index on
// fwc<N>.Fid: such an index holds every posting a second time (a (Fid, WordID) entry for each row of the
// partitions, as large as the postings themselves), where the list holds each file's word ids once, sorted
// and delta-coded, at about two bytes a posting.
//
// The writer stores a file's list with its Uri row and postings, in the same transaction; the deletions
// read it and take the file out of each word's blocks (base/db/sqlite/ZuPostingBlocks.h), which the word
// id alone keys. A file without words has no list.
//
// Threading: the functions work on the connection given, on the caller's thread, in the caller's
// transaction.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

class MLiteDb;

namespace zu {

// The ids sorted and without repeats, each as the unsigned LEB128 varint of its distance from the one
// before (the first from 0). Ids below 1 are left out. A list of 64 bytes or more that zstd makes smaller is
// stored so, behind a byte 0 (which no plain list begins with: no distance is 0).
std::string PackWordIds(std::vector<int64_t> arrIds);
// The ids of a list made by PackWordIds (appended to arrIds). False for a damaged list (a varint that runs
// past the end or overflows, a compressed list that does not decompress); arrIds then holds what came
// before the damage.
bool UnpackWordIds(std::string_view sList, std::vector<int64_t>& arrIds);

// Deletes the postings and the word lists of the files arrFids (at most a few hundred ids a call: they go
// into one IN list). False when a statement failed (sError says which); a file without a list has nothing
// to delete.
bool DeleteFilePostings(MLiteDb& db, const std::vector<int64_t>& arrFids, std::string& sError);

// Fills FtsFileWords (created when missing) from the postings of the 998 partitions: for an index
// written before the lists existed. The partitions are read in file order at the same time and merged,
// so the memory used is one file's list. nFiles receives how many lists were written.
bool BuildFileWords(MLiteDb& db, int64_t& nFiles, std::string& sError);

// Rewrites the posting tables of the older layout, fwc<N>(WordID, Fid, UseCt) one row a posting, into the
// blocks of FtsPosting (created when missing) and drops them: for an index written before the blocks. In
// the caller's transaction, so that a failure leaves every table as it was once rolled back. nTables and
// nPostings receive what was rewritten (0 when no such table is left).
bool BlockPostingTables(MLiteDb& db, int& nTables, int64_t& nPostings, std::string& sError);

// Rewrites the posting blocks of the older key (Part, WordID, FidFirst) under the key (WordID, FidFirst), the
// same blocks, and drops the table of each word id's partition (FtsWordPart) after lifting the id sequence
// (MaxID 'uri') to its largest id: for an index written before. In the caller's transaction, as above; a
// table already in the new layout is left as it is. nBlocks receives the blocks rewritten (-1 when none
// was).
bool KeyPostingsByWord(MLiteDb& db, int64_t& nBlocks, std::string& sError);

} // namespace zu
