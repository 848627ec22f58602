// The bench object: one instrument's folder and state.
#include "acquisition/bench.h"

#include <utility>

#include "support/app_dir.h"

namespace tcs {

Bench::Bench(const std::string& folder, Clock clock, PortRoots port_roots, LinkOptions link)
    : folder_(WithTrailingSlash(folder)),
      clock_(std::move(clock)),
      port_roots_(std::move(port_roots)),
      link_(link),
      db_(DatabaseFileIn(folder_)),
      port_choice_(folder_) {}

}  // namespace tcs
