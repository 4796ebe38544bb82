// Fuzzes telnet::Decoder with the stream a hostile server can send. The first input byte picks:
//   bit 0 set:   data chunks from the input, each encoded, with Telnet commands, option requests
//                and subnegotiations from the input between them; the data must come out exactly;
//   otherwise:   the input itself as the stream.
// In both, the stream is also fed in pieces cut where the input says: the data, the answers and
// the subnegotiations must not depend on where the reads end. Answers are only whole option
// commands, an option never enabled is never agreed to, and what is kept stays bounded (a read
// that ends more subnegotiations than are kept may drop the oldest).

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "fuzz/fuzz_input.h"
#include "serial/telnet_codec.h"

namespace orvane::telnet {
namespace {

using Bytes = std::vector<std::uint8_t>;

using fuzzing::Require;

using fuzzing::Input;

struct Outcome {
    Bytes data;
    Bytes replies;
    std::vector<Subnegotiated> subnegotiations;
    bool full = false;  // one read ended kKeptMost or more: older ones may have been dropped
};

Outcome Feed(const Bytes& stream, const std::vector<std::size_t>& cuts) {
    Decoder decoder;
    decoder.OpeningRequests();
    Outcome out;
    std::size_t start = 0;
    std::vector<std::size_t> ends = cuts;
    ends.push_back(stream.size());
    for (const std::size_t end : ends) {
        const std::size_t stop = std::max(start, std::min(end, stream.size()));
        decoder.Feed(stream.data() + start, stop - start, out.data, out.replies);
        const std::vector<Subnegotiated> ended = decoder.TakeSubnegotiations();
        Require(ended.size() <= Decoder::kKeptMost, "more subnegotiations kept than the bound");
        out.full = out.full || ended.size() == Decoder::kKeptMost;
        for (const Subnegotiated& one : ended) {
            Require(one.payload.size() <= Decoder::kLongestPayload, "payload beyond its bound");
        }
        out.subnegotiations.insert(out.subnegotiations.end(), ended.begin(), ended.end());
        start = stop;
    }
    return out;
}

void CheckReplies(const Bytes& replies) {
    Require(replies.size() % 3 == 0, "an answer that is no whole option command");
    for (std::size_t i = 0; i < replies.size(); i += 3) {
        Require(replies[i] == kIac, "an answer without IAC");
        const std::uint8_t verb = replies[i + 1];
        Require(verb >= kWill && verb <= kDont, "an answer that is no option command");
        if (!IsWanted(replies[i + 2])) {
            Require(verb == kWont || verb == kDont, "an unwanted option agreed to");
        }
    }
}

// Up to 8 cut points in ascending order.
std::vector<std::size_t> Cuts(Input& input, std::size_t length) {
    std::vector<std::size_t> cuts;
    for (std::uint8_t n = input.Next() % 9; n > 0 && length > 0; --n) {
        cuts.push_back((static_cast<std::size_t>(input.Next()) << 8 | input.Next()) % length);
    }
    std::sort(cuts.begin(), cuts.end());
    return cuts;
}

void AppendCommand(Input& input, Bytes& stream) {
    switch (input.Next() % 3) {
        case 0:  // an option request
            stream.insert(stream.end(), {kIac, static_cast<std::uint8_t>(kWill + input.Next() % 4),
                                         input.Next()});
            break;
        case 1: {  // a subnegotiation, its payload doubled
            Bytes payload(input.Next() % 80);
            for (std::uint8_t& byte : payload) byte = input.Next();
            const Bytes framed = Subnegotiation(input.Next(), payload);
            stream.insert(stream.end(), framed.begin(), framed.end());
            break;
        }
        default: {  // a command without option (NOP, GA, AYT...), never IAC or a request
            std::uint8_t command = static_cast<std::uint8_t>(240 + input.Next() % 11);
            if (command == kSb) command = 241;
            stream.insert(stream.end(), {kIac, command});
            break;
        }
    }
}

void Check(const Bytes& stream, const std::vector<std::size_t>& cuts, const Bytes* expected) {
    const Outcome whole = Feed(stream, {});
    const Outcome pieces = Feed(stream, cuts);
    Require(whole.data == pieces.data, "data depends on where reads end");
    Require(whole.replies == pieces.replies, "answers depend on where reads end");
    if (!whole.full && !pieces.full) {
        Require(whole.subnegotiations.size() == pieces.subnegotiations.size(),
                "subnegotiations depend on where reads end");
    }
    Require(whole.data.size() <= stream.size(), "more data than bytes received");
    CheckReplies(whole.replies);
    if (expected != nullptr) {
        Require(whole.data == *expected, "a data byte was lost, added or changed");
    }
}

}  // namespace
}  // namespace orvane::telnet

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace orvane::telnet;
    if (size == 0) {
        return 0;
    }
    Input input(data + 1, size - 1);
    if ((data[0] & 1) == 0) {
        const Bytes stream(data + 1, data + size);
        Check(stream, Cuts(input, stream.size()), nullptr);
        return 0;
    }
    Bytes stream;
    Bytes expected;
    for (int pieces = 0; !input.Empty() && pieces < 64; ++pieces) {
        Bytes chunk(input.Next() % 32);
        for (std::uint8_t& byte : chunk) byte = input.Next();
        const Bytes encoded = Encode(chunk.data(), chunk.size());
        stream.insert(stream.end(), encoded.begin(), encoded.end());
        expected.insert(expected.end(), chunk.begin(), chunk.end());
        AppendCommand(input, stream);
    }
    Check(stream, Cuts(input, stream.size()), &expected);
    return 0;
}
