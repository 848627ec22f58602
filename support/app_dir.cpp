/*
 * Keeps the program folder in one mutex-guarded global, normalized by WithTrailingSlash when set,
 * so any thread may set or read it.
 */
#include "support/app_dir.h"

#include <mutex>

namespace tcs {
namespace {
std::mutex g_app_dir_mutex;
std::string g_dir;
}  // namespace

void SetAppDir(const std::string& dir) {
  std::lock_guard<std::mutex> lock(g_app_dir_mutex);
  g_dir = WithTrailingSlash(dir);
}

std::string WithTrailingSlash(const std::string& dir) {
  if (dir.empty() || dir.back() == '/') return dir;
  return dir + "/";
}

std::string AppDir() {
  std::lock_guard<std::mutex> lock(g_app_dir_mutex);
  return g_dir;
}

}  // namespace tcs
