// One instrument on one program folder: the folder, its database, the acquisition's state, the
// port choice, the archive's state, the clock, where the serial ports are listed and how the link
// receives. The program and the command-line tool make one and hand its parts down; two benches in
// one process share nothing.
#pragma once

#include <string>

#include "acquisition/acquisition_state.h"
#include "archive/archive_schema.h"
#include "link/port_choice.h"
#include "link/serial_link.h"
#include "store/database.h"
#include "support/clock.h"

namespace tcs {

class Bench {
 public:
  // folder: the program folder (a trailing '/' is added when missing).
  explicit Bench(const std::string& folder, Clock clock = {}, PortRoots port_roots = {},
                 LinkOptions link = {});
  Bench(const Bench&) = delete;
  Bench& operator=(const Bench&) = delete;

  // The folder with its trailing '/': every file of the bench is this joined with a fixed name.
  const std::string& Folder() const { return folder_; }
  // The folder's database (ZEB_DATA.db): its connection opens at its first statement or Connect,
  // so whoever starts the bench runs CreateTables on it first. Every part of the bench (the
  // window, the commands, the acquisition thread) works on this one.
  Database& Db() { return db_; }
  const Clock& Time() const { return clock_; }
  const PortRoots& Ports() const { return port_roots_; }
  const LinkOptions& Link() const { return link_; }
  AcquisitionState& Acquisition() { return acquisition_; }
  const AcquisitionState& Acquisition() const { return acquisition_; }
  PortChoice& Port() { return port_choice_; }
  // Whether the folder's archive can be used, as the start-up found it, and its page cap.
  ArchiveState& Archive() { return archive_; }
  const ArchiveState& Archive() const { return archive_; }

 private:
  const std::string folder_;
  const Clock clock_;
  const PortRoots port_roots_;
  const LinkOptions link_;
  Database db_;
  AcquisitionState acquisition_;
  PortChoice port_choice_;
  ArchiveState archive_;
};

}  // namespace tcs
