#pragma once
// Helpers of the dialog's tests: a beeper that counts, a clock the test moves, port sources that
// hold no kernel devices (only the aliases of the test's data folder), and a temporary folder.

#include <QDir>
#include <QTemporaryDir>
#include <atomic>
#include <cstdint>

#include "diagnostics/trace.h"
#include "foundation/elapsed_clock.h"
#include "serial/port_enumeration.h"
#include "ui/qt/beeper.h"

namespace orvane::testing {

class RecordingBeeper final : public Beeper {
public:
    void Beep() override { ++count; }
    int count = 0;
};

/// The process clock plus an offset the test adds to, so a test can skip the link's 10 s.
class ShiftedClock {
public:
    std::uint32_t Now() const { return ElapsedMilliseconds() + offset.load(); }
    void Advance(std::uint32_t milliseconds) { offset += milliseconds; }
    auto Function() {
        return [this] { return Now(); };
    }

private:
    std::atomic<std::uint32_t> offset{0};
};

/// Empty sysfs and /dev trees: the port list then holds only the aliases of XDG_DATA_HOME.
class NoKernelPorts {
public:
    NoKernelPorts() {
        QDir(folder.path()).mkpath(QStringLiteral("sys/class/tty"));
        QDir(folder.path()).mkpath(QStringLiteral("dev"));
    }
    PortSources Sources() const {
        PortSources sources;
        sources.sysfsRoot = (folder.path() + QStringLiteral("/sys")).toStdString();
        sources.devRoot = (folder.path() + QStringLiteral("/dev")).toStdString();
        return sources;
    }

private:
    QTemporaryDir folder;
};

}  // namespace orvane::testing
