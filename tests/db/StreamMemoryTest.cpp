// A table of a million rows read through a streamed query: the rows are not held in memory.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <string>

#include "common/TestDb.h"
#include "db/MySQL.h"

#if defined(__SANITIZE_ADDRESS__)
#define DORSAN_UNDER_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define DORSAN_UNDER_SANITIZER 1
#endif
#endif

namespace {

// Peak resident set size of this process in KiB (VmHWM), or -1 when unknown.
long PeakRssKiB() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("VmHWM:", 0) == 0) return std::stol(line.substr(6));
    }
    return -1;
}

TEST(StreamMemoryTest, MillionRowsStreamWithinBoundedMemory) {
    constexpr std::int64_t kRows = 1000000;
    auto con = testdb::ConnectRoot();
    testdb::ScratchDatabase scratch(*con);
    con->SetCurrentDatabase(scratch.name());
    // About 100 bytes a row: some 100 MB of row data in all, more than the memory bound.
    con->ExecSQL(std::string_view("CREATE TABLE big (id INT PRIMARY KEY, payload VARCHAR(100)) ENGINE=InnoDB"));
    con->ExecSQL(std::string_view(
        "INSERT INTO big SELECT seq, CONCAT(LPAD(seq, 10, '0'), REPEAT('x', 86)) FROM seq_1_to_1000000"));

    db::TMySQLQuery query(*con);
    query.SetSQL(std::string("SELECT id, payload FROM big ORDER BY id"));
    query.Open();
    std::int64_t rows = 0;
    std::int64_t idSum = 0;
    std::uint64_t bytes = 0;
    for (; !query.Eof(); query.Next()) {
        ++rows;
        idSum += query.AsInteger(0);
        const auto payload = query.Value(1);
        bytes += payload.size();
        if (rows == 1 || rows == kRows) {
            std::string id = query.AsString(0);
            ASSERT_EQ(payload.substr(0, 10), std::string(10 - id.size(), '0') + id);
        }
        ASSERT_EQ(static_cast<std::uint64_t>(query.RecNo()), static_cast<std::uint64_t>(rows));
    }
    EXPECT_EQ(rows, kRows);
    EXPECT_EQ(idSum, kRows * (kRows + 1) / 2);
    EXPECT_EQ(bytes, static_cast<std::uint64_t>(kRows) * 96u);

    const long peak = PeakRssKiB();
    ASSERT_GT(peak, 0);
    RecordProperty("PeakRssKiB", static_cast<int>(peak));
#ifdef DORSAN_UNDER_SANITIZER
    // The sanitizer runtimes hold far more memory of their own: the rows were read, the bound is
    // checked in the plain build only.
    std::printf("memory bound not checked under the sanitizers (peak %ld KiB)\n", peak);
#else
    EXPECT_LT(peak, 64L * 1024L) << "peak resident set " << peak << " KiB";
#endif
}

}  // namespace
