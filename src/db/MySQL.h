// Connection layer over MariaDB Connector/C: connection, query, command, errors and escaping.
// This folder is the only place that includes the Connector/C headers.
//
// Text: statement texts are either bytes (std::string, sent as they are) or 16-bit text
// (std::u16string), which is turned into bytes by the connection's two flags:
//   UseUnicode && IsUtf8   -> UTF-8
//   both off               -> the byte-transparent single-byte code page (each code unit <= 0xFF
//                             becomes the byte of the same value; a larger one is an error)
//   (one flag on alone also gives UTF-8)
// Values read from the server are always the exact bytes the server sent.
//
// Errors: every failure of the server or the client library becomes an EDatabaseError carrying the
// code (lowest 16 bits) and message. Before it is raised the connection's OnError hook is called;
// when the hook clears `raise`, the operation is cancelled with platform::EAbort instead.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace db {

class EDatabaseError : public std::runtime_error {
public:
    EDatabaseError(int code, const std::string& message) : std::runtime_error(message), code_(code & 0xFFFF) {}
    // The server's or client library's error code, lowest 16 bits (0 for errors of this layer).
    int ErrorCode() const { return code_; }
    std::string Message() const { return what(); }

private:
    int code_;
};

class TMySQLConnection;
// Called for every error of the connection and of the statements it runs, before the error is
// raised. Clear `raise` to cancel the operation silently (platform::EAbort) instead.
using TConnectionErrorEvent = std::function<void(TMySQLConnection& sender, const EDatabaseError& error, bool& raise)>;

// MySQL column type codes as the server sends them.
enum FieldTypeCode : int {
    ftDecimal = 0, ftTiny = 1, ftShort = 2, ftLong = 3, ftFloat = 4, ftDouble = 5, ftNull = 6,
    ftTimestamp = 7, ftLongLong = 8, ftInt24 = 9, ftDate = 10, ftTime = 11, ftDateTime = 12,
    ftYear = 13, ftNewDate = 14, ftVarChar = 15, ftBit = 16, ftJson = 245, ftNewDecimal = 246,
    ftEnum = 247, ftSet = 248, ftTinyBlob = 249, ftMediumBlob = 250, ftLongBlob = 251, ftBlob = 252,
    ftVarString = 253, ftString = 254, ftGeometry = 255
};

struct TFieldInfo {
    std::string name;       // column name (alias) as in the result
    std::string orgName;    // column name in its table
    std::string table;      // table alias
    std::string orgTable;   // table name
    std::string database;   // database of the table
    int typeCode = 0;       // FieldTypeCode as sent by the server
    unsigned flags = 0;     // column flags as sent by the server
    unsigned charsetNr = 0; // character set / collation number (63 = binary)
    std::uint64_t length = 0;
    unsigned decimals = 0;
    bool binary = false;        // character set is binary (63); a _bin collation is not binary
    bool largeObject = false;   // BLOB/TEXT kinds, JSON, GEOMETRY (type codes 249..252, 245, 255)
};

// Told when a connection it registered with (TMySQLConnection::FreeNotification) is destroyed.
// Holders of a connection they do not own use it to drop their pointer in time.
class TConnectionObserver {
public:
    virtual ~TConnectionObserver() = default;
    // Called from the connection's destructor, before it disconnects. The observer is already off
    // the connection's list; it must not keep the connection, and must not throw.
    virtual void ConnectionDestroyed(TMySQLConnection& connection) noexcept = 0;
};

class TMySQLConnection {
public:
    TMySQLConnection();
    // Tells every registered observer first (in the order they registered), then disconnects.
    ~TMySQLConnection();
    // Neither copied nor moved: the observers and open queries know this object by its address.
    TMySQLConnection(const TMySQLConnection&) = delete;
    TMySQLConnection& operator=(const TMySQLConnection&) = delete;

