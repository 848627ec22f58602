// The running test's rows of the data table read back from newdata, for a DataTable whose
// stored rows left memory.
#pragma once

#include "grids/grids.h"

namespace tcs {

class Database;

// Reads rows by newdata's ID (the acquisition stores cycle r as ID r: newdata is emptied when a
// test starts and takes one row per cycle, in order) on a read connection of its own, so that
// a read never waits for the acquisition's statements on the folder's connection. A failure is
// logged ("Except") once until a read succeeds again.
DataTable::RowSource NewdataRowSource(const Database& folder);

}  // namespace tcs
