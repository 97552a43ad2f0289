// How the dump restore sends the statements of the dump writer's own scripts (DumpRestore.cpp sets a
// router as the script's statement sender for the call).
//
// A script is taken for one of ours when its first statement opens with the dump writer's header
// (DumpStatements.h); any other script goes to the connection statement by statement, exactly as the
// script would send it. In ours:
//
// Fewer commits. Inside a data block, a COMMIT followed by the next frame's BEGIN is held back, so
// consecutive BEGIN / INSERT / COMMIT frames of the block share one transaction, up to
// kGroupBytes of statement text (a statement larger than that stays in a transaction of its own).
// The held COMMIT goes out before anything that is not the next frame's INSERT, and at the group
// limit. What a statement-by-statement run would have committed is never lost:
//   - a failing statement is reported at its own position, with its own error action;
//   - when the server rolled the whole transaction back (deadlock, lock wait time-out with rollback),
//     the frames before the failing one are run again, each in a transaction of its own, before the
//     failure is reported (a frame that fails again is reported at its position);
//   - when the run stops (eaAbort, eaFail, any error leaving the restore), the frames completed so
//     far are committed; the frame in progress is not, as it would not have been.
// A lost connection loses the open group with it: the restore then fails with that error.
//
// Parallel data. With more than one job, each data block (LOCK TABLES t WRITE ... UNLOCK TABLES)
// goes, whole and in order, to one of up to `jobs` further connections, while the script's own
// connection runs everything else in script order:
//   - structure of other tables (DROP TABLE, CREATE TABLE of tables no block is loading) and comment
//     lines run at once;
//   - SET, USE and any other CREATE / ALTER / DROP / RENAME / TRUNCATE / GRANT / REVOKE (the
//     routines, views, triggers and events with their own SQL mode blocks, the database) first wait
//     until every connection has finished its block (a barrier);
//   - anything else (a statement the dump writer does not write there, a statement inside a block
//     that does not belong to it) waits for the barrier and then ends the parallel part: from there
//     on the script's own connection runs everything.
// A further connection has the session of the script's own connection: it is made with the same
// settings, takes over the session settings that connection had before the script (character set
// and collation, SQL mode, time zone, foreign key and unique checks: a caller's restore session
// settings), then runs every SET statement of the script that succeeded so far, in order, before
// each block it is given, and uses the script's connection's current database.
// A block of a table this script created as InnoDB with a PRIMARY KEY (its rows are kept in key
// order, whatever order they arrive in) is loaded in parts: after each kPartBytes of its statement
// text, the next frame may go to another free connection. The first part holds the block's LOCK
// TABLES and its first BEGIN, which releases that lock, so no part waits for another's lock. The key enabling and UNLOCK TABLES that end the
// block wait until every part has been loaded. Blocks of other tables stay on one connection, in
// order (their rows' order shows).
// Keys after rows. The CREATE TABLE of an InnoDB table goes out without its plain and spatial keys
// (DeferSecondaryKeys), and the ALTER TABLE that adds them runs where the table's data block ends,
// just before its key enabling (or its UNLOCK TABLES), on the connection that ends the block; for a
// table that gets no block, on the script's own connection before the next statement that is not a
// comment. A CREATE TABLE with a foreign key first waits until every connection is idle when such an
// ALTER went to a further connection (the key it references may be the one being built).
// Each connection's statements pass through a queue of at most kQueueBytes (a larger statement
// waits for an empty queue). Failures on a further connection are reported on the thread that runs
// the restore, with the failing statement and its position, at the next statement the script reads
// or while the restore waits; the connection waits for the decision. The script's own connection's
// error hook sees them first (a hook that cancels the operation stops the restore). An abort,
// eaFail or any error leaving the restore stops every connection at once (each commits what it
// completed, as above).
#pragma once

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <exception>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "db/MySQL.h"
#include "dump/DumpStatements.h"
#include "script/BaseScript.h"

