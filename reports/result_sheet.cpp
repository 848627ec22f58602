// The heat-run result sheet's layout: sections of label and value pairs, the ambient table, the
// judged table of the measuring points, the alarm lines and the signature lines.
#include "reports/result_sheet.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "channels/channel_figures.h"
#include "channels/channel_table.h"
#include "support/format.h"

namespace tcs {

namespace {

constexpr int kResultColumns = 8;  // A to H
constexpr double kResultNameWidth = 16;
// Width in spreadsheet character units, like kResultNameWidth.
constexpr double kResultFigureWidth = 12.5;  // "末3次平均(℃)" with room to spare
constexpr double kSignatureRowHeight = 27;

// Columns a text takes in a spreadsheet: two for a wide character, one for others.
double ResultTextColumns(const std::string& text) {
  // Counts one or two columns per UTF-8 lead byte.
  double columns = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    const unsigned char lead = static_cast<unsigned char>(text[i]);
    // Continuation bytes (10xxxxxx) belong to the character already counted.
    if ((lead & 0xC0) == 0x80) continue;
    // Lead bytes from 0xE1 up (three- and four-byte characters from U+1000) count two; 0xE0 and
    // two-byte leads count one. "温度A" gives 2 + 2 + 1 = 5.
    columns += lead >= 0xE1 ? 2 : 1;
  }
  return columns;
}

CellBlock ResultBlock(int first_row, int first_column, int last_row, int last_column) {
  return {first_row, first_column, last_row, last_column};
}

// Fills the sheet row by row.
class ResultWriter {
 public:
  // places_ is used only by Figure; rows start at 1 and row_ is always the next free row.
  ResultWriter(Workbook& sheet, int places) : sheet_(sheet), places_(places) {}
  int Row() const { return row_; }

  void Title(const std::string& text) {
    const CellBlock line = ResultBlock(row_, 1, row_, kResultColumns);
    sheet_.Merge(line);
    sheet_.SetText(row_, 1, text);
    sheet_.SetRowHeight(row_, 30);
    sheet_.SetFontName(line, "黑体");
    sheet_.SetFontSize(line, 15);
    sheet_.Centre(line);
    ++row_;
  }

  // A section's heading over the whole width, a blank line above it.
  void Section(const std::string& text) {
    // The blank line comes from skipping a row before the heading.
    ++row_;
    const CellBlock line = ResultBlock(row_, 1, row_, kResultColumns);
    sheet_.Merge(line);
    sheet_.SetText(row_, 1, text);
    sheet_.SetFontSize(line, 12);
    ++row_;
  }

  // Label and value pairs, two to a line: label A, value B:D, label E, value F:H; a pair alone
  // on its line has its value over B:H.
  void Pairs(const std::vector<std::pair<std::string, std::string>>& pairs) {
    const int first = row_;
    // Three pairs give two lines: pairs 0 and 1 on the first, pair 2 alone with its value over
    // B:H.
    for (size_t i = 0; i < pairs.size(); i += 2) {
      const bool alone = i + 1 == pairs.size();
      sheet_.SetText(row_, 1, pairs[i].first);
      sheet_.Merge(ResultBlock(row_, 2, row_, alone ? kResultColumns : 4));
      sheet_.SetText(row_, 2, pairs[i].second);
      if (!alone) {
        sheet_.SetText(row_, 5, pairs[i + 1].first);
        sheet_.Merge(ResultBlock(row_, 6, row_, kResultColumns));
        sheet_.SetText(row_, 6, pairs[i + 1].second);
      }
      ++row_;
    }
    // One border block over every line the pairs took.
    sheet_.ThinBorders(ResultBlock(first, 1, row_ - 1, kResultColumns));
  }

  // A figure with the result's places, or `none` without one.
  void Figure(int column, const std::optional<double>& value, const char* none = kNoFigure) {
    if (value) {
      // The value is rounded by RoundTo4 before it is written with the result's places.
      sheet_.SetNumber(row_, column, RoundTo4(*value), places_);
    } else {
      sheet_.SetText(row_, column, none);
    }
  }

  // A line of texts from column 1.
  void Texts(const std::vector<std::string>& texts) {
    for (size_t c = 0; c < texts.size(); ++c) sheet_.SetText(row_, 1 + static_cast<int>(c), texts[c]);
  }

  // Closes a table of `columns` columns begun at `first`: borders, figures centred.
  void EndTable(int first, int columns) {
    sheet_.ThinBorders(ResultBlock(first, 1, row_ - 1, columns));
    // Only the figure columns are centred; the names in column 1 stay as they are.
    if (columns > 1) sheet_.Centre(ResultBlock(first, 2, row_ - 1, columns));
  }

  // A note over the whole width.
  void Note(const std::string& text) {
    sheet_.Merge(ResultBlock(row_, 1, row_, kResultColumns));
    sheet_.SetText(row_, 1, text);
    sheet_.SetFontSize(ResultBlock(row_, 1, row_, kResultColumns), 9);
    ++row_;
  }

  void Next() { ++row_; }
  Workbook& Sheet() { return sheet_; }

