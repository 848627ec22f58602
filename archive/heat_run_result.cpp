// The heat-run result from a test's rows, in the pass that reads them for the channel sheet.
#include "archive/heat_run_result.h"

#include <algorithm>
#include <cmath>

#include "archive/archive_channels.h"
#include "archive/archive_tests.h"

namespace tcs {

// Fills up to n items, then overwrites the oldest. With n = 3, pushing a, b, c, d leaves items d,
// b, c with next 1, so the newest is at index 0. count stops at n, so it always equals
// items.size().
template <typename T>
void HeatRunResultScan::Ring<T>::Push(const T& item, size_t n) {
  if (items.size() < n) {
    items.push_back(item);
  } else {
    items[next] = item;
  }
  next = (next + 1) % n;
  count = std::min(count + 1, n);
}

// A final_readings of 0 or less gives a window of one reading. Each of the kChannelCount channels
// gets its own ring, and the ambient channel list is taken from the table once.
HeatRunResultScan::HeatRunResultScan(const ChannelTable& table, int final_readings)
    : table_(table),
      ambient_channels_(table.AmbientChannels()),
      n_(static_cast<size_t>(std::max(final_readings, 1))),
      channels_(kChannelCount) {}

// The ambient ring and each channel's ring advance on their own. A cycle without an ambient
// average adds nothing to the ambient ring, and a missing, infinite or NaN reading adds nothing to
// its channel's ring. A kept reading carries its cycle's ambient, or none.
void HeatRunResultScan::Feed(const CycleReadings& readings) {
  const std::optional<double> ambient = AmbientAverage(readings, ambient_channels_);
  if (ambient) ambient_.Push(*ambient, n_);
  for (int c = 0; c < kChannelCount; ++c) {
    const std::optional<double>& r = readings[c];
    if (!r || !std::isfinite(*r)) continue;
    channels_[c].Push(Entry{*r, ambient}, n_);
  }
}

namespace {

// The newest item of a ring (one that holds some).
template <typename Items>
const auto& RingNewest(const Items& items, size_t next) {
  // Index of the last push. While the ring is filling, next equals size and this gives size-1;
  // once it is full, it is the slot just before the one to be overwritten. Callers check count > 0
  // first.
  return items[(next + items.size() - 1) % items.size()];
}

}  // namespace

void HeatRunResultScan::Fill(HeatRunResultContent* result, int places) const {
  result->channels.clear();
  result->ambient_channels.clear();
  // Set even when fewer readings arrived, so the sheet states the window that was asked for.
  result->final_readings = static_cast<int>(n_);
  if (ambient_.count > 0) {
    result->ambient_last = RingNewest(ambient_.items, ambient_.next);
    double sum = 0;
    // Summing every item gives the sum of the last count values, since the ring never holds more
    // than count.
    for (double a : ambient_.items) sum += a;
    result->ambient_average = sum / static_cast<double>(ambient_.count);
  } else {
    result->ambient_last.reset();
    result->ambient_average.reset();
  }
  // Channels are numbered from 1 in the table and from 0 in channels_.
  for (int c = 1; c <= kChannelCount; ++c) {
    const Ring<Entry>& ring = channels_[c - 1];
    const ChannelSetting& row = table_.Row(c);
    // Ambient channels are listed even with no readings, with last and average left empty; they
    // are never judged.
    if (row.ambient) {
      ResultAmbientChannel a;
      a.name = table_.DisplayName(c);
      if (ring.count > 0) {
        a.last = RingNewest(ring.items, ring.next).value;
        double sum = 0;
        for (const Entry& e : ring.items) sum += e.value;
        a.average = sum / static_cast<double>(ring.count);
      }
      result->ambient_channels.push_back(a);
      continue;
    }
    if (!row.shown || ring.count == 0) continue;
    ResultChannel channel;
    channel.name = table_.DisplayName(c);
    const Entry& newest = RingNewest(ring.items, ring.next);
    channel.last = newest.value;
    // A rise is given only when the newest reading's cycle had an ambient average.
    if (newest.ambient) channel.rise_last = newest.value - *newest.ambient;
    double sum = 0, ambient_sum = 0;
    int ambient_count = 0;
    for (const Entry& e : ring.items) {
      sum += e.value;
      if (e.ambient) {
        ambient_sum += *e.ambient;
        ++ambient_count;
      }
    }
    // Example: readings 100 and 102 with ambients 20 and none give an average of 101 and a rise
    // average of 101 - 20 = 81.
    channel.average = sum / static_cast<double>(ring.count);
    // Over the ambient of the same cycles (those of them that had one).
    if (ambient_count > 0) channel.rise_average = *channel.average - ambient_sum / ambient_count;
    channel.rise_limit = row.rise_limit;
    JudgeResultChannel(&channel, places);
    result->channels.push_back(channel);
  }
}

namespace {

// The latest test's row, for the current test the window reports (known only as "the latest").
bool LatestTestRow(const ArchiveState& archive, Database& folder, ArchivedTest* test,
                   std::string* error) {
  std::vector<ArchivedTest> tests;
  if (!ListTests(archive, folder, &tests, error)) return false;
  // When the list is empty or its first test is not the latest, *test is left as it was and the
  // result is still true.
  if (!tests.empty() && tests[0].latest) *test = tests[0];
  return true;
}

}  // namespace

bool FillReportSheets(const ArchiveState& archive, Database& folder, const ArchivedTest& test,
                      const ChannelTable& table, const HeatRunSettings& settings,
                      bool with_result, TestReportContent* content, std::string* error) {
  // The rule the test ran with; the given one for a test kept without it.
  HeatRunSettings rule = settings;
  ArchivedTest facts = test;
  // Only the current test (latest, id 0) with a usable archive takes its facts from the latest
  // test's row. A listing error then returns before any row is read.
  if (with_result && test.latest && test.id == 0 && archive.Usable() &&
      !LatestTestRow(archive, folder, &facts, error)) {
    return false;
  }
  // Only the window, threshold and final readings come from the kept rule; every other setting
  // stays as in `settings`.
  if (facts.heat_run) {
    rule.window_minutes = facts.heat_run->window_minutes;
    rule.threshold_k_per_h = facts.heat_run->threshold_k_per_h;
    rule.final_readings = facts.heat_run->final_readings;
  }
  std::optional<HeatRunResultScan> scan;
  // The scan exists only with with_result. The lambda dereferences it, so without a result an
  // empty function is passed instead.
  if (with_result) scan.emplace(table, rule.final_readings);
  std::string stable_since;
  bool recomputed = false;
  const auto feed = [&scan](const CycleReadings& readings) { scan->Feed(readings); };
  if (!ChannelSheetScan(archive, folder, test, table, rule, &content->channel_rows, error,
                        &recomputed, with_result ? std::function<void(const CycleReadings&)>(feed)
                                                 : std::function<void(const CycleReadings&)>(),
                        &stable_since)) {
    return false;
  }
  // Assigned on every call, so a note from an earlier fill does not stay behind.
  content->channel_note = recomputed ? kRecomputedFiguresText : "";
  if (!with_result) return true;

  HeatRunResultContent result;
  result.unit_model = facts.unit.model;
  result.unit_serial = facts.unit.serial;
  result.unit_load = facts.unit.load;
  // Report number and operator come from content, not from the test's stored report fields.
  result.report_number = content->report_number;
  result.operator_name = content->operator_name;
  result.started = facts.started;
  result.ended = facts.ended;
  result.duration_seconds = facts.DurationSeconds();
  result.interval_ms = facts.interval_ms;
  result.instrument_number = facts.instrument_number;
  result.instrument_model = facts.instrument_model;
  result.setup_name = facts.setup_name;
  result.window_minutes = rule.window_minutes;
  result.threshold_k_per_h = rule.threshold_k_per_h;
  result.stable_since = stable_since;
  // Decimals other than 1 or 2 (0 when not known) give -1; ResultPlaces turns that into the places
  // used for judging.
  result.places = test.decimals == 1 || test.decimals == 2 ? test.decimals : -1;
  scan->Fill(&result, ResultPlaces(result.places));
  content->result = std::move(result);
  return true;
}

}  // namespace tcs