namespace dump {

constexpr std::size_t kGroupBytes = 4u << 20;   // statement text joined into one transaction
constexpr std::size_t kQueueBytes = 2u << 20;   // statement text queued for one further connection
constexpr int kMaxRestoreJobs = 4;              // further connections at most
constexpr std::size_t kPartBytes = 4u << 20;    // statement text of one block loaded on one connection before
                                                // the next part of it may go to another

// Lets the session stay idle for at least the server's default (wait_timeout of eight hours),
// whatever shorter limit the server gives sessions: a job's session waits while the job works on
// files (an archive read back before the next database, the safety copy before a restore), and a
// server that ends idle sessions sooner would end it halfway through the job.
void KeepSessionWhileIdle(db::TMySQLConnection& con);

// Prepares a restore session: KeepSessionWhileIdle (before its first statement it waits for the
// checks and the safety copy of a large database), and it gives back what the server held, also
// from a script that does not say so itself (an archive made before the dump writer wrote these
// settings, another program's script): InnoDB takes the tables it once took in its lenient mode
// (options it ignores, rows over its size limit); on MariaDB rows that a CHECK constraint refuses
// (written while the checks were off) are kept; and a create text is read as the server wrote it
// (explicit_defaults_for_timestamp on: a TIMESTAMP NOT NULL column without a default does not
// become one set on every update); and no time limit a server gives statements (max_statement_time)
// cuts off the building of a table's keys. A setting the server does not have or lets no session
// change is left out. Further connections of a parallel restore take the idle limit, the CHECK
// setting and the time limit over.
void SetRestoreSession(db::TMySQLConnection& con);

// One statement on its way to a connection.
struct TRestoreItem {
    std::string Bytes;  // as sent
    TDumpStatementKind Kind = dskOther;
    script::TStatementPosition At;  // where it lies in the script
    bool Utf8 = false;              // Bytes are UTF-8 (else one byte per character)
    bool EndsPart = false;          // no statement: the connection's part of a block ends (what is held back goes out)
    bool SendsHeld = false;         // no statement: what the connection holds back goes out, its part goes on
    // The statement as text again, for the error report.
    std::u16string Text() const;
};

// What a grouper needs of its connection.
class TRestoreLink {
public:
    virtual ~TRestoreLink() = default;
    // Runs one statement; raises its error (platform::EAbort passes untouched).
    virtual void Exec(std::string_view bytes) = 0;
    // Whether a transaction is open; nothing when it cannot be asked.
    virtual std::optional<bool> InTransaction() noexcept = 0;
    // Runs one statement quietly (clean-up).
    virtual bool TryExec(std::string_view bytes) noexcept = 0;
    // A statement failed: report it (OnError and its action). True: go on; false: stop.
    virtual bool Report(const std::exception& error, std::exception_ptr raised, const TRestoreItem& item) = 0;
};

// Runs the statements of one connection, joining consecutive frames of data blocks into larger
// transactions (see the header comment).
class TFrameGrouper {
public:
    explicit TFrameGrouper(TRestoreLink& link, std::size_t groupBytes = kGroupBytes) : link_(link), limit_(groupBytes) {}

    // Runs one statement (an INSERT, BEGIN or COMMIT of a data block may be held back or joined to
    // the open group). False when a report said to stop.
    bool Run(const TRestoreItem& item);
    // Sends what is held back (the end of a block, a statement that is no part of a frame).
    bool Flush();
    // A statement that is no part of a frame was run on the connection by someone else.
    void Foreign();
    // Stopping: commits the frames completed so far and nothing else. Quiet.
    void Settle() noexcept;
    // Leaving the block for good while it may still be open: commits what was sent and releases the
    // table lock. Quiet.
    void Close() noexcept;

private:
    struct Kept {
        TRestoreItem item;
        std::size_t frame;
    };
    // Runs one statement; a failure goes to Failed. `applied`: it succeeded.
    bool Exec(const TRestoreItem& item, bool& applied);
    bool Failed(const std::exception& error, std::exception_ptr raised, const TRestoreItem& item);
    bool Replay();
    void Keep(const TRestoreItem& item);
    void Reset();

    TRestoreLink& link_;
    std::size_t limit_;
    bool open_ = false;            // this grouper sent the BEGIN of the transaction now open
    bool heldCommit_ = false;      // the script's COMMIT was held back
    bool heldBegin_ = false;       // and the next frame's BEGIN too
    bool foreign_ = false;         // the open transaction holds a statement that is no part of a frame
    TRestoreItem commitItem_;      // the held statements
    TRestoreItem beginItem_;
    std::vector<Kept> kept_;       // statements applied in the open transaction (to run again)
    std::size_t keptBytes_ = 0;    // text sent in the open transaction
    std::size_t frame_ = 0;        // number of the frame in progress within the transaction
    bool frameApplied_ = false;    // a statement of the frame in progress was applied
};

class TRestoreRouter final : public script::TStatementSender {
public:
    // `jobs`: connections that load table data at once (see Jobs). With 1 everything runs on the
    // script's own connection; with more, data blocks go to up to `jobs` further connections.
    explicit TRestoreRouter(int jobs, std::size_t partBytes = kPartBytes);
    ~TRestoreRouter() override;
    TRestoreRouter(const TRestoreRouter&) = delete;
    TRestoreRouter& operator=(const TRestoreRouter&) = delete;

