// The keying hardware: the ports the BIOS listed (COM1-COM4, LPT1-LPT3) mapped to Linux
// devices, and the lines the keyer drives on them.
#pragma once

#include <string>
#include <string_view>

namespace zum {

class Machine;

// The device path of serial port n (1..4) or printer port n (1..3): the environment
// variable ZUM_COMn / ZUM_LPTn when set, else /dev/ttyS(n-1) / /dev/parport(n-1). Empty
// for a number out of range.
std::string serialPortPath(Machine& m, int n);
std::string printerPortPath(Machine& m, int n);
// True when the device (or file) exists: a port whose device is missing is a port the
// BIOS did not list.
bool portDeviceExists(std::string_view path);
// True for a path that names a parallel port device (ppdev), by its name.
bool isParallelDevicePath(std::string_view path);

}  // namespace zum
