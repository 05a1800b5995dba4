// The line's database on a real PostgreSQL server: what push stores, how the units view and the
// reports read it back, and what is refused.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <thread>

#include "core/linedb/database_url.h"
#include "core/linedb/line_pusher.h"
#include "core/linedb/line_reports.h"
#include "core/linedb/line_schema.h"
#include "sample_lines.h"
#include "temp_folder.h"

namespace dekvanto::core {
namespace {

using testing::RunSql;
using testing::TestDatabase;

struct Pushed {
    bool ok = false;
    std::string why;
    PushTotals totals;
    std::vector<std::pair<uint64_t, std::string>> skipped;
    bool partial = false;
};

std::unique_ptr<DatabaseConnection> Connect(const std::string &conninfo) {
    std::string why;
    const auto url = CheckDatabaseUrl(conninfo, why);
    auto db = url ? DatabaseConnection::Open(*url, why) : nullptr;
    EXPECT_TRUE(db) << why;
    return db;
}

Pushed Push(const std::string &conninfo, const std::filesystem::path &file) {
    Pushed pushed;
    auto db = Connect(conninfo);
    auto opened = platform::ReadOnlyFile::Open(file.string());
    if (!db || !opened) {
        return pushed;
    }
    RecordLineSource source(std::move(*opened), {});
    PushCallbacks callbacks;
    callbacks.skipped = [&](uint64_t n, const std::string &why) {
        pushed.skipped.emplace_back(n, why);
    };
    callbacks.stored = [](const LinePosition &) {};
    LinePusher pusher(source, callbacks);
    pushed.ok = pusher.PushAvailable(*db, pushed.why);
    pushed.totals = pusher.Totals();
    pushed.partial = source.HasPendingLine();
    return pushed;
}

class LineDatabase : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(database_.Ready()) << database_.Error();
        db_ = Connect(database_.Conninfo());
        ASSERT_TRUE(db_);
        std::string why;
        int from = -1;
        ASSERT_TRUE(InitLineSchema(*db_, "1.4.0", from, why)) << why;
        file_ = folder_.Path() / "records.jsonl";
    }
    long long Count(const std::string &sql) { return Number(database_.Conninfo(), sql); }

    TestDatabase database_;
    std::unique_ptr<DatabaseConnection> db_;
    TempFolder folder_;
    std::filesystem::path file_;
};

TEST_F(LineDatabase, EachLineIsStoredOnceHoweverOftenAndByWhomeverItIsPushed) {
    SampleUnit removed{.unit = 1, .unit_id = "SN-1", .removed = true};
    SampleUnit interrupted{.unit = 2, .unit_id = "SN-2", .ended = std::nullopt};
    Append(file_, LinesOf(removed) + "not a record\n" + LinesOf(interrupted) + ManyUnits(3, 2) +
                      "{\"schema\":1,\"event\":\"start\"");

    const Pushed first = Push(database_.Conninfo(), file_);
    ASSERT_TRUE(first.ok) << first.why;
    EXPECT_EQ(first.totals.lines, 9u);
    EXPECT_EQ(first.totals.batches.stored, 8u);
    ASSERT_EQ(first.skipped.size(), 1u);
    EXPECT_EQ(first.skipped[0].first, 4u);
    EXPECT_TRUE(first.partial) << "the last line, still without its newline, is not sent";

    // Two pushers of the same file at once, then a third: nothing is stored again.
    Pushed second, third;
    std::thread beside([&] { second = Push(database_.Conninfo(), file_); });
    third = Push(database_.Conninfo(), file_);
    beside.join();
    EXPECT_TRUE(second.ok && third.ok) << second.why << third.why;
    EXPECT_EQ(second.totals.batches.stored + third.totals.batches.stored, 0u);
    EXPECT_EQ(second.totals.batches.already, 8u);
    EXPECT_EQ(Count("SELECT count(*) FROM unit_lines"), 8);

    // The line finished later goes in with the next push.
    Append(file_, ",\"station\":\"COM4\",\"unit\":1,\"host\":\"bench-1\",\"started\":\"x\"}\n");
    EXPECT_EQ(Push(database_.Conninfo(), file_).totals.batches.stored, 1u);
}

