#include "dump/RestoreRouter.h"

#include <algorithm>
#include <thread>

#include "platform/Errors.h"
#include "platform/ScopeGuard.h"
#include "platform/Text.h"

namespace dump {

namespace {

constexpr std::string_view kBegin = "BEGIN";
constexpr std::string_view kCommit = "COMMIT";
constexpr std::string_view kRollback = "ROLLBACK";
constexpr std::string_view kUnlockTables = "UNLOCK TABLES";

// Errors after which the connection, and the transaction it had open, are gone.
bool ConnectionLost(const std::exception& error) {
    const auto* e = dynamic_cast<const db::EDatabaseError*>(&error);
    if (!e) return false;
    switch (e->ErrorCode()) {
        case 2006:  // server has gone away
        case 2013:  // lost connection during query
        case 2055:  // lost connection (system error)
        case 1927:  // connection was killed
            return true;
        default:
            return false;
    }
}

// The session settings a further connection takes over from the script's own connection as they
// were before the script's first statement (the settings its caller made, such as the restore
// session's character set), in the order they are set: the connection's character set before its
// collation.
constexpr const char* kSessionSettings[] = {
    "character_set_client", "character_set_results", "character_set_connection", "collation_connection",
    "sql_mode",             "time_zone",             "foreign_key_checks",       "unique_checks",
    "wait_timeout",
};
// Settings not every server has: taken over where the script's connection has them.
constexpr const char* kServerSessionSettings[] = {"check_constraint_checks", "max_statement_time"};

// While further connections load tables the script's connection waits for them, and they wait
// while it runs the structure between the blocks: a server that ends sessions idle for a short
// while (wait_timeout) would end one of them halfway through the restore. For the run every
// session may stay idle for at least the server's default, eight hours.
constexpr int kRestoreIdleSeconds = 28800;

// A value that can stand in quotes as it is: names of character sets, collations, SQL modes and
// time zones, and numbers.
bool PlainSettingValue(std::string_view v) {
    for (char ch : v) {
        const bool ok = (ch >= 'a' && ch <= 'z') || (ch >= 'A' && ch <= 'Z') || (ch >= '0' && ch <= '9') || ch == '_' ||
                        ch == '+' || ch == '-' || ch == ':' || ch == ',' || ch == '/' || ch == '.';
        if (!ok) return false;
    }
    return true;
}

// One SET statement giving another session the settings `con` has now; empty when they cannot be
// read.
std::string SessionSettingsOf(db::TMySQLConnection& con) {
    std::string ask = "SELECT ";
    for (std::size_t i = 0; i < std::size(kSessionSettings); ++i)
        ask += std::string(i ? ", " : "") + "@@session." + kSessionSettings[i];
    const auto row = con.TryQueryRow(ask);
    if (!row || row->size() != std::size(kSessionSettings)) return {};
    std::string set;
    auto add = [&set](const char* name, const std::optional<std::string>& value) {
        if (value && !PlainSettingValue(*value)) return;
        // A number stands bare: a switch takes 1 but not '1', a time limit 0.000000 but not '0.000000'.
        const bool number = value && !value->empty() && value->front() != '.' && std::count(value->begin(), value->end(), '.') <= 1 &&
                            std::all_of(value->begin(), value->end(), [](char ch) { return (ch >= '0' && ch <= '9') || ch == '.'; });
        set += std::string(set.empty() ? "SET SESSION " : ", ") + name + " = " +
               (!value ? std::string("NULL") : number ? *value : "'" + *value + "'");
    };
    for (std::size_t i = 0; i < row->size(); ++i) add(kSessionSettings[i], (*row)[i]);
    for (const char* name : kServerSessionSettings) {
        const auto own = con.TryQueryRow(std::string("SELECT @@session.") + name);
        if (own && own->size() == 1) add(name, (*own)[0]);
    }
    return set;
}

}  // namespace

void KeepSessionWhileIdle(db::TMySQLConnection& con) {
    con.TryExecSQL("SET SESSION wait_timeout = GREATEST(@@session.wait_timeout, " + std::to_string(kRestoreIdleSeconds) + ")");
}

void SetRestoreSession(db::TMySQLConnection& con) {
    KeepSessionWhileIdle(con);
    con.TryExecSQL("SET SESSION innodb_strict_mode = 0");
    con.TryExecSQL("SET SESSION check_constraint_checks = 0");           // MariaDB 10.2 and later
    con.TryExecSQL("SET SESSION explicit_defaults_for_timestamp = 1");  // read-only on some older servers
    // A limit a server gives every statement (a guard against runaway queries) would cut off the
    // restore's building of a large table's keys, one long statement (MariaDB 10.1 and later).
    con.TryExecSQL("SET SESSION max_statement_time = 0");
}

namespace {

TRestoreItem Statement(std::string_view bytes, const TRestoreItem& at) {
    TRestoreItem item;
    item.Bytes.assign(bytes);
    item.At = at.At;
    item.Utf8 = at.Utf8;
    return item;
}

}  // namespace

std::u16string TRestoreItem::Text() const {
    return Utf8 ? platform::Utf8ToUtf16(Bytes) : platform::Latin1ToUtf16(Bytes);
}

// ---- TFrameGrouper --------------------------------------------------------------------------------

void TFrameGrouper::Reset() {
    open_ = heldCommit_ = heldBegin_ = foreign_ = false;
    kept_.clear();
    keptBytes_ = 0;
    frame_ = 0;
    frameApplied_ = false;
}

bool TFrameGrouper::Exec(const TRestoreItem& item, bool& applied) {
    applied = false;
    try {
        link_.Exec(item.Bytes);
        applied = true;
        return true;
    } catch (const platform::EAbort&) {
        throw;
    } catch (const std::exception& e) {
        return Failed(e, std::current_exception(), item);
    }
}

bool TFrameGrouper::Failed(const std::exception& error, std::exception_ptr raised, const TRestoreItem& item) {
    if (open_) {
        const std::optional<bool> still = ConnectionLost(error) ? std::nullopt : link_.InTransaction();
        if (!still) {
            Reset();  // the transaction went with the connection
        } else if (!*still) {
            // The server rolled the whole transaction back: the frames completed before this one
            // were committed by a statement-by-statement run, so they run again first.
            const bool goOn = Replay();
            Reset();
            if (!goOn) return false;
        }
    }
    return link_.Report(error, raised, item);
}

bool TFrameGrouper::Replay() {
    std::vector<Kept> frames;
    for (Kept& k : kept_)
        if (k.frame < frame_) frames.push_back(std::move(k));
    kept_.clear();
    // Each frame again in a transaction of its own; a statement that fails now is reported at its
    // position.
    auto run = [this](const TRestoreItem& item) {
        try {
            link_.Exec(item.Bytes);
            return true;
        } catch (const platform::EAbort&) {
            throw;
        } catch (const std::exception& e) {
            return link_.Report(e, std::current_exception(), item);
        }
    };
    for (std::size_t i = 0; i < frames.size();) {
        const std::size_t frame = frames[i].frame;
        const TRestoreItem& first = frames[i].item;
        if (!run(Statement(kBegin, first))) return false;
        for (; i < frames.size() && frames[i].frame == frame; ++i)
            if (!run(frames[i].item)) return false;
        if (!run(Statement(kCommit, first))) return false;
    }
    return true;
}

void TFrameGrouper::Keep(const TRestoreItem& item) {
    keptBytes_ += item.Bytes.size();
    // A statement that does not fit stays out: a group never grows past it (see Run), so it is
    // never among the frames run again.
    if (keptBytes_ <= limit_) kept_.push_back({item, frame_});
    frameApplied_ = true;
}

void TFrameGrouper::Foreign() {
    if (!open_) return;
    // A statement that is no part of a frame ran inside the transaction (it may even have ended
    // it): ask the server, and hold nothing back in this transaction any more.
    const std::optional<bool> still = link_.InTransaction();
    if (!still || !*still) {
        Reset();
    } else {
        foreign_ = true;
        frameApplied_ = true;
    }
}

bool TFrameGrouper::Run(const TRestoreItem& item) {
    bool applied = false;
    switch (item.Kind) {
        case dskBegin:
            if (heldCommit_ && !heldBegin_ && keptBytes_ < limit_) {
                heldBegin_ = true;
                beginItem_ = item;
                return true;
            }
            if (!Flush()) return false;
            if (!Exec(item, applied)) return false;
            if (applied) {
                Reset();
                open_ = true;
            }
            return true;
        case dskCommit:
            if (open_ && !foreign_) {
                if (heldBegin_) heldBegin_ = false;  // an empty frame: this COMMIT stands for both
                else if (!heldCommit_) ++frame_;     // the frame is complete
                heldCommit_ = true;
                commitItem_ = item;
                frameApplied_ = false;
                return true;
            }
            if (!Flush()) return false;
            if (!Exec(item, applied)) return false;
            if (applied) Reset();
            return true;
        case dskInsert:
            if (heldBegin_) {
                if (keptBytes_ > 0 && keptBytes_ + item.Bytes.size() > limit_) {
                    if (!Flush()) return false;  // the group is full: its COMMIT and this frame's BEGIN go out
                } else {
                    heldCommit_ = heldBegin_ = false;  // the frame joins the group
                }
            } else if (heldCommit_) {
                if (!Flush()) return false;
            }
            if (!Exec(item, applied)) return false;
            if (applied && open_) Keep(item);
            return true;
        default:
            if (!Flush()) return false;
            if (!Exec(item, applied)) return false;
            if (applied) Foreign();
            return true;
    }
}

bool TFrameGrouper::Flush() {
    if (!heldCommit_) return true;
    const bool begin = heldBegin_;
    heldCommit_ = heldBegin_ = false;
    bool applied = false;
    if (!Exec(commitItem_, applied)) return false;
    if (applied) Reset();
    if (!begin) return true;
    if (!Exec(beginItem_, applied)) return false;
    if (applied) {
        Reset();
        open_ = true;
    }
    return true;
}

void TFrameGrouper::Settle() noexcept {
    if (open_) {
        if (!frameApplied_) {
            link_.TryExec(kCommit);
        } else {
            // The frame in progress would not have been committed: take it back and commit the
            // completed frames alone.
            link_.TryExec(kRollback);
            for (std::size_t i = 0; i < kept_.size();) {
                const std::size_t frame = kept_[i].frame;
                if (frame >= frame_) break;
                link_.TryExec(kBegin);
                for (; i < kept_.size() && kept_[i].frame == frame; ++i) link_.TryExec(kept_[i].item.Bytes);
                link_.TryExec(kCommit);
            }
        }
    }
    Reset();
}

void TFrameGrouper::Close() noexcept {
    if (open_) link_.TryExec(kCommit);
    link_.TryExec(kUnlockTables);
    Reset();
}

// ---- The script's own connection ------------------------------------------------------------------

class TRestoreRouter::MainLink final : public TRestoreLink {
public:
    script::TBaseScript* script = nullptr;

