// The serial devices the Linux kernel knows, as device paths in natural order.
#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <string>
#include <vector>

#include "link/serial_link.h"
#include "support/format.h"

namespace tcs {
namespace {


// Compares digit runs by their value and everything else character by character, so that
// ttyS2 comes before ttyS10; names equal in that sense fall back to plain order.
bool NaturalLess(const std::string& a, const std::string& b) {
  size_t i = 0;
  size_t j = 0;
  while (i < a.size() && j < b.size()) {
    if (IsDecimalDigit(a[i]) && IsDecimalDigit(b[j])) {
      size_t ei = i;
      size_t ej = j;
      while (ei < a.size() && IsDecimalDigit(a[ei])) ++ei;
      while (ej < b.size() && IsDecimalDigit(b[ej])) ++ej;
      size_t si = i;
      size_t sj = j;
      while (si + 1 < ei && a[si] == '0') ++si;
      while (sj + 1 < ej && b[sj] == '0') ++sj;
      const std::string da = a.substr(si, ei - si);
      const std::string db = b.substr(sj, ej - sj);
      if (da.size() != db.size()) return da.size() < db.size();
      if (da != db) return da < db;
      i = ei;
      j = ej;
      continue;
    }
    if (a[i] != b[j]) return static_cast<unsigned char>(a[i]) < static_cast<unsigned char>(b[j]);
    ++i;
    ++j;
  }
  if ((i < a.size()) != (j < b.size())) return j < b.size();
  return a < b;
}

}  // namespace

std::vector<std::string> ListPorts(const PortRoots& roots) {
  const std::string& sys_root = roots.sys_class_tty;
  const std::string& dev_dir = roots.dev;
  std::vector<std::string> names;
  DIR* dir = opendir(sys_root.c_str());
  if (dir == nullptr) return names;
  while (const dirent* entry = readdir(dir)) {
    const std::string name = entry->d_name;
    if (name == "." || name == "..") continue;
    // Only ttys backed by a device (a UART, a USB adapter) have this link; virtual
    // consoles and pseudo-terminals do not.
    struct stat st;
    if (lstat((sys_root + "/" + name + "/device").c_str(), &st) == 0) names.push_back(name);
  }
  closedir(dir);
  std::sort(names.begin(), names.end(), NaturalLess);
  std::vector<std::string> ports;
  ports.reserve(names.size());
  for (const std::string& name : names) ports.push_back(dev_dir + "/" + name);
  return ports;
}

}  // namespace tcs
