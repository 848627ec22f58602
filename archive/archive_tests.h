// The tests of the archive: listing, one test's row, its report fields, deletion.
#pragma once

#include <string>
#include <vector>

#include "archive/archive_schema.h"
#include "archive/archive_types.h"
#include "store/database.h"

namespace tcs {

// Every test: the latest one first (its readings still in newdata; listed only when it has
// readings), then the archived ones, newest first. False with the reason in *error (the
// archive is disabled, the database cannot be read).
bool ListTests(const ArchiveState& archive, Database& folder, std::vector<ArchivedTest>* tests,
               std::string* error);

// One test by id (the latest one too). False with the reason when there is no such test.
bool ReadTest(const ArchiveState& archive, Database& folder, long long id, ArchivedTest* test,
              std::string* error);

// Replaces a test's report fields (a report or detail export made of it with fields typed
// after its end). False with the reason.
bool UpdateReportFields(const ArchiveState& archive, Database& folder, long long id,
                        const ReportFields& fields, std::string* error);

struct DeleteResult {
  long long tests = 0;          // tests deleted
  long long readings = 0;       // their readings
  long long bytes_freed = 0;    // file bytes given back to the file system
  bool space_returned = false;  // false: the file keeps the space for later tests (see below)
};

// Deletes archived tests and their readings in one transaction, then gives the space back to
// the file system in steps (incremental vacuum), so that a running test's writes go on in
// between. A database made before the archive has no incremental vacuum: its freed pages are
// reused by later tests and the file does not shrink. The latest test cannot be deleted (its
// readings are the current test's). False with the reason; nothing is deleted then.
bool DeleteTests(const ArchiveState& archive, Database& folder, const std::vector<long long>& ids,
                 DeleteResult* result, std::string* error);

}  // namespace tcs