 private:
  Workbook& sheet_;
  int places_;
  int row_ = 1;
};

std::string ResultNumberText(double value) { return FormatUpTo4(value); }

}  // namespace

// 1500 ms gives ResultNumberText(1.5) + " 秒"; 30000 gives "30 秒"; 120000 gives "2 分"; 90000 gives
// "1 分 30 秒"; 0 or less gives "".
std::string IntervalText(int interval_ms) {
  if (interval_ms <= 0) return "";
  if (interval_ms % 1000 != 0) return ResultNumberText(interval_ms / 1000.0) + " 秒";
  const int seconds = interval_ms / 1000;
  if (seconds < 60) return std::to_string(seconds) + " 秒";
  if (seconds % 60 == 0) return std::to_string(seconds / 60) + " 分";
  return std::to_string(seconds / 60) + " 分 " + std::to_string(seconds % 60) + " 秒";
}

std::string DurationText(long long seconds) {
  if (seconds <= 0) return "";
  // 3725 s gives h 1, m 2, s 5, printed as "1 小时 02 分 05 秒"; 65 s gives "1 分 05 秒".
  const long long h = seconds / 3600, m = seconds / 60 % 60, s = seconds % 60;
  char text[64];
  if (h > 0) {
    std::snprintf(text, sizeof text, "%lld 小时 %02lld 分 %02lld 秒", h, m, s);
  } else if (m > 0) {
    std::snprintf(text, sizeof text, "%lld 分 %02lld 秒", m, s);
  } else {
    std::snprintf(text, sizeof text, "%lld 秒", s);
  }
  return text;
}

// Only 1 or 2 places are kept; any other value, 0 included, gives 2.
int ResultPlaces(int places) { return places == 1 || places == 2 ? places : 2; }

bool ResultHasLimits(const HeatRunResultContent& result) {
  // One channel with a limit makes the whole table judged.
  return std::any_of(result.channels.begin(), result.channels.end(),
                     [](const ResultChannel& c) { return c.rise_limit.has_value(); });
}

void JudgeResultChannel(ResultChannel* channel, int places) {
  // Both are cleared first, so a channel without a limit or an average ends with neither.
  channel->margin.reset();
  channel->passed.reset();
  if (!channel->rise_limit || !channel->rise_average) return;
  // The rise as printed: the figure the engineer reads is the one judged.
  const double rise = std::strtod(FormatPlaces(RoundTo4(*channel->rise_average), places).c_str(),
                                  nullptr);
  // rise is the average formatted at the result's places and parsed back: 9.996 at 2 places prints
  // "10.00", so with a limit of 10 the channel passes with a margin of 0.
  channel->margin = *channel->rise_limit - rise;
  channel->passed = rise <= *channel->rise_limit;
}

