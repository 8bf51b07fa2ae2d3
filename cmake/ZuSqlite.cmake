# The SQLite amalgamation, fetched by scripts/fetch-sqlite.sh from a pinned npm package, built as a
# static library with the options the index needs (STAT4 statistics, FTS5, scan status, no double-quoted strings).
if(NOT EXISTS "${ZU_SQLITE_DIR}/sqlite3.c" OR NOT EXISTS "${ZU_SQLITE_DIR}/sqlite3.h")
    execute_process(
        COMMAND "${CMAKE_SOURCE_DIR}/scripts/fetch-sqlite.sh" "${ZU_SQLITE_DIR}"
        RESULT_VARIABLE zu_fetch_rc)
    if(NOT zu_fetch_rc EQUAL 0)
        message(FATAL_ERROR "The SQLite amalgamation could not be fetched (scripts/fetch-sqlite.sh failed)")
    endif()
endif()

# With the default file system of src/base/db/sqlite/ZuSqliteVfs.cpp (temporary journals written in pieces the
# unix files take), the table-valued function of ZuIntRows.cpp, the posting tables fwc<N> over the blocks
# of ZuPostingBlocks.cpp, the word rows' case function of ZuWordCase.cpp and the key table FtsMeta over the
# lists of ZuMetaWords.cpp, installed by sqlite3_initialize.
add_library(zu_sqlite STATIC "${ZU_SQLITE_DIR}/sqlite3.c" "${CMAKE_SOURCE_DIR}/src/base/db/sqlite/ZuSqliteVfs.cpp"
                             "${CMAKE_SOURCE_DIR}/src/base/db/sqlite/ZuIntRows.cpp"
                             "${CMAKE_SOURCE_DIR}/src/base/db/sqlite/ZuPostingBlocks.cpp"
                             "${CMAKE_SOURCE_DIR}/src/base/db/sqlite/ZuPostingTable.cpp"
                             "${CMAKE_SOURCE_DIR}/src/base/db/sqlite/ZuWordCase.cpp"
                             "${CMAKE_SOURCE_DIR}/src/base/db/sqlite/ZuMetaWords.cpp"
                             "${CMAKE_SOURCE_DIR}/src/base/db/sqlite/ZuMetaTable.cpp")
target_include_directories(zu_sqlite SYSTEM PUBLIC "${ZU_SQLITE_DIR}")
target_include_directories(zu_sqlite PRIVATE "${CMAKE_SOURCE_DIR}/src")
target_compile_definitions(zu_sqlite PRIVATE
    SQLITE_ENABLE_STAT4
    # The trigram index of the file names (CIndexSchema::NameTrigramSql).
    SQLITE_ENABLE_FTS5
    SQLITE_ENABLE_STMT_SCANSTATUS
    # A search that reads its rows on several connections reads them all in one snapshot
    # (query/CRangeRowReader.h).
    SQLITE_ENABLE_SNAPSHOT
    SQLITE_DQS=0
    SQLITE_THREADSAFE=1
    SQLITE_DEFAULT_WAL_SYNCHRONOUS=1
    # The index schema holds ~4,000 tables and ~5,000 indexes; SQLite's default soft limit keeps its
    # name hash tables at 64 buckets, so every name look-up (each statement prepared, each statistics
    # row loaded) walked chains of ~80 names.
    SQLITE_MALLOC_SOFT_LIMIT=0
    # A statement journal (the pages a statement changes, kept so that the statement alone can be undone)
    # stays in memory up to 4 MB rather than 64 KB: the index writer's many-row inserts and the names'
    # trigger make one for every statement, and its temporary file took 11 of the 13 GB that a pass over
    # 200,000 files wrote.
    # It reaches its temporary file in writes of this size, which the unix files do not take in one:
    # ZuSqliteVfs.cpp cuts them.
    SQLITE_STMTJRNL_SPILL=4194304
    SQLITE_EXTRA_INIT=zu_sqlite_extra_init
    # No memory statistics (nothing reads them): kept, they take one process-wide lock for every
    # allocation, which cost a one-word search at a million files a third of its time and made the
    # range readers of a search (query/CRangeRowReader.h) wait on each other.
    SQLITE_DEFAULT_MEMSTATUS=0
    SQLITE_DEFAULT_FILE_PERMISSIONS=0600
    SQLITE_OMIT_LOAD_EXTENSION)
# The amalgamation's own warnings are not ours; the file system's are.
set_source_files_properties("${ZU_SQLITE_DIR}/sqlite3.c" PROPERTIES COMPILE_OPTIONS -w)
target_link_libraries(zu_sqlite PRIVATE zu_warnings)
target_link_libraries(zu_sqlite PUBLIC Threads::Threads ${CMAKE_DL_LIBS} m)
