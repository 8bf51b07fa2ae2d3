// The posting tables that the searches name, fwc0 .. fwc997 (columns WordID, Fid, UseCt), on every
// connection of the process: each is a virtual table of its own name (eponymous; none can be created)
// that reads the blocks of FtsPosting (ZuPostingBlocks.h). A statement such as
//
//   SELECT Fid,UseCt FROM fwc7 WHERE WordID=41
//   ... CROSS JOIN fwc7 C1 ON C1.Fid=C0.Fid AND C1.WordID=41
//
// reads the word's blocks in file order (an IN list of words is looped by SQLite), or looks one posting up
// by (WordID, Fid), keeping the block it read last so that the look-ups of a join, which come in file
// order, mostly find it in memory. The blocks are keyed by the word alone, so a WordID reads that word's
// postings whichever of the tables names it (the callers name the word's own partition). Without a WordID
// the partition is read whole: the words of its table FtsWord_<N>, in word order, each one's blocks. A real
// table of the same name (an index of the older layout, before its patch step) hides the virtual one.
//
// An INSERT of rows goes into the blocks too (the tests' and tools' small fixtures write rows so); a
// DELETE or UPDATE is refused: the writer and the deletions work on FtsPosting directly.
//
// Threading: as the connection. Each cursor holds its own statements (two cursors of one table run at once
// in a join of two words of one partition); idle ones wait on the table for the next cursor.
#pragma once

// Registers the 998 tables for every connection opened from now on (sqlite3_auto_extension); called once
// by the library's own start-up (ZuSqliteVfs.cpp). An SQLite result code.
extern "C" int zu_posting_tables_register();
