// The instrument's information file: its module count and decimals setting taken over into
// the config row and the configuration cache.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "import/byte_source.h"
#include "store/config_cache.h"

namespace tcs {

class Database;

constexpr size_t kInformationBlockSize = 2584;

struct InformationBlock {
  int module_count = 0;  // byte 13, unsigned
  int point_count = 1;   // 2 when byte 14 is 1, otherwise 1
};

// Decodes the first block; false when fewer than 2584 bytes are given.
bool DecodeInformation(const uint8_t* data, size_t size, InformationBlock* out);

// Applies the information file at path: for each of the module count and the decimals that
// differs from the configuration cache, the config row's value updated on the folder's connection
// (information_store.h), the cache set only when it succeeded. Throws ImportError when the file
// cannot be opened, holds less than one block, or a statement fails (logged; the values applied
// before it stay applied).
void informationFilein(Database& folder, const std::string& path, ConfigCache& config,
                       const SourceOpener& open = {});

}  // namespace tcs
