// Reading the information file's first block and updating config and the cache from it.
#include "import/information_file.h"

#include <vector>

#include "import/information_store.h"
#include "store/database.h"

namespace tcs {

bool DecodeInformation(const uint8_t* data, size_t size, InformationBlock* out) {
  if (size < kInformationBlockSize) return false;
  out->module_count = data[13];
  out->point_count = data[14] == 1 ? 2 : 1;
  return true;
}

void informationFilein(Database& folder, const std::string& path, ConfigCache& config,
                       const SourceOpener& open) {
  InformationBlock info;
  {
    std::unique_ptr<ByteSource> source = open ? open(path) : OpenFileSource(path);
    std::vector<uint8_t> block(kInformationBlockSize);
    size_t filled = 0;
    while (filled < block.size()) {
      const size_t got = source->Read(block.data() + filled, block.size() - filled);
      if (got == 0) break;
      filled += got;
    }
    if (!DecodeInformation(block.data(), filled, &info)) {
      throw ImportError("信息文件 " + path + " 不足 " + std::to_string(kInformationBlockSize) +
                        " 字节（只有 " + std::to_string(filled) + " 字节）");
    }
  }  // the file is closed before the statements run

  // A statement that fails (logged) leaves the cache as it was; the folder's record files must
  // then not be decoded with the old configuration.
  const auto refused = [&path](const char* what, const DbError& e) {
    LogSqlFailure(e);
    return ImportError("信息文件 " + path + " 无法应用：" + what + "未能写入 config（" +
                       e.what() + "）");
  };
  if (info.module_count != config.module_count.load()) {
    try {
      StoreModuleCount(folder, info.module_count);
    } catch (const DbError& e) {
      throw refused("模块数", e);
    }
    config.module_count = info.module_count;
  }
  if (info.point_count != config.point_count.load()) {
    try {
      StorePointCount(folder, info.point_count);
    } catch (const DbError& e) {
      throw refused("小数位数", e);
    }
    config.point_count = info.point_count;
  }
}

}  // namespace tcs
