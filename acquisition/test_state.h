// Values the main window shares with the acquisition thread and the menu operations: the test
// state flags and the configuration cache (a copy of the config row).
#pragma once

#include <array>
#include <atomic>
#include <string>

namespace tcs {

class TsmThread_gz;

extern std::atomic<bool> StopRequested;               // set by stop and by closing the window
extern std::atomic<int> TestRunning;                  // 0 idle, 1 a test is running
extern std::atomic<int> TestCycle;                    // next cycle, 1-based; its data-table row
extern std::atomic<TsmThread_gz*> AcquisitionThread;  // the running thread object, or null

// Configuration cache. Whoever changes a value runs the UPDATE first and sets the cache only
// when it succeeded.
extern std::atomic<int> ModuleCount;  // 8-channel modules (config.modecnt)
extern std::atomic<int> PointCount;   // 2: readings "0.00", anything else "0.0"
// Type letter of module m = 1..8 (config.mode1type..mode8type); empty for other m.
std::string ModuleType(int m);
void SetModuleType(int m, const std::string& letter);
// The letters of modules 1..8 at [0..7], read at once (for the value map's labels).
std::array<std::string, 8> ModuleTypes();

// StopRequested := true, and wakes the acquisition thread while it waits for its next cycle.
// (A plain store to StopRequested is seen too, within a few milliseconds.)
void RequestStop();
// Waits up to ms milliseconds or until StopRequested is set; true when it is set.
bool WaitForStopRequest(int ms);

// Fills the cache from the config table's first row (OpenQuery); false when that fails, which
// leaves the cache as it was.
bool LoadConfigCache();

// Back to the start-up values (0 modules, PointCount 0, empty letters, flags cleared).
void ResetTestStateForTest();

constexpr int kMaxModules = 8;
constexpr int kMaxChannels = 64;

}  // namespace tcs