TEST_F(LineDatabase, HostileTextIsStoredAsTextAndTheLineKeptAsWritten) {
    SampleUnit hostile{.unit = 7,
                       .unit_id = "x'); DROP TABLE unit_lines; --",
                       .product = std::string("=cmd|' /C calc'!A0 \0 end", 24)};
    UnitRecord record = RecordOf(hostile);
    record.end->log.push_back(std::string(3 << 20, 'y') + '\0' + "$1 $$ \\");
    const std::string end = EndLine(record);
    ASSERT_NE(end.find("\\u0000"), std::string::npos);
    // A start time that is no time for PostgreSQL (it has no year 0) keeps the line as text.
    const std::string year_zero =
        LinesOf({.unit = 8, .unit_id = "SN-8", .started = "0000-01-01T00:00:00.000Z"});
    Append(file_, StartLine(record) + "\n" + end + "\n" + year_zero);

    const Pushed pushed = Push(database_.Conninfo(), file_);
    ASSERT_TRUE(pushed.ok) << pushed.why;
    EXPECT_EQ(pushed.totals.batches.stored, 4u);
    EXPECT_EQ(pushed.totals.batches.refused, 0u);
    EXPECT_EQ(Count("SELECT count(*) FROM units WHERE unit = 8 AND started_at IS NULL AND "
                    "verdict = 'PASS'"),
              1);
    EXPECT_EQ(Count("SELECT count(*) FROM unit_lines WHERE unit_id = "
                    "'x''); DROP TABLE unit_lines; --'"),
              2);
    EXPECT_EQ(
        RunSql(database_.Conninfo(), "SELECT line FROM unit_lines WHERE event = 'end' AND unit = 7")
            .value,
        end);
    EXPECT_EQ(
        RunSql(
            database_.Conninfo(),
            "SELECT product = record->>'product' FROM unit_lines WHERE event = 'end' AND unit = 7")
            .value,
        "t");
    EXPECT_EQ(
        RunSql(database_.Conninfo(), "SELECT product FROM unit_lines WHERE unit = 7 LIMIT 1").value,
        "=cmd|' /C calc'!A0 \xEF\xBF\xBD end");

    // Another text under a key the database holds is reported; the held line stays.
    record.end->result_line = "edited";
    std::filesystem::remove(file_);
    Append(file_, EndLine(record) + "\n");
    const Pushed edited = Push(database_.Conninfo(), file_);
    EXPECT_EQ(edited.totals.batches.differing, 1u);
    ASSERT_EQ(edited.skipped.size(), 1u);
    EXPECT_NE(edited.skipped[0].second.find("holds another line"), std::string::npos);
    EXPECT_EQ(
        RunSql(database_.Conninfo(), "SELECT line FROM unit_lines WHERE event = 'end' AND unit = 7")
            .value,
        end);
}

