/*
 * Carries a backup from start to end and leaves the SQL itself to derived classes. The backup
 * entry points settle where the output goes and which tables count, then meet in InternalBackup,
 * which holds the connection, makes sure a processor of the right class exists and hands it the
 * query. The processor reads options, table list and connection back from its component, so it
 * cannot work without one. It is kept between runs, which is why a changed or destroyed connection
 * must also make it drop its query.
 */
#include "dump/BaseDump.h"

#include <fstream>

#include "platform/Errors.h"
#include "platform/ScopeGuard.h"

namespace dump {

// FOwner is left alone, so the options stay with their own component.
void TBaseDumpOptions::Assign(const TBaseDumpOptions& source) {
    if (&source == this) return;
    GenerateHeader = source.GenerateHeader;
    AddDrop = source.AddDrop;
    QuoteNames = source.QuoteNames;
    CompleteInsert = source.CompleteInsert;
}

// ---------------------------------------------------------------------------------------------
// Component

TBaseDump::TBaseDump() : FOptions(std::make_unique<TBaseDumpOptions>(this)) {}

TBaseDump::~TBaseDump() {
    // A connection that outlives this object would otherwise notify a destroyed observer.
    if (FConnection) FConnection->RemoveFreeNotification(this);
}

// Goes through SetConnection so that this object registers with the connection itself. Event
// handlers, the stream and the processor are not copied.
void TBaseDump::Assign(const TBaseDump& source) {
    if (&source == this) return;
    FTableNames = source.FTableNames;
    SetConnection(source.FConnection);
    SetSQL(source.FSQL);
    Debug = source.Debug;
    FOptions->Assign(*source.FOptions);
}

void TBaseDump::SetSQL(const std::vector<std::u16string>& lines) {
    if (lines != FSQL) FSQL = lines;
}

void TBaseDump::SetConnection(db::TMySQLConnection* connection) {
    if (connection == FConnection) return;
    if (FConnection) FConnection->RemoveFreeNotification(this);
    FConnection = connection;
    if (FConnection) FConnection->FreeNotification(this);
    // Between runs the processor lets go of the old connection; a run in progress keeps the one it
    // started with.
    if (FProcessor && !FHeld) FProcessor->DropConnection();
}

void TBaseDump::ConnectionDestroyed(db::TMySQLConnection& connection) noexcept {
    if (&connection != FConnection) return;
    FConnection = nullptr;
    // With FHeld cleared, an EndConnection that still follows does not call Release on a
    // connection that is gone.
    FHeld = false;
    if (FProcessor) FProcessor->DropConnection();
}

std::string TBaseDump::GetTableNames() const { return JoinNameList(FTableNames); }

void TBaseDump::SetTableNames_(std::string_view text) { FTableNames = ParseNameList(text); }

std::unique_ptr<TBaseDumpOptions> TBaseDump::CreateOptions() { return std::make_unique<TBaseDumpOptions>(this); }

void TBaseDump::SetProcessor(std::unique_ptr<TBaseDumpProcessor> processor) { FProcessor = std::move(processor); }

void TBaseDump::CheckProcessor() {
    // Compares the exact class, so even a processor of a class derived from the wanted one is
    // replaced.
    if (!FProcessor || typeid(*FProcessor) != GetProcessorClass()) {
        FProcessor.reset();
        SetProcessor(NewProcessor());
    }
}

void TBaseDump::BeginConnection() {
    if (!FConnection) throw EDumpError("Connection is not defined");
    FConnection->Hold();
    // Set only after Hold has returned: if Hold throws, EndConnection has nothing to release.
    FHeld = true;
}

void TBaseDump::EndConnection() {
    if (FHeld && FConnection) {
        FHeld = false;
        FConnection->Release();
    }
}

void TBaseDump::DoBackupProgress(const std::string& name, int number, int count, int percent) {
    if (OnBackupProgress) OnBackupProgress(*this, name, number, count, percent);
}

void TBaseDump::InternalBackup(std::string_view query) {
    BeginConnection();
    // Created after BeginConnection, so a run that never got its connection does not try to give
    // it back, while every later exception does.
    platform::ScopeExit release([this] { EndConnection(); });
    CheckProcessor();
    FProcessor->ProcessBackup(query);
}

void TBaseDump::Backup() { InternalBackup(std::string_view()); }

void TBaseDump::BackupToStream(std::ostream& Stream, std::string_view Query) {
    FStream = &Stream;
    platform::ScopeExit forget([this] { FStream = nullptr; });
    InternalBackup(Query);
}

void TBaseDump::BackupToFile(const std::string& FileName, std::string_view Query) {
    std::ofstream file(FileName, std::ios::binary | std::ios::out | std::ios::trunc);
    if (!file) throw platform::EFileError("Cannot create file \"" + FileName + "\"");
    BackupToStream(file, Query);
    // Closing flushes what is still buffered, so a write that fails only now, on a full disk for
    // example, shows in the check below.
    file.close();
    if (!file) throw platform::EFileError("Cannot write file \"" + FileName + "\"");
}

void TBaseDump::BackupQuery(std::string_view Query) {
    // An empty query means a dump of the database, so blank text is refused here instead of
    // starting one.
    if (TrimBlanks(Query).empty()) throw db::EDatabaseError(0, "No SQL statement provided");
    // The table list is set aside for the run and put back on every way out, exceptions included.
    // While it is empty, the limit in CheckQuery cannot stop the query.
    std::vector<TDumpName> saved = std::move(FTableNames);
    FTableNames.clear();
    platform::ScopeExit putBack([&] { FTableNames = std::move(saved); });
    FStream = nullptr;
    InternalBackup(Query);
}

// ---------------------------------------------------------------------------------------------
// Processor

TBaseDumpProcessor::~TBaseDumpProcessor() = default;

void TBaseDumpProcessor::WriteLine(std::string_view text) { FWriter.WriteLine(text); }

// Goes straight to the writer, past any override of WriteLine.
void TBaseDumpProcessor::WriteRawLine(std::string_view bytes) { FWriter.WriteLine(bytes); }

void TBaseDumpProcessor::WriteText(std::string_view text) {
    for (std::string_view line : SplitLines(text)) WriteLine(line);
}

void TBaseDumpProcessor::WriteLines(const std::vector<std::string>& lines) {
    for (const std::string& line : lines) WriteLine(line);
}

void TBaseDumpProcessor::WriteHeader() {
    if (FOwner.Options().GenerateHeader) WriteText(FOwner.GetHeaderText());
}

void TBaseDumpProcessor::ProcessBackup(std::string_view query) {
    const std::string_view q = TrimBlanks(query);
    // Comes before the clearing, so a refused query leaves the script in memory as it was.
    CheckQuery(q);
    FOwner.SQLLines().clear();
    WriteHeader();
    WriteStartSettings();
    DumpObjects(q);
    WriteEndSettings();
}

// With the table list "a,b" a query throws; with one name or none it passes, and without a query a
// list of any length passes.
void TBaseDumpProcessor::CheckQuery(std::string_view query) {
    if (!query.empty() && FOwner.TableNameList().size() > 1)
        throw EDumpError("To execute BackupQuery TableNames must have not more than one table");
}

// Dereferences the component's connection, so one must be set, as BeginConnection ensures at the
// start of a run.
std::unique_ptr<db::TMySQLQuery> TBaseDumpProcessor::CreateQuery() {
    return std::make_unique<db::TMySQLQuery>(*FOwner.Connection());
}

std::unique_ptr<db::TMySQLQuery> TBaseDumpProcessor::CreateDataQuery() {
    return std::make_unique<db::TMySQLQuery>(*FOwner.Connection());
}

void TBaseDumpProcessor::DropConnection() noexcept { FQuery.reset(); }

void TBaseDumpProcessor::WriteStartSettings() {}

void TBaseDumpProcessor::WriteEndSettings() {}

bool TBaseDumpProcessor::NameRules(std::string_view name) { return NameNeedsQuotes(name); }

// With QuoteNames off, orders stays bare, while order, a reserved word, becomes `order`. An empty
// name gives empty text, not a pair of backquotes.
std::string TBaseDumpProcessor::QuoteName(std::string_view name) {
    if (name.empty()) return {};
    if (!FOwner.Options().QuoteNames && !NameRules(name)) return std::string(name);
    return BackquoteName(name);
}

// This layer knows no codes, so an override has to handle its own before passing the rest here.
// The exception's text is the bare number.
void TBaseDumpProcessor::SetProp(int code, const platform::Variant&) {
    throw platform::EAssertionFailed(std::to_string(code));
}

platform::Variant TBaseDumpProcessor::GetProp(int code) const {
    throw platform::EAssertionFailed(std::to_string(code));
}

}  // namespace dump
