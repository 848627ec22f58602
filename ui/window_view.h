// The acquisition thread's view of the main window: carries out its changes on the window's thread.
#pragma once

#include <QPointer>
#include <string>
#include <vector>

#include "acquisition/acquisition_view.h"

class QMessageBox;

namespace tcs::ui {

class TFrmMain;

class WindowView : public AcquisitionView {
 public:
  explicit WindowView(TFrmMain* window) : window_(window) {}

  // Runs the batch on the window's thread and returns once all of it is applied: directly when
  // called there, otherwise as one queued call that it waits for.
  void Apply(const std::vector<ViewChange>& changes) override;
  const ChannelConfigBox* ChannelConfig() const override;

 private:
  void ApplyHere(const std::vector<ViewChange>& changes);
  void ApplyOne(const ViewChange& change);
  // Panel 0: the port's short name, its whole path in the tooltip.
  void ShowPort(const std::string& path);

  TFrmMain* window_;
  // The box of the instrument's latest loss while it is open: a later loss says so in it
  // instead of adding a box each time.
  QPointer<QMessageBox> instrument_notice_;
};

}  // namespace tcs::ui
