// The start of a test: the rows left in newdata are kept as one archived test and newdata is
// emptied, in one transaction; the new test gets its row. Runs on the acquisition thread.
#pragma once

#include <string>

#include "archive/archive_schema.h"
#include "archive/archive_types.h"
#include "store/database.h"
#include "support/clock.h"

namespace tcs {

struct TestStartResult {
  bool started = false;  // newdata is empty and the new test may store its readings
  // Why the test did not start, for the box (the disk is full, the archive cannot be written):
  // newdata is then untouched.
  std::string message;
  long long test_id = 0;        // the new test's row (0 while the archive is disabled)
  long long archived_id = 0;    // the test just kept, 0 when newdata held no rows
  long long archived_rows = 0;  // its readings
};

// Keeps newdata's rows as the archived test of the latest test's row (a row is made for rows
// that have none), deletes them, drops the row of a latest test without readings, and adds the
// new test's row with what the connect phase read; all or nothing. With the archive disabled
// newdata is emptied as without it. Logs failures under "Except".
TestStartResult StartNewTest(const ArchiveState& archive, Database& folder, const TestStart& start);

// Writes the channel list's report fields into the latest test's row; with test_ended its end
// is the clock's now. Called on the window's thread when the acquisition reports that the test connected
// or ended (stop, loss of the instrument, a failed statement, the window closing). True when
// written, or when there is nothing to write to (archive disabled, no latest test).
bool KeepLatestReportFields(const ArchiveState& archive, Database& folder,
                            const ReportFields& fields, bool test_ended, std::string* error,
                            const Clock& clock);

// Writes the unit under test into the latest test's row (the user changed it while the test
// runs). True when written, or when there is nothing to write to.
bool KeepLatestUnit(const ArchiveState& archive, Database& folder, const UnitUnderTest& unit,
                    std::string* error);

}  // namespace tcs
