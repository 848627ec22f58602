// The rooms' table creators, listed for the store at start-up.
#include "acquisition/program_tables.h"

#include "archive/archive_schema.h"
#include "channels/channel_store.h"
#include "setups/setup_store.h"
#include "store/bench_options.h"

namespace tcs {

std::vector<TableCreator> ProgramTables(ArchiveState& archive) {
  // The lambda holds archive by reference, so the state it sets must outlive the returned
  // creators.
  return {CreateBenchOptionTable, CreateChannelTables, CreateSetupTable,
          [&archive](Database& db) { PrepareArchive(archive, db); }};
}

void CreateTables(const Database& folder, ArchiveState& archive) {
  CreateTables(folder, ProgramTables(archive));
}

void CreateTables(const Database& folder) {
  // The state is filled by the archive's creator and then discarded.
  ArchiveState unread;
  CreateTables(folder, unread);
}

}  // namespace tcs
