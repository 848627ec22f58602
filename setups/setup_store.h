// The bench's test set-ups in the database: the table test_setup, made at start-up beside the
// others, one row per set-up under its name.
#pragma once

#include <string>
#include <vector>

#include "setups/test_setup.h"

namespace tcs {

class Database;

// Makes test_setup when missing; leaves an existing one as it is. Throws DbError.
void CreateSetupTable(Database& db);

// Every stored set-up, ordered by name. A row that cannot be read back as a set-up (a damaged
// value) is left out of *setups and fails the listing, the reason naming the first such row;
// false with the reason also when the table cannot be read (*setups then empty).
bool ListSetups(Database& folder, std::vector<TestSetup>* setups, std::string* error);
// The names of every stored set-up, damaged ones too, ordered by name. False with the reason.
bool ListSetupNames(Database& folder, std::vector<std::string>* names, std::string* error);
// The set-up of that name: false with *found false when there is none, false with the reason
// when it cannot be read.
bool LoadSetup(Database& folder, const std::string& name, TestSetup* setup, bool* found,
               std::string* error);

enum class SetupSave {
  kNew,      // refused when the name is taken ("已有…")
  kReplace,  // replaces the set-up of that name, or adds it
};
// Stores the set-up in one transaction, after its checks (SetupProblem). False with the reason,
// nothing changed.
bool SaveSetup(Database& folder, const TestSetup& setup, SetupSave how, std::string* error);
// Deletes the set-up of that name. False with the reason (none of that name, a database error).
bool DeleteSetup(Database& folder, const std::string& name, std::string* error);

}  // namespace tcs
