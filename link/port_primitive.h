// The operating system's side of a serial port: the few calls that the portable receive and
// exchange logic (serial_link.cpp) needs. One implementation per platform: port_posix.cpp.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "link/serial_link.h"

namespace tcs::port {

// Every call takes any handle: on kInvalidPort or a closed one it fails as the system does (a
// write gives the system's error code for a bad handle).

// What waiting for input gave.
enum class Wait { kReady, kTimedOut, kLost };

// Opens the port by its name, for this process alone (no other opener may use it meanwhile),
// raw, with the line settings applied and both queues empty; nothing waits, neither the open
// nor a read. kInvalidPort when it cannot be opened or configured (then nothing stays open).
PortHandle Open(const std::string& name, int baud, int stop_bits, int data_bits, int parity);
// Closes an open port and lets others open it again.
void Close(PortHandle handle);
// Bytes received and not yet read; 0 when that cannot be told (an invalid handle).
int BytesQueued(PortHandle handle);
// Throws away every byte received and not yet read.
void PurgeInput(PortHandle handle);
// Reads at most size bytes that are already there: the count read, 0 when none are ready yet,
// -1 when the port is lost (unplugged, closed).
long Read(PortHandle handle, unsigned char* buffer, size_t size);
// Writes every byte, waiting while the port's output queue is full (a port that takes nothing
// for a second has failed). 0, or the system's error code of the failure.
int WriteAll(PortHandle handle, const std::string& bytes);
// Waits at most timeout_ms for bytes to arrive, without burning the processor meanwhile.
Wait WaitForBytes(PortHandle handle, uint64_t timeout_ms);
// The system's error code for data that cannot be sent at all (a frame that is not hex text).
int BadDataError();

}  // namespace tcs::port
