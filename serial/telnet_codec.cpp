/*
 * Telnet framing for a network serial line. Encode doubles IAC bytes on the way out, and
 * Subnegotiation wraps a payload in IAC SB option ... IAC SE. Decoder::Feed is a byte-at-a-time
 * state machine that splits received bytes into data, option replies and finished subnegotiations.
 * Its state persists between calls, so a command split across two reads is completed by the next
 * Feed. OpeningRequests marks the options it asks for as Asked, which keeps TakeEnable from
 * answering the server's confirmation a second time.
 */
#include "serial/telnet_codec.h"

#include <algorithm>
#include <iterator>
#include <utility>

namespace orvane::telnet {
namespace {

// Only these options are ever agreed to; an enable request for any other option is refused.
constexpr std::uint8_t kWanted[] = {kBinary, kSuppressGoAhead, kComPort};

void Append(std::vector<std::uint8_t>& out, std::uint8_t command, std::uint8_t option) {
    out.insert(out.end(), {kIac, command, option});
}

// One side of an option answering a request to turn it on. `agree` and `refuse` are the commands
// that answer it (WILL / WONT for our side, DO / DONT for the server's).
void TakeEnable(OptionState& side, bool wanted, std::uint8_t agree, std::uint8_t refuse,
                std::uint8_t option, std::vector<std::uint8_t>& replies) {
    // An unwanted option is refused and marked Refused, so a server's DO for it is answered with
    // WONT.
    if (!wanted) {
        Append(replies, refuse, option);
        side = OptionState::Refused;
        return;
    }
    // When we asked, the server's request is its confirmation; answering it would start a loop.
    // Example: WILL BINARY was sent, so local is Asked; the server's DO BINARY gets no reply and
    // local becomes On. A repeated DO while On is also silent.
    if (side != OptionState::Asked && side != OptionState::On) {
        Append(replies, agree, option);
    }
    side = OptionState::On;
}

// One side of an option answering a request to turn it off; acknowledged only when it was on.
void TakeDisable(OptionState& side, std::uint8_t acknowledge, std::uint8_t option,
                 std::vector<std::uint8_t>& replies) {
    // An option that was only Asked, or already off, becomes Refused without a reply.
    if (side == OptionState::On) {
        Append(replies, acknowledge, option);
    }
    side = OptionState::Refused;
}

}  // namespace

bool IsWanted(std::uint8_t option) {
    return std::find(std::begin(kWanted), std::end(kWanted), option) != std::end(kWanted);
}

std::vector<std::uint8_t> Encode(const std::uint8_t* data, std::size_t length) {
    std::vector<std::uint8_t> out;
    // The extra 8 bytes are slack for doubled IAC bytes; more doublings simply let the vector
    // grow.
    out.reserve(length + 8);
    for (std::size_t i = 0; i < length; ++i) {
        out.push_back(data[i]);
        // An IAC inside the data is sent twice so that the receiver takes it as data, not as the
        // start of a command.
        if (data[i] == kIac) {
            out.push_back(kIac);
        }
    }
    return out;
}

std::vector<std::uint8_t> Subnegotiation(std::uint8_t option,
                                         const std::vector<std::uint8_t>& payload) {
    // The payload is escaped as well, so an IAC inside it cannot end the subnegotiation early.
    std::vector<std::uint8_t> out{kIac, kSb, option};
    const std::vector<std::uint8_t> body = Encode(payload.data(), payload.size());
    out.insert(out.end(), body.begin(), body.end());
    out.insert(out.end(), {kIac, kSe});
    return out;
}

std::vector<std::uint8_t> Decoder::OpeningRequests() {
    std::vector<std::uint8_t> out;
    // Binary and suppress-go-ahead are asked in both directions; for kComPort only our side is
    // offered.
    for (const std::uint8_t option : {kBinary, kSuppressGoAhead}) {
        Append(out, kWill, option);
        Append(out, kDo, option);
        local[option] = remote[option] = OptionState::Asked;
    }
    Append(out, kWill, kComPort);
    local[kComPort] = OptionState::Asked;
    return out;
}

void Decoder::TakeCommand(std::uint8_t verb, std::uint8_t option,
                          std::vector<std::uint8_t>& replies) {
    // Feed only passes the four negotiation verbs here; anything else is ignored.
    switch (verb) {
        case kDo:
            TakeEnable(local[option], IsWanted(option), kWill, kWont, option, replies);
            break;
        case kWill:
            TakeEnable(remote[option], IsWanted(option), kDo, kDont, option, replies);
            break;
        case kDont:
            TakeDisable(local[option], kWont, option, replies);
            break;
        case kWont:
            TakeDisable(remote[option], kDont, option, replies);
            break;
        default:
            break;
    }
}

void Decoder::EndSubnegotiation() {
    // At most kKeptMost finished subnegotiations are kept, and the oldest is dropped first.
    if (ended.size() == kKeptMost) {
        ended.erase(ended.begin());
    }
    ended.push_back(std::move(current));
    // current is reset after the move so that it does not depend on the moved-from state.
    current = {};
}

void Decoder::Feed(const std::uint8_t* received, std::size_t length,
                   std::vector<std::uint8_t>& data, std::vector<std::uint8_t>& replies) {
    for (std::size_t i = 0; i < length; ++i) {
        const std::uint8_t byte = received[i];
        switch (state) {
            case State::Data:
                if (byte == kIac) {
                    state = State::Command;
                } else {
                    data.push_back(byte);
                }
                break;
            case State::Command:
                // A doubled IAC gives one data byte with the value of IAC.
                if (byte == kIac) {
                    data.push_back(kIac);
                    state = State::Data;
                } else if (byte >= kWill && byte <= kDont) {
                    command = byte;
                    state = State::Option;
                } else if (byte == kSb) {
                    state = State::SubOption;
                } else {
                    state = State::Data;  // NOP, GA, AYT, a stray SE...: no data, no answer
                }
                break;
            case State::Option:
                TakeCommand(command, byte, replies);
                state = State::Data;
                break;
            case State::SubOption:
                // The first byte after SB names the option; the payload starts empty.
                current = {byte, {}};
                state = State::Sub;
                break;
            case State::Sub:
                if (byte == kIac) {
                    state = State::SubCommand;
                } else if (current.payload.size() < kLongestPayload) {
                    current.payload.push_back(byte);
                }
                break;
            case State::SubCommand:
                if (byte == kIac) {
                    // A doubled IAC inside a subnegotiation stores one IAC, within the same length
                    // cap.
                    if (current.payload.size() < kLongestPayload) {
                        current.payload.push_back(kIac);
                    }
                    state = State::Sub;
                } else {
                    // SE ends it; any other command ends a malformed one the same way.
                    EndSubnegotiation();
                    state = State::Data;
                }
                break;
        }
    }
}

// Hands over the finished list and leaves it empty, so each subnegotiation is taken only once.
std::vector<Subnegotiated> Decoder::TakeSubnegotiations() { return std::exchange(ended, {}); }

}  // namespace orvane::telnet
