/*
 * Turns a --port value into a PortTarget and opens it. ChoosePort tries these in order: no value
 * (the first entry IsStartupPort accepts), a URL scheme (a network address), a device path, "7" or
 * "COMn", and then an entry's text. A number missing from the list can still reach a device
 * through UnlistedPortDevice. OpenPort opens the target by device path or by entry text, and
 * NamedOnce rewrites any failure so that the port is named once, as target.display. ListPorts
 * yields the sorted list that both the choice and the error messages use.
 */
#include "tools/cli/port_choice.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <string_view>

#include "foundation/code_pages.h"
#include "link/log_text.h"
#include "link/port_preference.h"
#include "serial/network_address.h"
#include "serial/open_failure.h"
#include "tools/cli/text_output.h"

namespace orvane::cli {
namespace {

// Equal when neither sorts before the other under PortTextLess, so entries can match that == would
// tell apart.
bool SameText(const std::wstring& a, const std::wstring& b) {
    return !PortTextLess(a, b) && !PortTextLess(b, a);
}

bool AllDigits(const std::string& text) {
    return !text.empty() && std::all_of(text.begin(), text.end(), [](char character) {
        return character >= '0' && character <= '9';
    });
}

// The digits of "7" or "COM7" (any case): the port number every entry ends with.
std::optional<std::string> PortNumberText(const std::string& given) {
    // Compared against the lowered input character, so the prefix must stay lowercase here.
    constexpr std::string_view kPrefix = "com";
    std::string digits = given;
    // The prefix is stripped only when digits follow it: "COM" alone stays "COM", fails AllDigits
    // and is looked up as text, while "com07" gives "07".
    if (digits.size() > kPrefix.size() &&
        std::equal(kPrefix.begin(), kPrefix.end(), digits.begin(), [](char a, char b) {
            return a == std::tolower(static_cast<unsigned char>(b));
        })) {
        digits.erase(0, kPrefix.size());
    }
    return AllDigits(digits) ? std::optional<std::string>(digits) : std::nullopt;
}

// Entries are opened by their text (byDevice stays false); the display pairs the escaped text with
// the device path for messages.
PortTarget EntryTarget(const PortEntry& entry) {
    PortTarget target;
    target.entryText = entry.text;
    target.devicePath = entry.devicePath;
    target.display =
        "\"" + EscapeForTerminal(entry.text) + "\" (" + ShowDevicePath(entry.devicePath) + ")";
    return target;
}

// A network port: opened by its URL, which is printable ASCII and shown as it is.
PortTarget NetworkTarget(const NetworkAddress& address) {
    PortTarget target;
    // The URL is both the text Open receives and the devicePath used when an open failure is
    // explained.
    target.entryText = DecodeUtf8(address.url);
    target.devicePath = address.url;
    target.display = EscapeForTerminal(target.entryText);
    return target;
}

// entryText stays empty: OpenPort uses only devicePath when byDevice is set.
PortTarget DeviceTarget(const std::string& devicePath) {
    PortTarget target;
    target.byDevice = true;
    target.devicePath = devicePath;
    target.display = ShowDevicePath(devicePath);
    return target;
}

// The value of a run of digits; nothing when it does not fit.
std::optional<std::uint64_t> NumberOf(const std::string& digits) {
    std::uint64_t number = 0;
    const auto [stop, status] =
        std::from_chars(digits.data(), digits.data() + digits.size(), number);
    // A run too long for 64 bits ("99999999999999999999") is out of range and gives nothing, so
    // neither the list nor UnlistedDevice can match it.
    if (status != std::errc{} || stop != digits.data() + digits.size()) {
        return std::nullopt;
    }
    return number;
}

const PortEntry* FindByNumber(const std::vector<PortEntry>& entries, const std::string& digits) {
    const std::optional<std::uint64_t> value = NumberOf(digits);
    if (!value) {
        return nullptr;
    }
    const std::uint64_t number = *value;
    // Network entries are skipped, so a number only ever picks a serial port; "07" and "7" both
    // find number 7.
    const auto found = std::find_if(entries.begin(), entries.end(), [&](const PortEntry& entry) {
        return !entry.network && entry.number == number;
    });
    return found == entries.end() ? nullptr : &*found;
}

// An exact match wins first, so a looser PortTextLess match that sorts earlier cannot take its
// place.
const PortEntry* FindByText(const std::vector<PortEntry>& entries, const std::wstring& text) {
    const auto exact = std::find_if(entries.begin(), entries.end(),
                                    [&](const PortEntry& entry) { return entry.text == text; });
    if (exact != entries.end()) {
        return &*exact;
    }
    const auto folded = std::find_if(entries.begin(), entries.end(), [&](const PortEntry& entry) {
        return SameText(entry.text, text);
    });
    return folded == entries.end() ? nullptr : &*folded;
}

const PortEntry* FindStartupEntry(const std::vector<PortEntry>& entries) {
    const auto found = std::find_if(entries.begin(), entries.end(), [](const PortEntry& entry) {
        return IsStartupPort(entry.text);
    });
    return found == entries.end() ? nullptr : &*found;
}

std::optional<std::string> UnlistedDevice(const std::string& digits) {
    const std::optional<std::uint64_t> value = NumberOf(digits);
    return value ? UnlistedPortDevice(*value) : std::nullopt;
}

// "COM7" for "\\.\COM7", as the user names the port.
std::string DeviceName(const std::string& device) {
    return device.starts_with(kWindowsDevicePrefix) ? device.substr(kWindowsDevicePrefix.size())
                                                    : device;
}

std::string WithPortList(std::string message, const std::vector<PortEntry>& entries) {
    // With nothing listed there are no names to suggest, so the reader advice is given instead.
    if (entries.empty()) {
        return message + "\nNo serial ports were found (`orvane-cli ports` lists none).\n" +
               EncodeUtf8(NoReaderAdvice({}));
    }
    return message + "\n`orvane-cli ports` shows:\n" + PortListText(entries) +
           "Choose one with --port.";
}

// The explanation of a failed open as one statement that names the port once, as messages name
// it: the explanation names the device it tried, which becomes `target.display`; one that does
// not name it is led by "cannot open".
std::string NamedOnce(const std::wstring& explanation, const std::string& attempted,
                      const PortTarget& target) {
    // Only the first line is searched, so a device named later in the explanation is left as it
    // stands.
    const std::wstring firstLine = explanation.substr(0, explanation.find(L'\n'));
    // The full path is tried first, then its short form: "\\.\COM7" and then "COM7".
    for (const std::string& name : {attempted, DeviceName(attempted)}) {
        const std::wstring wide = DecodeUtf8(name);
        // An empty name would match at position 0, so it is skipped.
        const std::size_t at = wide.empty() ? std::wstring::npos : firstLine.find(wide);
        if (at != std::wstring::npos) {
            return EscapeLines(explanation.substr(0, at)) + target.display +
                   EscapeLines(explanation.substr(at + wide.size()));
        }
    }
    // No name was found to replace, so the port is named once at the front.
    return "cannot open " + target.display + ": " + EscapeLines(explanation);
}

}  // namespace

std::vector<PortEntry> ListPorts() {
    std::vector<PortEntry> entries = EnumeratePorts();
    // Sorting here fixes which entry find_if meets first, both for the startup port and for text
    // matches.
    SortPortEntries(entries);
    return entries;
}

std::string PortListText(const std::vector<PortEntry>& entries) {
    std::string text;
    for (const PortEntry& entry : entries) {
        text += EscapeForTerminal(entry.text) + "\t" + ShowDevicePath(entry.devicePath) + "\n";
    }
    return text;
}

bool ChoosePort(const std::optional<std::string>& given, const std::vector<PortEntry>& entries,
                PortTarget& target, std::string& error) {
    // With no --port, the first entry that IsStartupPort accepts is used, in sorted order.
    if (!given) {
        const PortEntry* entry = FindStartupEntry(entries);
        if (entry == nullptr) {
            error = WithPortList("no port contains \"USB Serial Port\".", entries);
            return false;
        }
        target = EntryTarget(*entry);
        return true;
    }
    // A URL scheme commits to a network port: a malformed URL is an error and does not fall back
    // to the list.
    if (HasUrlScheme(*given)) {
        const std::optional<NetworkAddress> address = ParseNetworkAddress(*given);
        if (!address) {
            error = "\"" + EscapeForTerminal(DecodeUtf8(*given)) +
                    "\" is not a network port name; a network port is " +
                    std::string(kNetworkPortForms) + ".";
            return false;
        }
        target = NetworkTarget(*address);
        return true;
    }
    if (IsDevicePath(*given)) {
        target = DeviceTarget(*given);
        return true;
    }
    const std::optional<std::string> number = PortNumberText(*given);
    const PortEntry* entry =
        number ? FindByNumber(entries, *number) : FindByText(entries, DecodeUtf8(*given));
    // A number absent from the list may still name a device that exists; text never takes this
    // path.
    if (entry == nullptr && number) {
        if (const std::optional<std::string> device = UnlistedDevice(*number)) {
            target = DeviceTarget(*device);
            // Shown as the user names it, "COM7" rather than "\\.\COM7".
            target.display = DeviceName(*device);
            return true;
        }
    }
    if (entry == nullptr) {
        error = WithPortList("no port \"" + EscapeForTerminal(DecodeUtf8(*given)) + "\".", entries);
        return false;
    }
    target = EntryTarget(*entry);
    return true;
}

bool OpenPort(SynchronousPort& port, const PortTarget& target, std::string& error,
              std::chrono::milliseconds connectTimeLimit) {
    // Set before either open so that it covers both ways of opening.
    port.SetConnectTimeLimit(connectTimeLimit);
    if (target.byDevice) {
        // A file or a folder is refused before it is opened for writing.
        const std::wstring notADevice = ExplainNotACharacterDevice(target.devicePath);
        if (!notADevice.empty()) {
            error = NamedOnce(notADevice, target.devicePath, target);
            return false;
        }
    }
    std::uint32_t lastError = 0;
    // Device targets open their path, while entries and network ports open by their text.
    const bool opened = target.byDevice ? port.OpenDevice(target.devicePath, lastError)
                                        : port.Open(target.entryText, lastError);
    if (!opened) {
        // The node the open really tried: the number may have moved since the list was read.
        const std::string& attempted =
            port.AttemptedPath().empty() ? target.devicePath : port.AttemptedPath();
        error =
            NamedOnce(ExplainOpenFailure(lastError, attempted,
                                         target.byDevice ? PortNaming::Path : PortNaming::Number),
                      attempted, target);
    }
    return opened;
}

}  // namespace orvane::cli