    void Exec(std::string_view bytes) override {
        db::TMySQLConnection* con = script->Connection();
        if (!con) throw db::EDatabaseError(0, "Connection is not defined");
        con->ExecSQL(bytes);
    }
    std::optional<bool> InTransaction() noexcept override {
        db::TMySQLConnection* con = script->Connection();
        return con ? con->InTransaction() : std::nullopt;
    }
    bool TryExec(std::string_view bytes) noexcept override {
        db::TMySQLConnection* con = script->Connection();
        return con && con->TryExecSQL(bytes);
    }
    bool Report(const std::exception& error, std::exception_ptr raised, const TRestoreItem& item) override {
        bool halt = false;
        script->ReportStatementError(error, raised, item.Text(), item.At, halt);
        return !halt;
    }
};

// ---- Further connections --------------------------------------------------------------------------

struct TRestoreRouter::Failure {
    std::exception_ptr error;
    bool database = false;  // a server or connection error (code and message below)
    int code = 0;
    std::string message;
    std::u16string text;
    script::TStatementPosition at;
    bool decided = false;
    bool goOn = false;
};

class TRestoreRouter::Worker final : public TRestoreLink {
public:
    Worker(TRestoreRouter& router, std::unique_ptr<db::TMySQLConnection> con) : router_(router), con_(std::move(con)) {}
    ~Worker() override {
        if (thread_.joinable()) thread_.join();
    }