    void Send(script::TBaseScript& script, const std::u16string& sql, bool& stop) override;
    // The script was read to its end (or a statement stopped it): waits for every connection,
    // reports their failures, sends what is held back. False when the restore was stopped (eaAbort).
    bool Finish(script::TBaseScript& script);
    // An error leaves the restore: stops every connection at once (each commits what it completed).
    void Abort() noexcept;

    // The jobs a restore uses when `requested` were asked for: 0 or less, one per processor core;
    // never more than kMaxRestoreJobs.
    static int Jobs(int requested);

private:
    class Worker;
    class MainLink;
    struct Failure;

    TRestoreItem MakeItem(script::TBaseScript& script, const std::u16string& sql, const TDumpStatement& st,
                          bool& encoded) const;
    // Runs a statement on the script's own connection; true when it was applied.
    bool RunOnMain(script::TBaseScript& script, const std::u16string& sql, TRestoreItem& item, const TDumpStatement& st,
                   bool& stop);
    // Adds the keys held back from the last CREATE TABLE, on the script's own connection. False when
    // the restore stopped.
    bool AddKeysOnMain(script::TBaseScript& script, bool& stop);
    void RunDataOnMain(const TRestoreItem& item, bool& stop);
    // A free further connection for the block being read (made when there are fewer than the jobs),
    // or null. `wait`: until one is free.
    Worker* IdleWorker(script::TBaseScript& script, bool& stop, bool wait = true);
    void NextPart(script::TBaseScript& script, bool& stop);
    bool PartsDone(script::TBaseScript& script, bool& stop);
    bool Queue(script::TBaseScript& script, Worker& worker, TRestoreItem item, bool& stop);
    bool WaitAllIdle(script::TBaseScript& script, bool& stop);
    void LeaveParallel(script::TBaseScript& script, bool& stop);
    bool Loading(const std::vector<TStatementName>& tables);
    // Lets the script's connection stay idle while the others work (see kRestoreIdleSeconds), and
    // puts its own limit back when the restore ends.
    void RaiseIdleLimit(db::TMySQLConnection& con);
    void PutIdleLimitBack() noexcept;
    // Waits (under `lock`) until `done` holds, reporting failures of further connections meanwhile.
    // False when a report stopped the restore.
    template <class Pred>
    bool WaitFor(script::TBaseScript& script, std::unique_lock<std::mutex>& lock, bool& stop, Pred done);
    bool ReportFailures(script::TBaseScript& script, std::unique_lock<std::mutex>& lock, bool& stop);

    enum class Mode { Undecided, Plain, Ours };
    Mode mode_ = Mode::Undecided;
    int jobs_;
    std::size_t partBytes_;
    bool parallel_ = true;         // data blocks may still go to further connections
    bool stopped_ = false;         // a report said eaAbort (or raised)
    bool finished_ = false;
    std::string idleLimitBack_;                 // puts the script's connection's wait_timeout back
    db::TMySQLConnection* idleLimitCon_ = nullptr;  // the connection it is for, while it is raised
    std::string baseSettings_;              // the script's connection's settings before the script (a SET)
    std::vector<std::string> sessionSets_;  // the script's SET statements that succeeded, as sent
    std::optional<std::string> database_;   // the script's connection's database, when known
    std::vector<TStatementName> keyOrdered_;  // tables this script created as InnoDB with a primary key (since the last USE or schema change)
    // Secondary keys built after the rows (DeferSecondaryKeys): the table whose CREATE TABLE went out
    // without them, and the ALTER TABLE that adds them.
    struct HeldKeys {
        TStatementName table;
        std::u16string addKeys;
    };
    std::optional<HeldKeys> heldKeys_;
    bool keysInFlight_ = false;  // such an ALTER went to a further connection since all were last idle

    // The data block being read, and where it runs.
    bool inBlock_ = false;
    TStatementName blockTable_;
    Worker* blockWorker_ = nullptr;  // null: on the script's own connection
    bool blockInParts_ = false;      // the block may be loaded in parts
    std::size_t blockPartSent_ = 0;  // statement text given to blockWorker_ in this part
    bool blockBegun_ = false;        // the block's first BEGIN was given out (its table lock is then released)
    std::vector<Worker*> blockParts_;  // connections that loaded earlier parts of the block

    std::unique_ptr<MainLink> mainLink_;
    std::unique_ptr<TFrameGrouper> mainGrouper_;

    // Shared with the further connections' threads.
    std::mutex mutex_;
    std::condition_variable mainWake_;
    std::condition_variable workerWake_;
    std::deque<std::shared_ptr<Failure>> failures_;
    bool quit_ = false;            // workers end after their queue (the script was read)
    bool halt_ = false;            // workers end at once
    std::vector<std::unique_ptr<Worker>> workers_;
    bool noMoreWorkers_ = false;   // a further connection could not be made
};

}  // namespace dump
