// The bench object: one instrument's folder and state.
#include "acquisition/bench.h"

#include <utility>

namespace tcs {

Bench::Bench(const std::string& folder, Clock clock, PortRoots port_roots, LinkOptions link)
    : folder_(WithSlash(folder)),
      clock_(std::move(clock)),
      port_roots_(std::move(port_roots)),
      link_(link),
      db_(DatabaseFileIn(folder_)),
      port_choice_(folder_) {}

std::string Bench::WithSlash(const std::string& folder) {
  if (folder.empty() || folder.back() == '/') return folder;
  return folder + "/";
}

}  // namespace tcs
