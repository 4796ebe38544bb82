#pragma once
// Telnet framing of a network serial line (RFC 854, 855 and the options of RFC 856 BINARY,
// RFC 858 SUPPRESS-GO-AHEAD and RFC 2217 COM-PORT-OPTION). Pure byte work, no I/O: the network
// line sends what Encode and the decoder's replies give, and feeds the decoder what it receives.
//
// Only BINARY, SUPPRESS-GO-AHEAD and COM-PORT-OPTION are ever enabled; every other option the
// server asks for or offers is refused (WONT / DONT). A request is answered only when it would
// change an option's state, so two ends never loop.

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace orvane::telnet {

inline constexpr std::uint8_t kIac = 255;
inline constexpr std::uint8_t kDont = 254;
inline constexpr std::uint8_t kDo = 253;
inline constexpr std::uint8_t kWont = 252;
inline constexpr std::uint8_t kWill = 251;
inline constexpr std::uint8_t kSb = 250;
inline constexpr std::uint8_t kSe = 240;

inline constexpr std::uint8_t kBinary = 0;
inline constexpr std::uint8_t kSuppressGoAhead = 3;
inline constexpr std::uint8_t kComPort = 44;

/// `data` as it goes on the wire: every 0xFF doubled.
std::vector<std::uint8_t> Encode(const std::uint8_t* data, std::size_t length);

/// IAC SB option payload IAC SE, with 0xFF in the payload doubled.
std::vector<std::uint8_t> Subnegotiation(std::uint8_t option,
                                         const std::vector<std::uint8_t>& payload);

/// Where one side of an option stands: not asked, asked by us and not yet answered, agreed,
/// refused.
enum class OptionState : std::uint8_t { Off, Asked, On, Refused };

struct Subnegotiated {
    std::uint8_t option = 0;
    std::vector<std::uint8_t> payload;  // undoubled
};

class Decoder {
public:
    /// The requests that open a session: WILL and DO BINARY, WILL and DO SUPPRESS-GO-AHEAD, WILL
    /// COM-PORT-OPTION. Marks them asked.
    std::vector<std::uint8_t> OpeningRequests();

    /// Takes received bytes, split anywhere. The data bytes (IAC IAC undoubled, commands and
    /// subnegotiations removed) are appended to `data`; the answers to send to `replies`.
    /// Subnegotiations that end here are kept for TakeSubnegotiations (at most kKeptMost; older
    /// ones are dropped).
    void Feed(const std::uint8_t* received, std::size_t length, std::vector<std::uint8_t>& data,
              std::vector<std::uint8_t>& replies);

    /// The subnegotiations received since the last call, oldest first.
    std::vector<Subnegotiated> TakeSubnegotiations();

    /// Our side of `option` (we WILL) and the server's side (it WILL).
    OptionState Local(std::uint8_t option) const { return local[option]; }
    OptionState Remote(std::uint8_t option) const { return remote[option]; }

    static constexpr std::size_t kKeptMost = 32;
    static constexpr std::size_t kLongestPayload = 64;  // longer payloads are cut

private:
    enum class State : std::uint8_t { Data, Command, Option, Sub, SubOption, SubCommand };

    void TakeCommand(std::uint8_t command, std::uint8_t option, std::vector<std::uint8_t>& replies);
    void EndSubnegotiation();

    State state = State::Data;
    std::uint8_t command = 0;
    Subnegotiated current;
    std::vector<Subnegotiated> ended;
    std::array<OptionState, 256> local{};
    std::array<OptionState, 256> remote{};
};

/// Whether this program ever enables `option` (BINARY, SUPPRESS-GO-AHEAD, COM-PORT-OPTION).
bool IsWanted(std::uint8_t option);

}  // namespace orvane::telnet
