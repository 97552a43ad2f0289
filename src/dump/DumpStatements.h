// What a statement of a backup script is, read with the MySQL lexer (never by comparing the start of
// its text): the restore uses it to recognise the dump writer's own scripts and their data blocks.
//
//   dump::TDumpStatement s = dump::ClassifyDumpStatement(u"/*!40000 ALTER TABLE `t` DISABLE KEYS */");
//   // s.Kind == dskDisableKeys, s.Tables == {{u"t"}}
//
// Comments are skipped; a version-conditional comment ("/*!40101 ... */", "/*M!100100 ... */") is
// read as the statement it holds, as the server reads it. Names are compared unquoted: `a``b` is the
// one-part name {a`b}, `db`.t the two-part name {db, t}. Words are compared without case.
//
// A data block of the dump writer (backup settings: AddLock, DisableKeys, CommitBatchSize > 0) is
//
//   LOCK TABLES t WRITE;                              dskLockTableWrite {t}
//   /*!40000 ALTER TABLE t DISABLE KEYS */;           dskDisableKeys {t}
//   BEGIN;                                            dskBegin
//   INSERT INTO t VALUES (...),...;                   dskInsert {t}
//   COMMIT;                                           dskCommit
//   ...                                               (more BEGIN / INSERT / COMMIT frames)
//   /*!40000 ALTER TABLE t ENABLE KEYS */;            dskEnableKeys {t}
//   UNLOCK TABLES;                                    dskUnlockTables
//
// and IsDataStatementOf tells whether a statement belongs inside the block of table t.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace dump {

enum TDumpStatementKind {
    dskOther,           // anything not listed below
    dskCommentOnly,     // no statement at all, only comments (sent as it is; does nothing)
    dskSet,             // SET ...: session settings or user variables (not SET GLOBAL, not a transaction setting)
    dskUse,             // USE db
    dskLockTableWrite,  // LOCK TABLES t WRITE (one table)
    dskUnlockTables,    // UNLOCK TABLES
    dskDisableKeys,     // ALTER TABLE t DISABLE KEYS
    dskEnableKeys,      // ALTER TABLE t ENABLE KEYS
    dskBegin,           // BEGIN (the word alone)
    dskCommit,          // COMMIT (the word alone)
    dskInsert,          // INSERT / REPLACE [DELAYED] [IGNORE] INTO t [(columns)] VALUES ...
    dskDropTable,       // DROP TABLE [IF EXISTS] t [, u ...] (not TEMPORARY)
    dskCreateTable,     // CREATE [OR REPLACE] TABLE [IF NOT EXISTS] t (...) options (not TEMPORARY, no SELECT, no LIKE)
    dskSchemaChange,    // any other CREATE, ALTER, DROP, RENAME or TRUNCATE that is not TEMPORARY, GRANT, REVOKE;
                        // EXECUTE IMMEDIATE of a hexadecimal literal (bare or CONVERTed) that holds one of these
};

// A name as its unquoted parts: {t} or {db, t}.
using TStatementName = std::vector<std::u16string>;

struct TDumpStatement {
    TDumpStatementKind Kind = dskOther;
    // The table of dskLockTableWrite, dskDisableKeys, dskEnableKeys, dskInsert and dskCreateTable;
    // every table of dskDropTable; empty otherwise.
    std::vector<TStatementName> Tables;
    // dskCreateTable only: the table is InnoDB (ENGINE=InnoDB) with a PRIMARY KEY, so its rows are
    // kept in the key's order whatever order they are inserted in.
    bool KeyOrdered = false;
    // dskCreateTable only: the definition names another table (REFERENCES: a foreign key).
    bool References = false;
};

// Classifies one statement as the splitter hands it on (comments in front included).
TDumpStatement ClassifyDumpStatement(std::u16string_view sql);

// A CREATE TABLE of an InnoDB table split in two, so that its secondary keys are built once its
// rows are in (one sorted build of each key instead of an insertion into every key for every row):
//   Create    the statement without its plain (KEY, INDEX) and SPATIAL keys;
//   AddKeys   "ALTER TABLE <the name as written> ADD <key as written>, ADD ...", in their order.
// The server orders a table's keys by their kind, and these come after the primary and unique keys
// and before the full-text ones however they are made, so the table ends with the keys the
// statement makes, in the same order. A key whose first column is the AUTO_INCREMENT column stays
// (that column needs a key from the start), and so does every such key before it, which the
// server would otherwise place after it. Nothing when the statement has no key to split off, or
// when making it without them could change what it makes or whether it succeeds: another engine, a
// foreign key (REFERENCES), IF NOT EXISTS (the table may be one already there), partitions, a key
// before the columns, a key inside a version comment, a column name without quotes, or an item of
// another kind (a vector key, say), whose place among the keys is not known here.
//   CREATE TABLE `t` (`id` int NOT NULL, `a` int, PRIMARY KEY (`id`), KEY `a` (`a`)) ENGINE=InnoDB
//   -> Create  CREATE TABLE `t` (`id` int NOT NULL, `a` int, PRIMARY KEY (`id`)) ENGINE=InnoDB
//      AddKeys ALTER TABLE `t` ADD KEY `a` (`a`)
struct TDeferredKeys {
    std::u16string Create;
    std::u16string AddKeys;
};
std::optional<TDeferredKeys> DeferSecondaryKeys(std::u16string_view createTable);

// Does the statement belong inside the data block of `table`: its keys, its BEGIN / INSERT / COMMIT
// frames, or the UNLOCK TABLES that ends it?
bool IsDataStatementOf(const TDumpStatement& statement, const TStatementName& table);

// Does the text (the first statement of a script, as the splitter hands it on) open with the header
// comment of this system's dump writer ("-- Dump writer version: ...")? Scripts with it are the
// dump writer's own backups.
bool HasDumpWriterHeader(std::u16string_view firstStatement);

}  // namespace dump