    void Start() { thread_ = std::thread([this] { Loop(); }); }
    void Join() {
        if (thread_.joinable()) thread_.join();
    }
    db::TMySQLConnection& Connection() { return *con_; }

    // Shared with the reading thread, under the router's mutex.
    std::deque<TRestoreItem> queue;
    std::size_t queuedBytes = 0;
    bool running = false;       // an item is being run
    bool busy = false;          // a data block was given to it and has not ended
    bool closeBlock = false;    // leave the block (the script departed from its shape)
    bool broken = false;        // not to be given blocks any more
    std::size_t setsApplied = 0;  // of the router's sessionSets_
    TStatementName table;       // of the block
    std::string database;       // chosen on the connection

    void Exec(std::string_view bytes) override { con_->ExecSQL(bytes); }
    std::optional<bool> InTransaction() noexcept override { return con_->InTransaction(); }
    bool TryExec(std::string_view bytes) noexcept override { return con_->TryExecSQL(bytes); }
    bool Report(const std::exception& error, std::exception_ptr raised, const TRestoreItem& item) override {
        auto f = std::make_shared<Failure>();
        f->error = raised;
        if (const auto* e = dynamic_cast<const db::EDatabaseError*>(&error)) {
            f->database = true;
            f->code = e->ErrorCode();
            f->message = e->what();
        }
        f->text = item.Text();
        f->at = item.At;
        std::unique_lock<std::mutex> lock(router_.mutex_);
        router_.failures_.push_back(f);
        router_.mainWake_.notify_all();
        router_.workerWake_.wait(lock, [&] { return f->decided || router_.halt_; });
        return f->goOn && !router_.halt_;
    }

private:
    void Loop() {
        TFrameGrouper grouper(*this);
        std::unique_lock<std::mutex> lock(router_.mutex_);
        for (;;) {
            router_.workerWake_.wait(lock, [&] { return router_.halt_ || router_.quit_ || closeBlock || !queue.empty(); });
            if (router_.halt_) break;
            if (queue.empty()) {
                if (closeBlock) {
                    lock.unlock();
                    grouper.Close();
                    lock.lock();
                    closeBlock = false;
                    busy = false;
                    router_.mainWake_.notify_all();
                    continue;
                }
                break;  // quit_: the script was read to its end
            }
            TRestoreItem item = std::move(queue.front());
            queue.pop_front();
            queuedBytes -= item.Bytes.size();
            running = true;
            router_.mainWake_.notify_all();
            lock.unlock();
            bool goOn = true;
            try {
                goOn = item.EndsPart || item.SendsHeld ? grouper.Flush() : grouper.Run(item);
            } catch (const std::exception& e) {
                goOn = Report(e, std::current_exception(), item);
            } catch (...) {
                goOn = false;
            }
            lock.lock();
            running = false;
            if (item.Kind == dskUnlockTables || item.EndsPart) busy = false;
            router_.mainWake_.notify_all();
            if (!goOn) break;
        }
        lock.unlock();
        grouper.Settle();
    }