    // Asks for `observer` to be told when this connection is destroyed. Registering an observer
    // that is already on the list changes nothing (it is told once). An observer that goes before
    // the connection must take itself off with RemoveFreeNotification.
    void FreeNotification(TConnectionObserver* observer);
    // Takes the observer off the list; one that is not on it is ignored.
    void RemoveFreeNotification(TConnectionObserver* observer);

    // Settings, used by the next Connect().
    std::string Server = "127.0.0.1";
    int Port = 3306;
    std::string Username;
    std::string Password;
    std::string Database;      // default database; empty for none
    std::string Charset;       // character-set option ("utf8mb4"); empty: the client library's default
    bool UseUnicode = false;   // Unicode mode; Connect() with it on uses utf8mb4 when Charset is empty
    bool IsUtf8 = false;       // statement text goes out as UTF-8 (see header comment)
    bool CheckServerSqlMode = false;  // escape by the server's SQL mode (NO_BACKSLASH_ESCAPES)
    unsigned ConnectTimeoutSeconds = 10;  // for the TCP connect and the server's greeting; 0: no limit
    // Several statements in one request (";"-separated), for batched scripts. Off by default, so a
    // statement text can never smuggle in a second statement; a change takes effect at the next
    // statement sent.
    bool MultiStatements = false;
    TConnectionErrorEvent OnError;

    // No-op when connected; never prompts for a login. Always TCP to Server:Port. A server that cannot
    // be reached gives code 2003, one that does not answer within ConnectTimeoutSeconds 2013.
    void Connect();
    // Closes the queries still open on the connection first.
    void Disconnect();
    bool Connected() const;
    // A run's hold on the connection: Hold() connects when needed; Release() disconnects only when
    // the matching Hold() was the one that connected. Nested holds are counted.
    void Hold();
    void Release();

    // Current database as the server sees it (SELECT DATABASE()); empty for none.
    std::string CurrentDatabase();
    // Changes the current database while connected (and the Database setting).
    void SetCurrentDatabase(const std::string& name);

    int ServerMajor() const;
    int ServerMinor() const;
    int ServerRelease() const;
    std::string ServerVersionText() const;     // full text the server reports, e.g. "10.11.19-MariaDB-0+deb12u1"
    static std::string ClientVersionText();    // client library version text
    std::string HostInfo() const;              // server address in use (Server setting)
    bool Protocol41() const;                   // client and server speak protocol 4.1 or newer

    // Executes one statement (no result rows expected; rows that come are read and dropped).
    // Returns the affected-row count.
    std::uint64_t ExecSQL(std::string_view sqlBytes);
    std::uint64_t ExecSQL(std::u16string_view sql);
    // Bytes for a 16-bit statement text, by the UseUnicode/IsUtf8 flags (see header comment).
    std::string EncodeStatement(std::u16string_view sql) const;
    // The same without raising: false when the text holds a character the encoding cannot carry.
    bool EncodeStatement(std::u16string_view sql, std::string& bytes) const;

    // Escapes and quotes a value: "'" + escaped + "'". Backslash escapes (NUL \0, LF \n, CR \r,
    // Ctrl-Z \Z, " \", ' \', \ \\) unless CheckServerSqlMode is on and the server's SQL mode holds
    // NO_BACKSLASH_ESCAPES: then only single quotes are doubled. Bytes >= 0x80 are copied.
    // The mode is asked ("SELECT @@session.sql_mode") when first needed after connecting, after a
    // statement was sent (it may have changed the mode) and when CheckServerSqlMode was turned on;
    // while a streamed query is open the server's status flag of its last reply answers instead.
    // Not connected: backslash escapes.
    std::string QuoteString(std::string_view bytes);
    std::u16string QuoteString(std::u16string_view text);

    // Raises the error through OnError (see header comment). Used by the query and command too,
    // and by callers that ran a statement on another connection on this one's behalf.
    [[noreturn]] void RaiseError(int code, const std::string& message);

