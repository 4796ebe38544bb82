#pragma once
// The kernel's serial devices as sysfs shows them under `<root>/class/tty`.

#include <string>
#include <vector>

namespace orvane {

struct KernelPort {
    std::string name;   // kernel name: ttyUSB0, ttyACM1, ttyS0
    std::string place;  // where the device sits; the same for a device plugged back into the
                        // same socket under a new kernel name
    bool usb = false;   // the place is a USB topology (else it is the kernel name)
};

/// Every tty with hardware behind it: a `device` link, and for a serial-core port a UART type
/// other than 0 (an 8250 slot without a UART has type 0). Virtual terminals, the console and
/// ptmx have no `device` link and are left out. An unreadable root gives an empty list.
std::vector<KernelPort> ReadKernelPorts(const std::string& sysfsRoot);

/// The USB place of a resolved device path below the sysfs root ("/devices/.../1-2.1:1.0/ttyUSB0"):
/// the path up to its last USB interface ("1-2.1:1.0"), plus the port index within the interface
/// when the tty hangs below it. Empty when the path holds no USB interface.
std::string UsbPlace(const std::string& devicePath, const std::string& portIndex);

}  // namespace orvane
