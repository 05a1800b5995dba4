// The vanto program with the line's database on a real PostgreSQL server: the tables made, a
// record file pushed, and the listing, yield and a phone's lines read back as the file has them;
// then what each command refuses, with its exit status and its words.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "exit_status.h"
#include "linedb/sample_lines.h"
#include "support/temp_folder.h"
#include "test_database.h"
#include "vanto_process.h"

namespace dekvanto::cli {
namespace {

using core::LinesOf;
using core::OutcomeClass;
using core::SampleUnit;

struct Ran {
    int status = -1;
    std::string output;  // standard output and error together
};

Ran Vanto(const std::vector<std::string> &args) {
    VantoProcess vanto(args);
    const int status = vanto.Wait();
    return {status, vanto.Seen()};
}

std::string Started(int minute) {
    return "2026-12-08T10:" + std::string(minute < 10 ? "0" : "") + std::to_string(minute) +
           ":00.000Z";
}

class RecordsDatabase : public ::testing::Test {
  protected:
    void SetUp() override { ASSERT_TRUE(database_.Ready()) << database_.Error(); }

    testing::TestDatabase database_;
    core::TempFolder folder_;
    std::string file_ = (folder_ / "records.jsonl").string();
};

TEST_F(RecordsDatabase, WhatIsPushedReadsBackAsTheFileHasIt) {
    const std::string db = database_.Conninfo();
    const Ran made = Vanto({"records", "init-db", "--db", db});
    EXPECT_EQ(made.status, kFinished) << made.output;
    EXPECT_NE(made.output.find(" now (were none)"), std::string::npos) << made.output;
    const Ran again = Vanto({"records", "init-db", "--db", db});
    EXPECT_EQ(again.status, kFinished) << again.output;
    EXPECT_NE(again.output.find(" already"), std::string::npos) << again.output;

    // Two bench PCs; SN-2 failed at COM4 and passed when retested at COM3; a unit without an
    // identifier was stopped, another cut off.
    const std::vector<SampleUnit> units{
        {.station = "COM3", .unit = 1, .unit_id = "SN-1", .started = Started(0), .removed = true},
        {.station = "COM4",
         .unit = 1,
         .unit_id = "SN-2",
         .started = Started(1),
         .ended = OutcomeClass::kNoAcknowledgement,
         .removed = true},
        {.station = "COM3", .unit = 2, .unit_id = "SN-2", .started = Started(2)},
        {.host = "bench-2",
         .station = "COM3",
         .unit = 1,
         .unit_id = "SN-3",
         .started = Started(3),
         .ended = std::nullopt},
        {.station = "COM4",
         .unit = 2,
         .unit_id = std::nullopt,
         .started = Started(4),
         .ended = OutcomeClass::kStopped},
        {.station = "COM4", .unit = 3, .unit_id = "SN-4", .started = Started(5)},
    };
    std::string lines;
    for (const SampleUnit &unit : units) {
        lines += LinesOf(unit);
    }
    core::Append(file_, lines);
    const auto count = std::to_string(std::count(lines.begin(), lines.end(), '\n'));

    const Ran pushed = Vanto({"records", "push", file_, "--db", db});
    EXPECT_EQ(pushed.status, kFinished);
    EXPECT_EQ(pushed.output, "pushed " + file_ + ": " + count + " lines read, " + count +
                                 " stored, 0 held already, 0 skipped\n");
    const Ran repeated = Vanto({"records", "push", file_, "--db", db});
    EXPECT_EQ(repeated.status, kFinished);
    EXPECT_EQ(repeated.output, "pushed " + file_ + ": " + count + " lines read, 0 stored, " +
                                   count + " held already, 0 skipped\n");

    // The database's listing is the file's, line for line, totals and CSV rows included.
    for (const std::vector<std::string> &more : std::vector<std::vector<std::string>>{
             {}, {"--csv"}, {"--failed"}, {"--host", "bench-2"}}) {
        std::vector<std::string> from_file{"records", file_};
        std::vector<std::string> from_db{"records", "--db", db};
        from_file.insert(from_file.end(), more.begin(), more.end());
        from_db.insert(from_db.end(), more.begin(), more.end());
        const Ran expected = Vanto(from_file);
        const Ran listed = Vanto(from_db);
        SCOPED_TRACE(more.empty() ? "listing" : more[0]);
        EXPECT_EQ(expected.status, kFinished);
        EXPECT_EQ(listed.status, kFinished);
        EXPECT_EQ(listed.output, expected.output);
    }
    const Ran all = Vanto({"records", "--db", db});
    EXPECT_NE(all.output.find("Totals: 6 units, 3 passed, 1 failed, 1 stopped, 1 interrupted\n"),
              std::string::npos)
        << all.output;

    // Per station: units, PASS, FAIL (what did not pass), phones first met there, of those the
    // first-pass ones, the retested ones, and those whose last unit passed. SN-2 is a phone of
    // COM4, retested and passed at the last; the unit without an identifier is a phone of its own.
    const Ran yield = Vanto({"records", "yield", "--db", db, "--by", "station", "--csv"});
    EXPECT_EQ(yield.status, kFinished);
    EXPECT_EQ(yield.output,
              "station,units,pass,fail,phones,first_pass,retested,last_pass\n"
              "bench-1 COM3,2,2,0,1,1,0,1\n"
              "bench-1 COM4,3,1,2,3,1,1,2\n"
              "bench-2 COM3,1,0,1,1,0,0,0\n");

    // A phone's lines: both its units, each start, end and removal, in the order written.
    const Ran phone = Vanto({"records", "unit", "SN-2", "--db", db});
    EXPECT_EQ(phone.status, kFinished);
    EXPECT_EQ(phone.output, LinesOf(units[1]) + LinesOf(units[2]));
}

TEST_F(RecordsDatabase, WhatCannotBeDoneIsRefusedWithItsStatusAndTheReason) {
    core::Append(file_, LinesOf({}));

    // A password on the command line: refused before any connection, and not repeated.
    for (const std::vector<std::string> &args : std::vector<std::vector<std::string>>{
             {"records", "push", file_, "--db", database_.Conninfo() + " password=s3cr3t"},
             {"records", "--db", "postgresql://bench:s3cr3t@localhost/records"}}) {
        const Ran refused = Vanto(args);
        EXPECT_EQ(refused.status, kBadUsage) << refused.output;
        EXPECT_NE(refused.output.find("holds a password"), std::string::npos) << refused.output;
        EXPECT_EQ(refused.output.find("s3cr3t"), std::string::npos) << refused.output;
    }

    // A socket folder where no server listens.
    const core::TempFolder nowhere;
    const std::string away = "host=" + nowhere.Path().string() + " dbname=records";
    for (const std::vector<std::string> &args :
         std::vector<std::vector<std::string>>{{"records", "push", file_, "--db", away},
                                               {"records", "--db", away},
                                               {"records", "yield", "--db", away},
                                               {"records", "init-db", "--db", away}}) {
        const Ran refused = Vanto(args);
        EXPECT_EQ(refused.status, kOtherFailure) << args[1];
        EXPECT_EQ(refused.output.rfind("vanto: cannot reach the database ", 0), 0u)
            << refused.output;
    }

    // A database whose tables were never made: what to do is said.
    for (const std::vector<std::string> &args : std::vector<std::vector<std::string>>{
             {"records", "push", file_, "--db", database_.Conninfo()},
             {"records", "--db", database_.Conninfo()},
             {"records", "unit", "SN-1", "--db", database_.Conninfo()}}) {
        const Ran refused = Vanto(args);
        EXPECT_EQ(refused.status, kOtherFailure) << args[1];
        EXPECT_NE(refused.output.find("'vanto records init-db --db URL'"), std::string::npos)
            << refused.output;
    }

    // A record file that is not there, or not a file.
    for (const std::string &unreadable :
         {(folder_ / "missing.jsonl").string(), folder_.Path().string()}) {
        const Ran refused = Vanto({"records", "push", unreadable, "--db", database_.Conninfo()});
        EXPECT_EQ(refused.status, kFileError) << refused.output;
        EXPECT_EQ(refused.output, "vanto: cannot read the record file " + unreadable + "\n");
    }
    EXPECT_EQ(
        testing::RunSql(database_.Conninfo(), "SELECT to_regclass('unit_lines') IS NULL").value,
        "t")
        << "nothing made the tables";
}

}  // namespace
}  // namespace dekvanto::cli
