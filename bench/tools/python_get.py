#!/usr/bin/python3
"""Reads an Orvane reader's configuration once, the way a user would script it with pyserial:
poll at once and every 1.1 s, find the first good 0x1003 frame, decode and print it.

Usage: python_get.py DEVICE [TIMEOUT_SECONDS]
"""
import struct
import sys
import time

import serial

POLL = bytes.fromhex("1001000001010000")
CONFIGURATION = b"\x10\x03"
PAYLOAD_LENGTH = 43


def crc16_xmodem(data):
    crc = 0
    for byte in data:
        crc ^= byte << 8
        for _ in range(8):
            crc = ((crc << 1) ^ 0x1021) & 0xFFFF if crc & 0x8000 else (crc << 1) & 0xFFFF
    return crc


def find_configuration(buffer):
    """(payload, rest) of the first good configuration frame in buffer, or (None, what to keep)."""
    while True:
        start = buffer.find(CONFIGURATION)
        if start < 0:
            return None, buffer[-1:]
        frame = buffer[start:]
        if len(frame) < 8 + PAYLOAD_LENGTH:
            return None, frame
        length = (frame[2] << 8) | frame[3]
        payload = frame[8:8 + PAYLOAD_LENGTH]
        if length == PAYLOAD_LENGTH and crc16_xmodem(payload) == (frame[6] << 8) | frame[7]:
            return payload, frame[8 + PAYLOAD_LENGTH:]
        buffer = frame[1:]


def show(payload):
    (fw_major, fw_minor, fw_crc, module_major, module_minor, _reserved_a, radio_power,
     _reserved_b, query_period, pulse_width, pulse_period, antipassback, antipassback_period,
     buffer_period, log) = struct.unpack(">BBHBBBBBHBHBHB25s", payload)
    text = log.split(b"\0", 1)[0].decode("cp1252", errors="replace")
    print(f"Firmware Version: {fw_major:02}.{fw_minor:02}")
    print(f"Firmware CRC: 0x{fw_crc:04X}")
    print(f"KT-330/340 Version: {module_major:02}.{module_minor:02}")
    print(f"Radio Power: {radio_power} dBm")
    print(f"Timed Interval: {query_period} msec")
    print(f"Pulse Width: {pulse_width} usec")
    print(f"Pulse Period: {pulse_period} usec")
    print(f"Buffer Period: {buffer_period} sec")
    print(f"AntiPassback: {'on' if antipassback == 1 else 'off'}")
    print(f"AntiPassback Period: {antipassback_period} sec")
    print(f"Log: {text!r}")


def main():
    timeout = float(sys.argv[2]) if len(sys.argv) > 2 else 3.0
    with serial.Serial(sys.argv[1], 115200, timeout=0.05) as port:
        deadline = time.monotonic() + timeout
        next_poll = 0.0
        buffer = b""
        while time.monotonic() < deadline:
            if time.monotonic() >= next_poll:
                port.write(POLL)
                next_poll = time.monotonic() + 1.1
            buffer += port.read(port.in_waiting or 1)
            payload, buffer = find_configuration(buffer)
            if payload is not None:
                show(payload)
                return 0
    print("no answer from the reader", file=sys.stderr)
    return 1


if __name__ == "__main__":
    sys.exit(main())