TEST_F(LineDatabase, UnitsReadBackAsTheRecordFileReaderReadsThem) {
    // Two benches, interleaved stations, a unit interrupted and started again, a unit removed,
    // an end line whose start line was lost.
    SampleUnit a1{
        .unit = 1, .unit_id = "SN-1", .started = "2026-12-08T10:00:00.000Z", .removed = true};
    SampleUnit b1{.station = "COM4",
                  .unit = 1,
                  .unit_id = {},
                  .started = "2026-12-08T10:00:01.000Z",
                  .ended = OutcomeClass::kNoAcknowledgement};
    SampleUnit cut{
        .unit = 2, .unit_id = "SN-2", .started = "2026-12-08T10:01:00.000Z", .ended = std::nullopt};
    SampleUnit again{.unit = 2, .unit_id = "SN-2", .started = "2026-12-08T10:02:00.000Z"};
    SampleUnit other{.host = "bench-2",
                     .unit = 1,
                     .unit_id = {},
                     .started = "2026-12-08T10:01:30.000Z",
                     .ended = OutcomeClass::kStopped};
    const std::string b1_lines = LinesOf(b1);
    const std::string b1_end = b1_lines.substr(b1_lines.find('\n') + 1);
    Append(file_, LinesOf(a1) + b1_end + LinesOf(cut) + LinesOf(other) + LinesOf(again));
    ASSERT_TRUE(Push(database_.Conninfo(), file_).ok);

    std::ifstream in(file_);
    const RecordReading from_file = ReadRecordFile(in);
    std::vector<RecordedUnit> from_database;
    EXPECT_EQ(
        EachDatabaseUnit(*db_, {}, [&](const RecordedUnit &u) { from_database.push_back(u); }), "");
    ASSERT_EQ(from_database.size(), from_file.units.size());
    for (std::size_t i = 0; i < from_file.units.size(); ++i) {
        EXPECT_EQ(from_database[i].record, from_file.units[i].record) << "unit " << i;
        EXPECT_EQ(from_database[i].removed, from_file.units[i].removed) << "unit " << i;
    }
    EXPECT_EQ(VerdictOf(from_database[2].record), UnitVerdict::kInterrupted);

    DatabaseFilter failed;
    failed.failed_only = true;
    failed.host = "bench-1";
    std::vector<int64_t> units;
    EachDatabaseUnit(*db_, failed,
                     [&](const RecordedUnit &u) { units.push_back(u.record.start.unit); });
    EXPECT_EQ(units, (std::vector<int64_t>{1, 2})) << "COM4's failed unit 1 and the interrupted 2";
}

TEST_F(LineDatabase, YieldCountsEachPhoneOnceWithItsRetests) {
    // SN-1 fails, then passes on another station; SN-2 passes; a phone without an identifier
    // passes; SN-3 is interrupted and never flashed again.
    Append(file_,
           LinesOf({.unit = 1,
                    .unit_id = "SN-1",
                    .started = "2026-12-08T10:00:00.000Z",
                    .ended = OutcomeClass::kNoAcknowledgement}) +
               LinesOf({.unit = 2, .unit_id = "SN-2", .started = "2026-12-08T10:01:00.000Z"}) +
               LinesOf({.station = "COM4",
                        .unit = 1,
                        .unit_id = "SN-1",
                        .started = "2026-12-08T10:02:00.000Z"}) +
               LinesOf({.unit = 3, .unit_id = {}, .started = "2026-12-08T10:03:00.000Z"}) +
               LinesOf({.unit = 4,
                        .unit_id = "SN-3",
                        .started = "2026-12-09T08:00:00.000Z",
                        .ended = std::nullopt}));
    ASSERT_TRUE(Push(database_.Conninfo(), file_).ok);

    std::vector<YieldRow> by_product;
    ASSERT_EQ(DatabaseYield(*db_, YieldGroup::kProduct, {}, by_product), "");
    ASSERT_EQ(by_product.size(), 1u);
    const YieldRow &r = by_product[0];
    EXPECT_EQ(r.group, "Vanto S");
    EXPECT_EQ(std::vector<uint64_t>(
                  {r.units, r.passed, r.failed, r.phones, r.first_pass, r.retested, r.last_pass}),
              std::vector<uint64_t>({5, 3, 2, 4, 2, 1, 3}));

    std::vector<YieldRow> by_station;
    ASSERT_EQ(DatabaseYield(*db_, YieldGroup::kStation, {}, by_station), "");
    ASSERT_EQ(by_station.size(), 2u);
    EXPECT_EQ(by_station[1].group, "bench-1 COM4");
    EXPECT_EQ(by_station[1].phones, 0u) << "SN-1's retest counts as a unit, not a phone";

    std::vector<YieldRow> by_day;
    DatabaseFilter since;
    since.since = "2026-12-09T00:00:00.000Z";
    ASSERT_EQ(DatabaseYield(*db_, YieldGroup::kDay, since, by_day), "");
    ASSERT_EQ(by_day.size(), 1u);
    EXPECT_EQ(by_day[0].group, "2026-12-09");

    // From 10:01:30 on: SN-1's retest is counted as a unit, its phone was counted before.
    std::vector<YieldRow> later;
    DatabaseFilter from;
    from.since = "2026-12-08T10:01:30.000Z";
    ASSERT_EQ(DatabaseYield(*db_, YieldGroup::kProduct, from, later), "");
    ASSERT_EQ(later.size(), 1u);
    EXPECT_EQ(std::vector<uint64_t>({later[0].units, later[0].phones, later[0].retested}),
              std::vector<uint64_t>({3, 2, 0}));

    std::vector<std::string> lines;
    EachLineOfPhone(*db_, "SN-1", [&](const std::string &line) { lines.push_back(line); });
    ASSERT_EQ(lines.size(), 4u);
    EXPECT_NE(lines[3].find("\"COM4\""), std::string::npos);
}