    // ---- Further connections and quiet statements (the parallel restore) ----
    // A new connection object, not connected, with this one's settings: server, port, account,
    // default database (the Database setting, not a database chosen by a USE statement since),
    // character-set option, text flags, SQL-mode check and time-out. The error hook, the observers
    // and MultiStatements are not taken over: errors of the new connection are raised as they are.
    std::unique_ptr<TMySQLConnection> NewWithSameSettings() const;
    // Runs one statement without OnError and without raising; false when it failed or when the
    // connection is not open (it never connects). For clean-up on a path that already carries an
    // error.
    bool TryExecSQL(std::string_view sqlBytes) noexcept;
    // Whether the session has a transaction open (the server's @@in_transaction), asked without
    // OnError; nothing when it cannot be asked (not connected, connection lost).
    std::optional<bool> InTransaction() noexcept;
    // The first row of a query's result (NULL values as nothing), asked without OnError; nothing when
    // it cannot be asked or gives no row.
    std::optional<std::vector<std::optional<std::string>>> TryQueryRow(std::string_view sqlBytes) noexcept;

    struct Impl;
    Impl& impl() { return *impl_; }

private:
    bool UseDoubledQuotes();  // the escaping form QuoteString uses now
    std::unique_ptr<Impl> impl_;
};

// A query: SQL text, opened with rows streamed from the server (default) or buffered whole.
// Only one streamed query can be open on a connection at a time, and no other statement may run on
// that connection until it is closed (a protocol rule of the server); buffered queries have no such
// limit once open.
class TMySQLQuery {
public:
    explicit TMySQLQuery(TMySQLConnection& connection);
    ~TMySQLQuery();
    TMySQLQuery(const TMySQLQuery&) = delete;
    TMySQLQuery& operator=(const TMySQLQuery&) = delete;

    TMySQLConnection& Connection() { return *connection_; }
    void SetConnection(TMySQLConnection& connection);  // closes the query first

    void SetSQL(std::string sqlBytes);
    void SetSQL(std::u16string_view sql);  // encoded by the connection's flags
    const std::string& SQL() const { return sql_; }

    // Runs the query and moves to the first row (Eof() when there is none). Buffered: the whole
    // result is read at once and RecordCount() is known.
    void Open(bool buffered = false);
    void Close();
    bool Active() const;

    std::size_t FieldCount() const;
    const TFieldInfo& Field(std::size_t i) const;
    int FieldIndex(std::string_view name) const;  // -1 when there is no such column (case-insensitive)

    bool Eof() const;
    void Next();                        // moves to the next row; Eof() afterwards when none
    std::uint64_t RecordCount() const;  // buffered only; raises for a streamed query
    std::uint64_t RecNo() const;        // 1-based number of the current row

    // Values of the current row. Value's bytes stay valid until Next() or Close(). Reading a value
    // without a current row, or a column index out of range, is an assertion failure.
    bool IsNull(std::size_t i) const;
    std::string_view Value(std::size_t i) const;  // exact bytes (zero bytes included)
    std::string AsString(std::size_t i) const;    // bytes; "" for NULL
    std::int64_t AsInteger(std::size_t i) const;  // 0 for NULL; raises EDatabaseError when not a number

private:
    TMySQLConnection* connection_;
    std::string sql_;
    struct State;
    std::unique_ptr<State> state_;
};

// A command: executes one statement at a time.
class TMySQLCommand {
public:
    explicit TMySQLCommand(TMySQLConnection& connection);
    TMySQLConnection& Connection() { return *connection_; }
    void SetConnection(TMySQLConnection& connection) { connection_ = &connection; }

    bool AutoCommit = false;  // when on, the command commits after each statement it runs

    void SetSQL(std::u16string text) { sql_ = std::move(text); }
    const std::u16string& SQL() const { return sql_; }
    // Sends the text (encoded by the connection's flags); result rows are read and dropped.
    void Execute();
    void Execute(std::string_view sqlBytes);  // sends bytes as they are
    std::uint64_t RowsAffected() const { return rowsAffected_; }

private:
    TMySQLConnection* connection_;
    std::u16string sql_;
    std::uint64_t rowsAffected_ = 0;
};

}  // namespace db
