// The words' sound keys as the searches name them, FtsMeta(Part, WordID, WordMeta), on every connection of
// the process: a virtual table of that name (eponymous; none can be created) that reads the key lists of
// FtsMetaWords (ZuMetaWords.h). A statement such as
//
//   SELECT ... FROM FtsWord_7 WHERE WordID IN(SELECT WordID FROM FtsMeta WHERE Part=7 AND WordMeta=?1)
//
// reads the rows of one key in word order; with Part alone it reads the partition's keys in (WordMeta,
// WordID) order, and with neither the whole table in (Part, WordMeta, WordID) order. A real table of the
// same name (an index of the older layout, before its patch step) hides the virtual one.
//
// An INSERT of rows files them in the lists too (the tests' and tools' small fixtures write keys so); a
// DELETE or UPDATE is refused: the writer and the orphan sweep work on FtsMetaWords directly.
//
// Threading: as the connection. Each cursor holds the statement it steps; an idle one of each plan waits
// on the table for the next cursor.
#pragma once

// Registers the table for every connection opened from now on (sqlite3_auto_extension); called once by the
// library's own start-up (ZuSqliteVfs.cpp). An SQLite result code.
extern "C" int zu_meta_table_register();
