#include <atomic>

#include "store/database.h"
#include "support/app_dir.h"

namespace tcs {
namespace {
std::atomic<int> g_busy_timeout_ms{5000};
}  // namespace

std::string DatabasePath() { return AppDir() + "ZEB_DATA.db"; }

void SetBusyTimeoutMs(int ms) { g_busy_timeout_ms = ms < 0 ? 0 : ms; }
int BusyTimeoutMs() { return g_busy_timeout_ms; }

// On Linux the system code page is UTF-8 already, so texts pass unchanged.
std::string AnsiToUtf8(const std::string& text) { return text; }

}  // namespace tcs
