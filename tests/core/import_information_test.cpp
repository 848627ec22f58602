// The information file: statements only for values that change, the cache set only after the
// statement succeeded, and a short file or a failed statement as an error.
#include <gtest/gtest.h>

#include <string>

#include "import/byte_source.h"
#include "import/information_file.h"
#include "store/config_cache.h"
#include "sim/files.h"
#include "tests/core/store_fixture.h"

namespace tcs {
namespace {

class InformationFileTest : public StoreTest {
 protected:
  void SetUp() override {
    StoreTest::SetUp();
    StartDatabase();
    ASSERT_TRUE(config_.Load(db()));  // 1 module, one decimal
  }
  ConfigCache config_;
  std::string File(const std::string& bytes) {
    const std::string path = dir_ + "INFORMATION.BIN";
    std::string error;
    EXPECT_TRUE(sim::WriteBytes(path, bytes, &error)) << error;
    return path;
  }
};

TEST_F(InformationFileTest, ChangedValuesUpdateConfigAndThenTheCache) {
  informationFilein(db(), File(sim::MakeInformationFile(4, 1)), config_);
  EXPECT_EQ(config_.module_count.load(), 4);
  EXPECT_EQ(config_.point_count.load(), 2);
  EXPECT_EQ(Scalar("select modecnt || '/' || pointcnt || '/' || typeof(modecnt) from config"),
            "4/2/integer");
  // Decimals codes other than 1 mean one decimal; the second block is never read.
  std::string two_blocks = sim::MakeInformationFile(4, 2) + sim::MakeInformationFile(8, 1);
  informationFilein(db(), File(two_blocks), config_);
  EXPECT_EQ(config_.module_count.load(), 4);
  EXPECT_EQ(config_.point_count.load(), 1);
  informationFilein(db(), File(sim::MakeInformationFile(9, 0)), config_);  // stored as it is
  EXPECT_EQ(Scalar("select modecnt from config"), "9");
  EXPECT_TRUE(LogLines("Except").empty());
}

TEST_F(InformationFileTest, NoStatementForValuesThatMatchAndNoCacheChangeOnFailure) {
  // Without the config table every statement fails with an "Except" line: none may run for
  // values that match the cache.
  ASSERT_TRUE(ExecSql(db(), "drop table config"));
  informationFilein(db(), File(sim::MakeInformationFile(1, 0)), config_);
  EXPECT_TRUE(LogLines("Except").empty());

  // The module count differs: its statement fails, the cache keeps its value, the decimals are
  // not looked at, and the failure reaches the import with SQLite's reason.
  try {
    informationFilein(db(), File(sim::MakeInformationFile(4, 1)), config_);
    ADD_FAILURE() << "a failed update must not pass for an applied file";
  } catch (const ImportError& e) {
    EXPECT_NE(std::string(e.what()).find("no such table: config"), std::string::npos) << e.what();
  }
  EXPECT_EQ(config_.module_count.load(), 1);
  EXPECT_EQ(config_.point_count.load(), 1);
  ASSERT_EQ(LogLines("Except").size(), 1u);
  EXPECT_EQ(LogLines("Except")[0].rfind("update config set modecnt='4' 异常.\r", 0), 0u);

  // Only the decimals differ: that one statement runs, fails, and the cache stays.
  EXPECT_THROW(informationFilein(db(), File(sim::MakeInformationFile(1, 1)), config_), ImportError);
  EXPECT_EQ(config_.point_count.load(), 1);
  ASSERT_EQ(LogLines("Except").size(), 2u);
  EXPECT_EQ(LogLines("Except")[1].rfind("update config set pointcnt='2' 异常.\r", 0), 0u);
}

TEST_F(InformationFileTest, AShortOrMissingFileIsAnError) {
  EXPECT_THROW(informationFilein(db(), File(std::string(100, '\1')), config_), ImportError);
  EXPECT_THROW(informationFilein(db(), File(std::string(2583, '\1')), config_), ImportError);
  EXPECT_THROW(informationFilein(db(), File(""), config_), ImportError);
  EXPECT_THROW(informationFilein(db(), dir_ + "missing/INFORMATION.BIN", config_), ImportError);
  EXPECT_EQ(config_.module_count.load(), 1);
  EXPECT_TRUE(LogLines("Except").empty());
}

}  // namespace
}  // namespace tcs
