// Time to write the test report of 8 modules with a chart picture of the window's size (a 24-bit
// bitmap of 874 x 638 pixels, as the curve page shows it in a 1200 x 806 window). The report is
// made on the window's thread, so this is how long the window waits.
// Usage: bench_test_report [parent folder]
#include "reports/test_report.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "bench/bench_folder.h"
#include "support/app_dir.h"

namespace {

using SteadyClock = std::chrono::steady_clock;

void Put(std::string& s, unsigned v, int bytes) {
  for (int i = 0; i < bytes; ++i) s += static_cast<char>(v >> (8 * i));
}

// A bitmap with curves' worth of detail: a different colour every few pixels.
std::string Bitmap(int width, int height) {
  const int stride = (width * 3 + 3) / 4 * 4;
  std::string b = "BM";
  Put(b, 54 + stride * height, 4);
  Put(b, 0, 4);
  Put(b, 54, 4);
  Put(b, 40, 4);
  Put(b, width, 4);
  Put(b, height, 4);
  Put(b, 1, 2);
  Put(b, 24, 2);
  for (int i = 0; i < 6; ++i) Put(b, 0, 4);
  for (int y = 0; y < height; ++y) {
    std::string row;
    for (int x = 0; x < width; ++x) {
      const bool line = (x * 7 + y * 3) % 23 < 2;
      row += static_cast<char>(line ? x : 255);
      row += static_cast<char>(line ? y : 255);
      row += static_cast<char>(line ? x ^ y : 255);
    }
    row.resize(stride, '\0');
    b += row;
  }
  return b;
}

}  // namespace

int main(int argc, char** argv) {
  tcs::BenchFolder folder(tcs::BenchParent(argc, argv));
  const std::string picture = tcs::ChartPicturePath(tcs::AppDir());
  std::ofstream(picture, std::ios::binary) << Bitmap(874, 638);

  tcs::TestReportContent content;
  content.module_count = 8;
  content.company.lines = {"某某测试有限公司", "某市某路 1 号", "010-12345678", "www.example.cn"};
  content.test_device = "巡检仪A";
  for (int k = 0; k < 64; ++k) content.statistics.push_back("61.50,51.50,56.76");

  std::vector<double> ms;
  for (int run = 0; run < 10; ++run) {
    const auto start = SteadyClock::now();
    const tcs::TestReportResult r =
        tcs::WriteTestReport(tcs::AppDir(), {2024, 3, 5, 9, 7, run, 0}, content, picture);
    ms.push_back(std::chrono::duration<double, std::milli>(SteadyClock::now() - start).count());
    if (r.outcome != tcs::TestReportResult::kDone) {
      std::fprintf(stderr, "report failed: %s\n", r.error.c_str());
      return 1;
    }
  }
  std::sort(ms.begin(), ms.end());
  std::printf("test report, 8 modules, 874x638 chart bitmap: median %.1f ms, max %.1f ms\n",
              ms[ms.size() / 2], ms.back());
  return 0;
}
