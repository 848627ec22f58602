// The rooms' table creators, listed for the store at start-up.
#include "acquisition/program_tables.h"

#include "archive/archive_schema.h"
#include "channels/channel_store.h"

namespace tcs {

std::vector<TableCreator> ProgramTables() {
  return {CreateChannelTables, PrepareArchive};
}

void CreateTables(const Database& folder) { CreateTables(folder, ProgramTables()); }

}  // namespace tcs
