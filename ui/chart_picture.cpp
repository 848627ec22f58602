// The test report's picture.
#include "ui/chart_picture.h"

#include "ui/curve_chart.h"

namespace tcs::ui {

// Asks the chart, for channels 1 to count, for each legend label and whether its curve is shown; a
// count of zero or less gives an empty list.
std::vector<ReportChannel> ReportChannelsOf(const CurveChart& chart, int count) {
  std::vector<ReportChannel> channels;
  for (int n = 1; n <= count; ++n) channels.push_back({chart.ChannelLabel(n), chart.ChannelShown(n)});
  return channels;
}

std::vector<ReportChannel> AllReportChannels(int count) {
  std::vector<ReportChannel> channels;
  for (int n = 1; n <= count; ++n) channels.push_back({QString("CH%1").arg(n), true});
  return channels;
}

bool SaveReportPictureOf(const tcs::ChartSource& source,
                         const std::vector<ReportChannel>& channels, const QString& path,
                         QString* error) {
  const ReportPicture picture = RenderReportPicture(source, channels);
  // A null image means the picture could not be drawn, and the renderer's own error text is passed
  // on.
  if (picture.image.isNull()) {
    *error = picture.error;
    return false;
  }
  // Only reached with a drawn image, so this error always means the file write failed, and it
  // names the path.
  if (!SaveReportBitmap(picture.image, path)) {
    *error = QStringLiteral("无法保存曲线图图片: ") + path;
    return false;
  }
  return true;
}

bool SaveTestReportPicture(const tcs::Database& db, const CurveChart& chart, int count, const QString& path,
                           QString* error) {
  // Reads the current test's rows at the chart's live interval, not the source the chart is
  // showing now.
  return SaveReportPictureOf(tcs::ChartSource::Current(db, chart.LiveInterval()),
                             ReportChannelsOf(chart, count), path, error);
}

}  // namespace tcs::ui
