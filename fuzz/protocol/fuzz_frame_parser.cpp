// Fuzzes FrameParser::Feed. The first input byte picks how the rest becomes a byte stream:
//   low bits 01: well-formed frames built from the input, each with its right CRC; every one of
//                them must come out, in order, as the message it encodes;
//   low bits 10: the same frames with faults mixed in (wrong CRC, unknown type, long length,
//                garbage between frames, a frame cut short);
//   otherwise:   the input itself (a frame starts with 0x10, so the seed frames are taken as is).
// In every mode each message that comes out must be the frame that ends at the byte that
// produced it: its type and length as received (length at most 43), 0x01 in header bytes 4 and 5,
// the CRC of the payload bytes received, and the first payload bytes its kind holds, the rest zero.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "fuzz/fuzz_input.h"
#include "protocol/frame_parser.h"
#include "protocol/reader_message.h"

namespace orvane {
namespace {

using Bytes = std::vector<std::uint8_t>;

constexpr std::size_t kMaxFrames = 64;

using fuzzing::Require;

using fuzzing::Input;

struct Emitted {
    std::size_t lastByte;  // index in the stream of the byte that completed the frame
    ReaderMessage message;
};

std::size_t PayloadSizeOf(std::uint16_t type) {
    switch (static_cast<MessageType>(type)) {
        case MessageType::GetConfiguration:
            return GetConfigurationMessage::kPayloadSize;
        case MessageType::SetConfiguration:
            return SetConfigurationMessage::kPayloadSize;
        case MessageType::CurrentConfiguration:
            return CurrentConfigurationMessage::kPayloadSize;
    }
    Require(false, "message of an unknown type");
    return 0;
}

void AppendFrame(Bytes& stream, std::uint16_t type, std::uint16_t length, std::uint8_t byte4,
                 std::uint8_t byte5, const Bytes& payload, std::uint16_t crc) {
    const std::uint8_t header[] = {static_cast<std::uint8_t>(type >> 8),
                                   static_cast<std::uint8_t>(type),
                                   static_cast<std::uint8_t>(length >> 8),
                                   static_cast<std::uint8_t>(length),
                                   byte4,
                                   byte5,
                                   static_cast<std::uint8_t>(crc >> 8),
                                   static_cast<std::uint8_t>(crc)};
    stream.insert(stream.end(), std::begin(header), std::end(header));
    stream.insert(stream.end(), payload.begin(), payload.end());
}

// One well-formed frame from the input; returns its bytes as they must come out.
Bytes BuildGoodFrame(Input& input, Bytes& stream) {
    const auto type = static_cast<std::uint16_t>(0x1001 + input.Next() % 3);
    const auto length = static_cast<std::uint16_t>(input.Next() % (kMaxPayloadLength + 1));
    const std::uint8_t byte4 = input.Next();
    const std::uint8_t byte5 = input.Next();
    Bytes payload(length);
    for (std::uint8_t& byte : payload) {
        byte = input.Next();
    }
    const std::uint16_t crc = Crc16(payload.data(), payload.size());
    AppendFrame(stream, type, length, byte4, byte5, payload, crc);

    Bytes expected;
    AppendFrame(expected, type, length, 0x01, 0x01, payload, crc);
    expected.resize(kHeaderSize + std::min<std::size_t>(length, PayloadSizeOf(type)));
    return expected;
}

// A frame from the input with one fault or none.
void BuildFaultyFrame(Input& input, Bytes& stream) {
    const std::uint8_t fault = input.Next() % 6;
    if (fault == 1) {  // garbage first
        for (std::uint8_t n = input.Next() % 8; n > 0; --n) {
            stream.push_back(input.Next());
        }
    }
    auto type = static_cast<std::uint16_t>(0x1001 + input.Next() % 3);
    // Lengths just past the limit come often, with a right CRC.
    auto length = static_cast<std::uint16_t>(input.Next() % (kMaxPayloadLength + 5));
    if (fault == 2) {
        type = static_cast<std::uint16_t>(0x1000 | input.Next());
    } else if (fault == 3) {
        length = static_cast<std::uint16_t>(input.Next() << 8 | input.Next());
    }
    const std::uint8_t byte4 = input.Next();
    const std::uint8_t byte5 = input.Next();
    Bytes payload(std::min<std::uint16_t>(length, 64));
    for (std::uint8_t& byte : payload) {
        byte = input.Next();
    }
    std::uint16_t crc = Crc16(payload.data(), payload.size());
    if (fault == 4) {
        crc = static_cast<std::uint16_t>(crc ^ (input.Next() | 1));
    }
    const std::size_t start = stream.size();
    AppendFrame(stream, type, length, byte4, byte5, payload, crc);
    if (fault == 5) {  // cut short
        stream.resize(start + input.Next() % (stream.size() - start));
    }
}

// The property every message must have, checked against the stream that produced it.
void CheckAgainstStream(const Emitted& emitted, const Bytes& stream) {
    const MessageHeader& header = std::visit(
        [](const auto& held) -> const MessageHeader& { return held.header; }, emitted.message);
    const std::uint16_t length = header.PayloadLength();
    Require(length <= kMaxPayloadLength, "payload length above 43");
    Require(emitted.lastByte + 1 >= kHeaderSize + length, "frame longer than the stream");
    const std::size_t start = emitted.lastByte + 1 - kHeaderSize - length;
    const std::uint8_t* frame = stream.data() + start;
    Require(frame[0] == header.typeHigh && frame[1] == header.typeLow, "type not as received");
    Require(frame[2] == header.payloadLengthHigh && frame[3] == header.payloadLengthLow,
            "length not as received");
    Require(header.headerByte4 == 0x01 && header.headerByte5 == 0x01, "header bytes 4, 5 not 1");
    Require(header.Crc() == Crc16(frame + kHeaderSize, length), "CRC not of the payload received");
    Require(frame[6] == header.crcHigh && frame[7] == header.crcLow, "CRC not as received");

    const std::size_t kindSize = PayloadSizeOf(header.Type());
    Require(emitted.message.index() == static_cast<std::size_t>(header.Type() - 0x1001),
            "kind does not match the type");
    std::visit(
        [&](const auto& held) {
            const auto* bytes = reinterpret_cast<const std::uint8_t*>(&held);
            const std::size_t kept = std::min<std::size_t>(length, kindSize);
            Require(FrameBytes(held).size() == kHeaderSize + kept, "frame size beyond its kind");
            for (std::size_t i = 0; i < kindSize; ++i) {
                const std::uint8_t want = i < kept ? frame[kHeaderSize + i] : 0;
                Require(bytes[kHeaderSize + i] == want, "payload not as received");
            }
        },
        emitted.message);
}

std::vector<Emitted> FeedStream(const Bytes& stream) {
    FrameParser parser;
    std::vector<Emitted> emitted;
    for (std::size_t i = 0; i < stream.size(); ++i) {
        if (auto message = parser.Feed(stream[i])) {
            emitted.push_back({i, *message});
        }
    }
    return emitted;
}

void RunWellFormed(Input& input) {
    Bytes stream;
    std::vector<Bytes> expected;
    while (!input.Empty() && expected.size() < kMaxFrames) {
        expected.push_back(BuildGoodFrame(input, stream));
    }
    const std::vector<Emitted> emitted = FeedStream(stream);
    Require(emitted.size() == expected.size(), "a well-formed frame was lost");
    for (std::size_t i = 0; i < emitted.size(); ++i) {
        CheckAgainstStream(emitted[i], stream);
        const auto bytes = FrameBytes(emitted[i].message);
        Require(Bytes(bytes.begin(), bytes.end()) == expected[i], "message differs from its frame");
    }
}

void RunFaulty(Input& input) {
    Bytes stream;
    for (std::size_t frames = 0; !input.Empty() && frames < kMaxFrames; ++frames) {
        BuildFaultyFrame(input, stream);
    }
    for (const Emitted& emitted : FeedStream(stream)) {
        CheckAgainstStream(emitted, stream);
    }
}

void RunRaw(const std::uint8_t* data, std::size_t size) {
    const Bytes stream(data, data + size);
    for (const Emitted& emitted : FeedStream(stream)) {
        CheckAgainstStream(emitted, stream);
    }
}

}  // namespace
}  // namespace orvane

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) {
        return 0;
    }
    orvane::Input input(data + 1, size - 1);
    switch (data[0] & 0x03) {
        case 0x01:
            orvane::RunWellFormed(input);
            break;
        case 0x02:
            orvane::RunFaulty(input);
            break;
        default:
            orvane::RunRaw(data, size);
            break;
    }
    return 0;
}