    TRestoreRouter& router_;
    std::unique_ptr<db::TMySQLConnection> con_;
    std::thread thread_;
};

// ---- TRestoreRouter -------------------------------------------------------------------------------

int TRestoreRouter::Jobs(int requested) {
    if (requested <= 0) requested = static_cast<int>(std::thread::hardware_concurrency());
    return std::clamp(requested, 1, kMaxRestoreJobs);
}

TRestoreRouter::TRestoreRouter(int jobs, std::size_t partBytes)
    : jobs_(Jobs(jobs)), partBytes_(partBytes > 0 ? partBytes : kPartBytes), mainLink_(std::make_unique<MainLink>()), mainGrouper_(std::make_unique<TFrameGrouper>(*mainLink_)) {}

TRestoreRouter::~TRestoreRouter() {
    if (!finished_) Abort();
}


TRestoreItem TRestoreRouter::MakeItem(script::TBaseScript& script, const std::u16string& sql, const TDumpStatement& st,
                                      bool& encoded) const {
    TRestoreItem item;
    const db::TMySQLConnection& con = *script.Connection();
    encoded = con.EncodeStatement(sql, item.Bytes);
    item.Utf8 = con.UseUnicode || con.IsUtf8;
    item.Kind = st.Kind;
    item.At = script.CurrentPosition();
    return item;
}

void TRestoreRouter::Send(script::TBaseScript& script, const std::u16string& sql, bool& stop) {
    mainLink_->script = &script;
    if (mode_ == Mode::Undecided) {
        mode_ = HasDumpWriterHeader(sql) ? Mode::Ours : Mode::Plain;
        if (mode_ == Mode::Ours && jobs_ > 1 && script.Connection()) {
            RaiseIdleLimit(*script.Connection());
            baseSettings_ = SessionSettingsOf(*script.Connection());
        }
    }
    if (mode_ == Mode::Plain || !script.Connection()) {
        script.SendHere(sql, stop);
        if (stop) stopped_ = true;
        return;
    }
    if (!workers_.empty()) {
        std::unique_lock<std::mutex> lock(mutex_);
        if (!ReportFailures(script, lock, stop)) return;
    }
    const TDumpStatement st = ClassifyDumpStatement(sql);
    bool encoded = true;
    TRestoreItem item = MakeItem(script, sql, st, encoded);
    if (!encoded) {
        // It cannot be sent as bytes: sending it the usual way reports the failure.
        if (mainGrouper_->Flush()) script.SendHere(sql, stop);
        else stop = true;
        if (stop) stopped_ = true;
        return;
    }

    if (inBlock_) {
        if (IsDataStatementOf(st, blockTable_)) {
            const bool ends = st.Kind == dskUnlockTables;
            // The keys held back from the table's CREATE TABLE are built once its rows are in.
            std::optional<TRestoreItem> addKeys;
            if ((st.Kind == dskEnableKeys || ends) && heldKeys_ && heldKeys_->table == blockTable_) {
                TDumpStatement alter;
                alter.Kind = dskSchemaChange;
                bool keysEncoded = true;
                addKeys = MakeItem(script, heldKeys_->addKeys, alter, keysEncoded);
                if (keysEncoded) heldKeys_.reset();  // else they are added on this connection after the block
                else addKeys.reset();
            }
            if (blockWorker_) {
                // A new frame may start the next part on another connection (once the block's first
                // BEGIN has released its LOCK TABLES); the end of the block waits for every part.
                if (st.Kind == dskBegin && blockInParts_ && blockBegun_ && blockPartSent_ >= partBytes_)
                    NextPart(script, stop);
                if (!stop && (st.Kind == dskEnableKeys || ends)) PartsDone(script, stop);
                if (stop) return;
                blockPartSent_ += item.Bytes.size();
                if (st.Kind == dskBegin) blockBegun_ = true;
                if (addKeys) {
                    keysInFlight_ = true;
                    if (!Queue(script, *blockWorker_, std::move(*addKeys), stop)) return;
                }
                Queue(script, *blockWorker_, std::move(item), stop);
            } else {
                if (addKeys) {
                    RunDataOnMain(std::move(*addKeys), stop);
                    if (stop) return;
                }
                RunDataOnMain(std::move(item), stop);
            }
            if (ends) {
                inBlock_ = false;
                blockWorker_ = nullptr;
            }
            return;
        }
        // The block departs from the shape the dump writer gives it.
        inBlock_ = false;
        if (blockWorker_ || parallel_) {
            LeaveParallel(script, stop);
            if (stop) return;
        }
    }

    // Held keys of a table that gets no data block (it has no rows, or the block did not keep its
    // shape) are added before anything else goes on.
    if (heldKeys_ && st.Kind != dskCommentOnly && !(st.Kind == dskLockTableWrite && st.Tables.front() == heldKeys_->table) &&
        !AddKeysOnMain(script, stop))
        return;

    if (st.Kind == dskLockTableWrite) {
        inBlock_ = true;
        blockTable_ = st.Tables.front();
        blockInParts_ = std::find(keyOrdered_.begin(), keyOrdered_.end(), blockTable_) != keyOrdered_.end();
        blockPartSent_ = 0;
        blockBegun_ = false;
        blockParts_.clear();
        blockWorker_ = parallel_ ? IdleWorker(script, stop) : nullptr;
        if (stop) return;
        if (blockWorker_) Queue(script, *blockWorker_, std::move(item), stop);
        else RunDataOnMain(std::move(item), stop);
        return;
    }

    if (parallel_) {
        switch (st.Kind) {
            case dskCommentOnly:
                break;
            case dskDropTable:
            case dskCreateTable:
                if (Loading(st.Tables) && !WaitAllIdle(script, stop)) return;
                // A foreign key needs the key it references: one still being added is waited for.
                if (st.References && keysInFlight_ && !WaitAllIdle(script, stop)) return;
                break;
            case dskSet:
            case dskUse:
            case dskSchemaChange:
                if (!WaitAllIdle(script, stop)) return;
                break;
            default:
                LeaveParallel(script, stop);
                break;
        }
        if (stop) return;
    }
    if (st.Kind == dskCreateTable) {
        if (std::optional<TDeferredKeys> deferred = DeferSecondaryKeys(sql)) {
            if (RunOnMain(script, deferred->Create, item, st, stop))
                heldKeys_ = HeldKeys{st.Tables.front(), std::move(deferred->AddKeys)};
            return;
        }
    }
    RunOnMain(script, sql, item, st, stop);
}

bool TRestoreRouter::AddKeysOnMain(script::TBaseScript& script, bool& stop) {
    const std::u16string alter = std::move(heldKeys_->addKeys);
    heldKeys_.reset();
    if (!mainGrouper_->Flush()) {
        stopped_ = stop = true;
        return false;
    }
    if (script.SendHere(alter, stop)) mainGrouper_->Foreign();
    if (stop) stopped_ = true;
    return !stop;
}

bool TRestoreRouter::RunOnMain(script::TBaseScript& script, const std::u16string& sql, TRestoreItem& item,
                               const TDumpStatement& st, bool& stop) {
    if (!mainGrouper_->Flush()) {
        stopped_ = stop = true;
        return false;
    }
    const bool sent = script.SendHere(sql, stop);
    if (stop) stopped_ = true;
    if (sent) mainGrouper_->Foreign();
    switch (item.Kind) {
        case dskSet:
            if (sent) sessionSets_.push_back(std::move(item.Bytes));
            break;
        case dskCommentOnly:
            break;
        case dskDropTable:
        case dskCreateTable:
            // A table made afresh by this script is known; any other may be anything.
            for (const TStatementName& t : st.Tables) std::erase(keyOrdered_, t);
            if (sent && st.Kind == dskCreateTable && st.KeyOrdered) keyOrdered_.push_back(st.Tables.front());
            break;
        default:
            database_.reset();  // it may have chosen another database
            keyOrdered_.clear();  // or changed a table
            break;
    }
    return sent;
}

void TRestoreRouter::RunDataOnMain(const TRestoreItem& item, bool& stop) {
    if (!mainGrouper_->Run(item)) stopped_ = stop = true;
}

TRestoreRouter::Worker* TRestoreRouter::IdleWorker(script::TBaseScript& script, bool& stop, bool wait) {
    if (jobs_ < 2) return nullptr;
    db::TMySQLConnection& con = *script.Connection();
    if (!database_) database_ = con.CurrentDatabase();
    if (database_->empty()) return nullptr;  // names without a database would resolve elsewhere

    std::unique_lock<std::mutex> lock(mutex_);
    Worker* chosen = nullptr;
    for (;;) {
        for (auto& w : workers_) {
            if (!w->busy && !w->broken && w->queue.empty() && !w->running) {
                chosen = w.get();
                break;
            }
        }
        if (chosen) break;
        if (!noMoreWorkers_ && static_cast<int>(workers_.size()) < jobs_) {
            lock.unlock();
            std::unique_ptr<Worker> made;
            try {
                auto other = con.NewWithSameSettings();
                other->Connect();
                if (!baseSettings_.empty()) other->ExecSQL(std::string_view(baseSettings_));
                for (const std::string& set : sessionSets_) other->ExecSQL(std::string_view(set));
                made = std::make_unique<Worker>(*this, std::move(other));
                made->setsApplied = sessionSets_.size();
            } catch (const std::exception&) {
                // Too many connections, or the account may not: the restore goes on with those it has.
            }
            lock.lock();
            if (!made) {
                noMoreWorkers_ = true;
                continue;
            }
            made->Start();
            workers_.push_back(std::move(made));
            continue;
        }
        const bool usable = std::any_of(workers_.begin(), workers_.end(), [](const auto& w) { return !w->broken; });
        if (!usable || !wait) return nullptr;
        if (!WaitFor(script, lock, stop, [&] {
                return std::any_of(workers_.begin(), workers_.end(), [](const auto& w) {
                    return !w->busy && !w->broken && w->queue.empty() && !w->running;
                });
            }))
            return nullptr;
    }
    // It is idle: its connection is free for this thread until the block is queued. It takes the
    // settings made since it last had a block, and the script's connection's database.
    if (chosen->setsApplied < sessionSets_.size() || chosen->database != *database_) {
        lock.unlock();
        try {
            for (; chosen->setsApplied < sessionSets_.size(); ++chosen->setsApplied)
                chosen->Connection().ExecSQL(std::string_view(sessionSets_[chosen->setsApplied]));
            if (chosen->database != *database_) {
                chosen->Connection().SetCurrentDatabase(*database_);
                chosen->database = *database_;
            }
        } catch (const std::exception&) {
            lock.lock();
            chosen->broken = true;
            return nullptr;
        }
        lock.lock();
    }
    chosen->busy = true;
    chosen->table = blockTable_;
    return chosen;
}

void TRestoreRouter::NextPart(script::TBaseScript& script, bool& stop) {
    Worker* next = IdleWorker(script, stop, false);
    if (!next || next == blockWorker_) return;  // none free: the part goes on where it is
    // The part on the current connection ends there: it sends what it holds back and is free again.
    TRestoreItem end;
    end.EndsPart = true;
    end.At = script.CurrentPosition();
    if (!Queue(script, *blockWorker_, std::move(end), stop)) return;
    blockParts_.push_back(blockWorker_);
    blockWorker_ = next;
    blockPartSent_ = 0;
}

bool TRestoreRouter::PartsDone(script::TBaseScript& script, bool& stop) {
    if (blockParts_.empty()) return true;
    // The current part sends what it holds back first: an earlier part may be waiting for a row its
    // open transaction holds (a key that comes twice), and it would hold it until the block's end,
    // which waits for that earlier part.
    TRestoreItem held;
    held.SendsHeld = true;
    held.At = script.CurrentPosition();
    if (!Queue(script, *blockWorker_, std::move(held), stop)) return false;
    std::unique_lock<std::mutex> lock(mutex_);
    const bool done = WaitFor(script, lock, stop, [&] {
        return std::all_of(blockParts_.begin(), blockParts_.end(), [&](const Worker* w) {
            return w == blockWorker_ || (!w->busy && w->queue.empty() && !w->running);
        });
    });
    if (done) blockParts_.clear();
    return done;
}

bool TRestoreRouter::Queue(script::TBaseScript& script, Worker& worker, TRestoreItem item, bool& stop) {
    std::unique_lock<std::mutex> lock(mutex_);
    const std::size_t size = item.Bytes.size();
    if (!WaitFor(script, lock, stop, [&] { return worker.queuedBytes == 0 || worker.queuedBytes + size <= kQueueBytes; }))
        return false;
    worker.queuedBytes += size;
    worker.queue.push_back(std::move(item));
    workerWake_.notify_all();
    return true;
}

bool TRestoreRouter::WaitAllIdle(script::TBaseScript& script, bool& stop) {
    if (workers_.empty()) return true;
    std::unique_lock<std::mutex> lock(mutex_);
    const bool idle = WaitFor(script, lock, stop, [&] {
        return std::all_of(workers_.begin(), workers_.end(),
                           [](const auto& w) { return !w->busy && w->queue.empty() && !w->running; });
    });
    if (idle) keysInFlight_ = false;
    return idle;
}

void TRestoreRouter::LeaveParallel(script::TBaseScript& script, bool& stop) {
    parallel_ = false;
    if (workers_.empty()) return;
    std::unique_lock<std::mutex> lock(mutex_);
    if (blockWorker_) {
        blockWorker_->closeBlock = true;
        workerWake_.notify_all();
    }
    blockWorker_ = nullptr;
    WaitFor(script, lock, stop, [&] {
        return std::all_of(workers_.begin(), workers_.end(),
                           [](const auto& w) { return !w->busy && w->queue.empty() && !w->running; });
    });
}

bool TRestoreRouter::Loading(const std::vector<TStatementName>& tables) {
    std::lock_guard<std::mutex> lock(mutex_);
    // Compared by the object part: a qualified and a bare name of the same table must not pass.
    for (const auto& w : workers_) {
        if (!w->busy || w->table.empty()) continue;
        for (const TStatementName& t : tables)
            if (!t.empty() && t.back() == w->table.back()) return true;
    }
    return false;
}

template <class Pred>
bool TRestoreRouter::WaitFor(script::TBaseScript& script, std::unique_lock<std::mutex>& lock, bool& stop, Pred done) {
    for (;;) {
        if (!failures_.empty()) {
            if (!ReportFailures(script, lock, stop)) return false;
            continue;
        }
        if (done()) return true;
        mainWake_.wait(lock);
    }
}

bool TRestoreRouter::ReportFailures(script::TBaseScript& script, std::unique_lock<std::mutex>& lock, bool& stop) {
    while (!failures_.empty()) {
        std::shared_ptr<Failure> f = failures_.front();
        failures_.pop_front();
        lock.unlock();
        auto decide = [&](bool goOn) {
            std::lock_guard<std::mutex> guard(mutex_);
            f->decided = true;
            f->goOn = goOn;
            workerWake_.notify_all();
        };
        bool halt = false;
        // An error raised while it is reported stops the worker and the restore.
        platform::ScopeExit refuse([&] {
            decide(false);
            stopped_ = true;
            lock.lock();
        });
        try {
            // The script's own connection's error hook sees it first, as if it had failed there.
            db::TMySQLConnection* con = script.Connection();
            if (f->database && con) con->RaiseError(f->code, f->message);
            std::rethrow_exception(f->error);
        } catch (const platform::EAbort&) {
            throw;
        } catch (const std::exception& e) {
            script.ReportStatementError(e, std::current_exception(), f->text, f->at, halt);
        }
        refuse.Dismiss();
        decide(!halt);
        lock.lock();
        if (halt) {
            stopped_ = stop = true;
            return false;
        }
    }
    return true;
}

void TRestoreRouter::RaiseIdleLimit(db::TMySQLConnection& con) {
    const auto row = con.TryQueryRow("SELECT @@session.wait_timeout");
    if (!row || row->empty() || !(*row)[0]) return;
    const std::string& value = *(*row)[0];
    if (value.empty() || value.size() > 9 || value.find_first_not_of("0123456789") != std::string::npos ||
        std::stoi(value) >= kRestoreIdleSeconds)
        return;
    if (!con.TryExecSQL("SET SESSION wait_timeout = " + std::to_string(kRestoreIdleSeconds))) return;
    idleLimitBack_ = "SET SESSION wait_timeout = " + value;
    idleLimitCon_ = &con;
}

void TRestoreRouter::PutIdleLimitBack() noexcept {
    if (!idleLimitCon_) return;
    db::TMySQLConnection& con = *idleLimitCon_;
    idleLimitCon_ = nullptr;
    con.TryExecSQL(idleLimitBack_);  // after a lost connection there is no session to put it back in
}

bool TRestoreRouter::Finish(script::TBaseScript& script) {
    bool stop = false;
    mainLink_->script = &script;
    if (stopped_) {
        Abort();
        return false;
    }
    if (!workers_.empty()) {
        std::unique_lock<std::mutex> lock(mutex_);
        const bool drained = WaitFor(script, lock, stop, [&] {
            return std::all_of(workers_.begin(), workers_.end(),
                               [](const auto& w) { return w->queue.empty() && !w->running; });
        });
        if (!drained) {
            lock.unlock();
            Abort();
            return false;
        }
        quit_ = true;
        workerWake_.notify_all();
        lock.unlock();
        for (auto& w : workers_) w->Join();
        workers_.clear();
    }
    if ((heldKeys_ && !AddKeysOnMain(script, stop)) || !mainGrouper_->Flush() || stop) {
        Abort();
        return false;
    }
    finished_ = true;
    PutIdleLimitBack();
    return true;
}

void TRestoreRouter::Abort() noexcept {
    finished_ = true;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        halt_ = true;
        workerWake_.notify_all();
    }
    for (auto& w : workers_) w->Join();
    workers_.clear();
    if (mainLink_->script) mainGrouper_->Settle();
    PutIdleLimitBack();
}

}  // namespace dump