void FillResultSheet(Workbook& sheet, const HeatRunResultContent& result,
                     const std::vector<AlarmEvent>& alarm_lines) {
  const int places = ResultPlaces(result.places);
  const bool judged = ResultHasLimits(result);
  // 8 columns when judged (limit, margin, conclusion added), otherwise 5.
  const int table_columns = judged ? 8 : 5;
  const std::string n = std::to_string(result.final_readings);

  // The first column as wide as the longest name it holds.
  double first_width = kResultNameWidth;
  // Column A is at least kResultNameWidth and widens to the longest name plus 2, but never past 50
  // (below).
  for (const ResultChannel& c : result.channels)
    first_width = std::max(first_width, ResultTextColumns(c.name) + 2);
  for (const ResultAmbientChannel& c : result.ambient_channels)
    first_width = std::max(first_width, ResultTextColumns(c.name) + 2);
  for (const AlarmEvent& e : alarm_lines) {
    // Instrument lines show a fixed word instead of a channel name, so they do not widen the
    // column.
    if (!e.IsInstrumentLine())
      first_width = std::max(first_width, ResultTextColumns(ChannelDisplayName(e.channel, e.name)) + 2);
  }
  sheet.SetColumnWidth(1, std::min(first_width, 50.0));
  for (int c = 2; c <= kResultColumns; ++c) sheet.SetColumnWidth(c, kResultFigureWidth);
  sheet.FitWidthOnA4Portrait();

  ResultWriter w(sheet, places);
  w.Title(kResultSheetName);

  w.Section("被测产品");
  w.Pairs({{"被测产品型号", result.unit_model},
           {"出厂编号", result.unit_serial},
           {"负载/工况", result.unit_load}});

  w.Section("试验");
  std::vector<std::pair<std::string, std::string>> facts = {
      {"报告编号", result.report_number},
      {"操作人员", result.operator_name},
      {"开始时间", result.started},
      {"结束时间", result.ended},
      {"持续时间", DurationText(result.duration_seconds)},
      {"测量间隔", IntervalText(result.interval_ms)},
      {"仪器编号", result.instrument_number},
      {"仪器型号", result.instrument_model}};
  // With the optional plan the facts number nine, so the last pair stands alone over B:H.
  if (!result.setup_name.empty()) facts.push_back({"试验方案", result.setup_name});
  w.Pairs(facts);

  w.Section("环境温度");
  // Without ambient channels only the note is written, and no table follows.
  if (result.ambient_channels.empty()) {
    w.Note("未设环境通道：温升无法计算，各测点不作判定。");
  } else {
    const int first = w.Row();
    w.Texts({"环境通道", "最后值(℃)", "末" + n + "次平均(℃)"});
    w.Next();
    for (const ResultAmbientChannel& a : result.ambient_channels) {
      w.Texts({a.name});
      w.Figure(2, a.last);
      w.Figure(3, a.average);
      w.Next();
    }
    // The table's last row is the ambient average, below the channels.
    w.Texts({"环境平均温度"});
    w.Figure(2, result.ambient_last);
    w.Figure(3, result.ambient_average);
    w.Next();
    w.EndTable(first, 3);
    w.Note("环境温度为各环境通道同一次测量读数的平均，缺读数的通道不计入。");
  }

  w.Section("稳定判据");
  // An empty stable time prints kNotStableText.
  w.Pairs({{"速率窗口", std::to_string(result.window_minutes) + " 分钟"},
           {"稳定阈值", ResultNumberText(result.threshold_k_per_h) + " K/h"},
           {"稳定于", result.stable_since.empty() ? kNotStableText : result.stable_since}});
  w.Note("窗口内每个显示的测点温升速率的绝对值都不超过阈值、并保持一个窗口时，试验达到稳定。");

  w.Section("测点结果");
  {
    const int first = w.Row();
    std::vector<std::string> headings = {"通道", "最后值(℃)", "末" + n + "次平均(℃)", "最后温升(K)",
                                         "平均温升(K)"};
    if (judged) {
      headings.push_back("温升限值(K)");
      headings.push_back("裕量(K)");
      headings.push_back("结论");
    }
    w.Texts(headings);
    w.Next();
    for (const ResultChannel& c : result.channels) {
      w.Texts({c.name});
      w.Figure(2, c.last);
      w.Figure(3, c.average);
      w.Figure(4, c.rise_last);
      w.Figure(5, c.rise_average);
      if (judged) {
        if (c.rise_limit) {
          // The limit is written with places -1, as the alarm limit is below, not with the
          // result's places.
          w.Sheet().SetNumber(w.Row(), 6, *c.rise_limit, -1);
        } else {
          w.Sheet().SetText(w.Row(), 6, kNoFigure);
        }
        w.Figure(7, c.margin);
        // Three states: pass, fail, and kNoFigure when the channel was not judged.
        w.Sheet().SetText(w.Row(), 8,
                          c.passed ? (*c.passed ? "合格" : "不合格") : std::string(kNoFigure));
      }
      w.Next();
    }
    w.EndTable(first, table_columns);
    w.Note("平均温升 = 末" + n + "次读数的平均 - 同样" + n + "次测量的环境平均温度" +
           (judged ? "；结论按平均温升判定：不超过限值为合格。" : "。"));
  }

  // With no lines the heading itself says so, and no table is written.
  w.Section(alarm_lines.empty() ? "报警与仪器中断记录：无" : "报警与仪器中断记录");
  if (!alarm_lines.empty()) {
    const int first = w.Row();
    // Each line puts the channel in A, the time merged over B:C, and merges F:G for the state; D
    // and E hold the value and limit.
    const auto line = [&](const std::string& channel, const std::string& time) {
      sheet.SetText(w.Row(), 1, channel);
      sheet.Merge(ResultBlock(w.Row(), 2, w.Row(), 3));
      sheet.SetText(w.Row(), 2, time);
      sheet.Merge(ResultBlock(w.Row(), 6, w.Row(), 7));
    };
    line("通道", "时间");
    sheet.SetText(w.Row(), 4, "数值");
    sheet.SetText(w.Row(), 5, "限值");
    sheet.SetText(w.Row(), 6, "状态");
    w.Next();
    for (const AlarmEvent& e : alarm_lines) {
      // Instrument lines have no value or limit, so D and E stay empty.
      if (e.IsInstrumentLine()) {
        line("仪器", e.time);
      } else {
        line(ChannelDisplayName(e.channel, e.name), e.time);
        sheet.SetNumber(w.Row(), 4, e.value, places);
        sheet.SetNumber(w.Row(), 5, e.limit, -1);
      }
      sheet.SetText(w.Row(), 6, e.KindText());
      w.Next();
    }
    // The table spans seven columns, A through G.
    w.EndTable(first, 7);
  }

  // Room to sign: the name on the line, the date beside it.
  w.Next();
  // One blank row, then three signature rows of the same height, each with a name line over B:D
  // and a date line over F:H.
  for (const char* role : {"试验：", "校核：", "批准："}) {
    sheet.SetRowHeight(w.Row(), kSignatureRowHeight);
    sheet.SetText(w.Row(), 1, role);
    sheet.Merge(ResultBlock(w.Row(), 2, w.Row(), 4));
    sheet.SetText(w.Row(), 2, "____________________");
    sheet.SetText(w.Row(), 5, "日期：");
    sheet.Merge(ResultBlock(w.Row(), 6, w.Row(), 8));
    sheet.SetText(w.Row(), 6, "____________________");
    w.Next();
  }
}

}  // namespace tcs
