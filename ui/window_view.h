// The acquisition thread's view of the main window: carries out its results and events on the
// window's thread (the grids' cells through grids/cycle_cells.h).
#pragma once

#include <QPointer>
#include <string>
#include <vector>

#include "acquisition/acquisition_view.h"

class QMessageBox;

namespace tcs::ui {

class MainWindow;

class WindowView : public AcquisitionView {
 public:
  explicit WindowView(MainWindow* window) : window_(window) {}

  // Runs the batch on the window's thread and returns once all of it is applied: directly when
  // called there, otherwise as one queued call that it waits for.
  void Apply(const std::vector<ViewEvent>& events) override;
  const ChannelConfigBox* ChannelConfig() const override;

 private:
  void ApplyHere(const std::vector<ViewEvent>& events);
  void Show(const CycleResult& result);
  void Show(const PortTried& event);
  void Show(const ConnectionState& event);
  void Show(const StatusText& event);
  void Show(const ProductNumber& event);
  void Show(const ProductModel& event);
  void Show(const ChannelHeadings& event);
  void Show(const ShowWay& event);
  void Show(const StopEnabled& event);
  void Show(const StartEnabled& event);
  void Show(const Message& event);
  void Show(const Notice& event);
  void Show(const ReportFieldsKept& event);
  void Show(const StoreWait& event);
  void Show(const InstrumentLost& event);
  void Show(const AlarmBeep& event);
  void Show(const AlarmLines& event);
  // Panel 0: the port's short name, its whole path in the tooltip.
  void ShowPort(const std::string& path);

  MainWindow* window_;
  // The box of the instrument's latest loss while it is open: a later loss says so in it
  // instead of adding a box each time.
  QPointer<QMessageBox> instrument_notice_;
};

}  // namespace tcs::ui