TEST_F(LineDatabase, ASchemaOfAnotherVersionIsRefusedWithWhatToDo) {
    std::string why;
    int from = -1;
    ASSERT_TRUE(InitLineSchema(*db_, "1.4.0", from, why)) << why;
    EXPECT_EQ(from, kLineSchemaVersion);
    EXPECT_TRUE(CheckLineSchema(*db_, why)) << why;

    TestDatabase empty;
    auto bare = Connect(empty.Conninfo());
    ASSERT_TRUE(bare);
    EXPECT_FALSE(CheckLineSchema(*bare, why));
    EXPECT_NE(why.find("vanto records init-db"), std::string::npos) << why;

    ASSERT_TRUE(RunSql(database_.Conninfo(),
                       "INSERT INTO dekvanto_schema (version, tool_version) VALUES (99, '9.0')")
                    .ok);
    EXPECT_FALSE(CheckLineSchema(*db_, why));
    EXPECT_NE(why.find("version 99"), std::string::npos) << why;
    EXPECT_FALSE(InitLineSchema(*db_, "1.4.0", from, why));
    EXPECT_NE(why.find("newer than this vanto"), std::string::npos) << why;
}

// The SQL of the guide's "Roles" section, with the roles and the database named for this test.
std::string RolesOfTheGuide(const std::string &suffix, const std::string &database) {
    std::ifstream guide(DEKVANTO_LINE_DATABASE_GUIDE);
    std::string line, sql;
    bool in_roles = false, in_sql = false;
    while (std::getline(guide, line)) {
        if (line.rfind("#", 0) == 0) {
            in_roles = line == "### Roles";
        } else if (in_roles && line == "```sql") {
            in_sql = true;
        } else if (in_sql && line == "```") {
            break;
        } else if (in_sql) {
            sql += line + "\n";
        }
    }
    for (const std::string role : {"line_bench", "line_reports"}) {
        for (std::size_t at = 0; (at = sql.find(role, at)) != std::string::npos;
             at += role.size() + suffix.size()) {
            sql.insert(at + role.size(), suffix);
        }
    }
    const std::size_t at = sql.find("DATABASE records");
    return at == std::string::npos ? "" : sql.replace(at + 9, 7, database);
}

std::string AsRole(std::string conninfo, const std::string &role) {
    const std::size_t at = conninfo.find("user=dekvanto");
    return at == std::string::npos ? "" : conninfo.replace(at + 5, 8, role);
}

