// What the acquisition thread shows, as changes that the window carries out on its own thread.
#pragma once

#include <string>
#include <vector>

namespace tcs {

struct ViewChange {
  enum Kind {
    kStatusPanel,      // stat1 panel `a` := text
    kStatusLabel,      // lbl2 := text
    kStartEnabled,     // btn6 enabled := (a != 0)
    kStopEnabled,      // btn7 enabled := (a != 0)
    kChannelListCell,  // std1 cell (column a, row b) := text
    kDataHeading,      // std2 column a: width b, heading cell (a, 0) := text
    kDataCell,         // std2 cell (column a, row b) := text
    kDataRowsAtLeast,  // std2 row count := a when it has fewer rows; rows 1..b are in newdata
    kValueMapCell,     // std3 cell (column a, row b) := text
    kShowWay,          // showway(channel count a, rebuild b)
    kMessage,          // a message box ("提示") with text; applied once the user has closed it
    kTestReportFields, // std1's report fields are kept with the running test (a != 0: it ended)
    kStoreWait,        // status bar: readings waiting for the database := text ("" none)
  };
  Kind kind;
  int a = 0;
  int b = 0;
  std::string text;
};

class AcquisitionView {
 public:
  virtual ~AcquisitionView() = default;
  // Carries out the changes on the window's thread in the order given and returns only once
  // every one has been applied. Called from the acquisition thread.
  virtual void Apply(const std::vector<ViewChange>& changes) = 0;
};

}  // namespace tcs
