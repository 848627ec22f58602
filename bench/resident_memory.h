// The benchmarks' one way to read this process's resident memory, from /proc/self/status.
#pragma once

#include <fstream>
#include <string>

namespace tcs::bench {

// A "Key:   1234 kB" field of /proc/self/status in kB; -1 when it is not there.
inline long ProcStatusKb(const std::string& field) {
  std::ifstream in("/proc/self/status");
  std::string key;
  while (in >> key) {
    if (key == field) {
      long kb = 0;
      in >> kb;
      return kb;
    }
    std::string rest;
    std::getline(in, rest);
  }
  return -1;
}

// The resident memory now, in kB.
inline long ResidentKb() { return ProcStatusKb("VmRSS:"); }

// The highest resident memory since the start or since RestartPeakResident, in kB.
inline long PeakResidentKb() { return ProcStatusKb("VmHWM:"); }

// Lets the peak start again from the resident memory of now.
inline void RestartPeakResident() { std::ofstream("/proc/self/clear_refs") << "5"; }

}  // namespace tcs::bench