TEST_F(LineDatabase, TheGuidesRolesMayPushAndReportAndNothingMore) {
    const std::string suffix = "_" + database_.Name();
    const std::string roles = RolesOfTheGuide(suffix, database_.Name());
    ASSERT_NE(roles.find("GRANT INSERT"), std::string::npos) << roles;
    ASSERT_TRUE(RunSql(database_.Conninfo(), roles).ok)
        << RunSql(database_.Conninfo(), roles).error;
    const std::string bench = AsRole(database_.Conninfo(), "line_bench" + suffix);
    const std::string reports = AsRole(database_.Conninfo(), "line_reports" + suffix);

    Append(file_,
           LinesOf({.unit = 1, .unit_id = "SN-1"}) + LinesOf({.unit = 2, .unit_id = "SN-2"}));
    const Pushed pushed = Push(bench, file_);
    EXPECT_TRUE(pushed.ok) << pushed.why;
    EXPECT_EQ(pushed.totals.batches.stored, 4u);
    EXPECT_EQ(Push(bench, file_).totals.batches.already, 4u);
    EXPECT_FALSE(RunSql(bench, "SELECT count(*) FROM unit_lines").ok);

    auto reader = Connect(reports);
    ASSERT_TRUE(reader);
    std::string why;
    EXPECT_TRUE(CheckLineSchema(*reader, why)) << why;
    std::vector<YieldRow> rows;
    EXPECT_EQ(DatabaseYield(*reader, YieldGroup::kHost, {}, rows), "");
    EXPECT_EQ(rows.size(), 1u);
    EXPECT_FALSE(Push(reports, file_).ok);

    RunSql(database_.Conninfo(), "DROP OWNED BY line_bench" + suffix + ", line_reports" + suffix +
                                     "; DROP ROLE line_bench" + suffix + ", line_reports" + suffix);
}

TEST(DatabaseUrl, APasswordOrAnUnreadableUrlIsRefusedWithTheReason) {
    std::string why;
    EXPECT_FALSE(CheckDatabaseUrl("postgresql://bench:secret@db.line1/records", why));
    EXPECT_NE(why.find("password"), std::string::npos);
    EXPECT_FALSE(CheckDatabaseUrl("host=db.line1 password=secret", why));
    EXPECT_FALSE(CheckDatabaseUrl("host='db.line1", why));
    EXPECT_NE(why.find("cannot be read"), std::string::npos);
    EXPECT_FALSE(CheckDatabaseUrl(" ", why));

    const auto url =
        CheckDatabaseUrl("postgresql://bench@db.line1:5433/records?sslmode=require", why);
    ASSERT_TRUE(url) << why;
    EXPECT_EQ(url->shown, "bench@db.line1:5433/records");
}

TEST(DatabaseConnection, AServerThatIsNotThereIsSaidInWords) {
    TempFolder nowhere;
    std::string why;
    const auto url = CheckDatabaseUrl("host=" + nowhere.Path().string() + " dbname=x", why);
    ASSERT_TRUE(url);
    EXPECT_FALSE(DatabaseConnection::Open(*url, why));
    EXPECT_NE(why.find("No such file or directory"), std::string::npos) << why;
    EXPECT_EQ(why.find('\n'), std::string::npos);
}

TEST(RecordLineSource, HandsOutWholeLinesOnlyAndReadsOnWhenTheFileGrows) {
    TempFolder folder;
    const auto file = folder.Path() / "r.jsonl";
    Append(file, "one\r\n\ntwo\nthr");
    auto opened = platform::ReadOnlyFile::Open(file.string());
    ASSERT_TRUE(opened);
    RecordLineSource source(std::move(*opened), {});
    std::vector<std::string> texts;
    while (auto line = source.Next()) {
        texts.push_back(line->text);
    }
    EXPECT_EQ(texts, (std::vector<std::string>{"one", "", "two"}));
    EXPECT_TRUE(source.HasPendingLine());
    EXPECT_EQ(source.Position(), (LinePosition{10, 4}));

    Append(file, "ee\nfour\n");
    const auto three = source.Next();
    ASSERT_TRUE(three);
    EXPECT_EQ(three->text, "three");
    EXPECT_EQ(three->number, 4u);
    source.Restart(three->after);
    EXPECT_EQ(source.Next()->text, "four");
    EXPECT_FALSE(source.Next());
    EXPECT_FALSE(source.HasPendingLine());
}

}  // namespace
}  // namespace dekvanto::core
