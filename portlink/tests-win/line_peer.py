#!/usr/bin/env python3
"""Controllers on the Linux side of a pseudo-terminal, for the Windows tests.

The Windows test programs run under wine and open the pty's slave as a COM
port; this program holds the master and plays the devices on the line:

  address 0x01  answers a main request 20 ms after it, payload 00 + request
                payload; answers a P9 request with the request's payload
  address 0x02  never answers
  address 0x03  answers like 0x01, but 350 ms late
  address 0x04  answers like 0x01 after noise bytes and a frame with a bad
                checksum
  address 0x7E  the test's control line (not counted as a request):
                command 0x01: reply payload = number of requests heard since
                  the last report (1 byte), then the line speed in force when
                  the last of them arrived (32-bit, least significant first)
                command 0x02: no reply; the payload is pairs (delay ms, count):
                  after each delay, count bytes 0x55 are sent

Usage: line_peer.py LINK   (LINK becomes a symbolic link to the pty's slave;
it is made once the line is ready, and removed at exit)
"""

import os
import select
import signal
import sys
import termios
import time

SPEEDS = {getattr(termios, name): int(name[1:]) for name in dir(termios)
          if name.startswith("B") and name[1:].isdigit()}


def log(*args):
    print("line_peer:", *args, file=sys.stderr, flush=True)


def xor(data, seed):
    for b in data:
        seed ^= b
    return seed


def main_reply(command, payload, source):
    frame = bytes([0x02, len(payload) + 6, 0x00, source, command]) + bytes(payload)
    return frame + bytes([xor(frame, 0xA5)])


def p9_reply(request_command, payload, source):
    frame = bytes([0x40 | (len(payload) + 5), 0x00, 0xF0 | source, (request_command + 1) & 0xFF]) + bytes(payload)
    return frame + bytes([xor(frame, 0x00)])


class Peer:
    def __init__(self, master):
        self.master = master
        self.heard = 0
        self.speed_at_last = 0

    def speed(self):
        try:
            return SPEEDS.get(termios.tcgetattr(self.master)[4], 0)
        except termios.error:
            return 0

    def send(self, data, delay_s=0.0):
        if delay_s:
            time.sleep(delay_s)
        os.write(self.master, data)

    def count(self):
        self.heard += 1
        self.speed_at_last = self.speed()

    def on_main(self, frame):
        dest, source, command = frame[2], frame[3], frame[4]
        payload = frame[5:-1]
        if source != 0x00:
            return
        if dest == 0x7E:
            if command == 0x01:
                report = bytes([self.heard & 0xFF]) + self.speed_at_last.to_bytes(4, "little")
                self.heard = 0
                self.send(main_reply(command, report, dest))
            elif command == 0x02:
                for i in range(0, len(payload) - 1, 2):
                    self.send(b"\x55" * payload[i + 1], payload[i] / 1000.0)
            return
        self.count()
        reply = main_reply(command, b"\x00" + payload, dest)
        if dest == 0x01:
            self.send(reply, 0.020)
        elif dest == 0x03:
            self.send(reply, 0.350)
        elif dest == 0x04:
            bad = bytearray(reply)
            bad[-1] ^= 0x01
            self.send(b"\x55\xAA\x13" + bytes(bad) + reply, 0.020)

    def on_p9(self, frame):
        dest, source, command = frame[1], frame[2], frame[3]
        payload = frame[4:-1]
        if source != 0xF0:
            return
        self.count()
        if dest == 0x01:
            self.send(p9_reply(command, payload, dest), 0.020)

    def feed(self, buf):
        """Takes the complete frames off the front of buf; returns what is left."""
        while buf:
            b0 = buf[0]
            if b0 == 0x02:
                if len(buf) < 2:
                    return buf
                n = buf[1]
                if n < 6 or n > 247:
                    buf = buf[1:]
                    continue
                if len(buf) < n:
                    return buf
                if xor(buf[:n], 0xA5) == 0:
                    self.on_main(bytes(buf[:n]))
                    buf = buf[n:]
                else:
                    buf = buf[1:]
            elif 0x25 <= b0 <= 0x2F:
                n = b0 & 0x0F
                if len(buf) < n:
                    return buf
                if xor(buf[:n], 0) == 0:
                    self.on_p9(bytes(buf[:n]))
                    buf = buf[n:]
                else:
                    buf = buf[1:]
            else:
                buf = buf[1:]
        return buf


def run(link):
    master, slave = os.openpty()
    # Raw at once (TCSANOW: a flush would throw away bytes that already came).
    attrs = termios.tcgetattr(slave)
    attrs[0] = 0                                    # iflag
    attrs[1] = 0                                    # oflag
    attrs[2] = termios.CS8 | termios.CREAD | termios.CLOCAL
    attrs[3] = 0                                    # lflag
    attrs[6][termios.VMIN] = 0
    attrs[6][termios.VTIME] = 0
    termios.tcsetattr(slave, termios.TCSANOW, attrs)
    # The slave stays open here too, so that the master never sees a hang-up
    # while the port is closed on the Windows side.
    tmp = link + ".new"
    if os.path.lexists(tmp):
        os.unlink(tmp)
    os.symlink(os.ttyname(slave), tmp)
    os.replace(tmp, link)
    log("ready on", os.ttyname(slave), "as", link)

    def stop(signum, frame):
        raise SystemExit(0)
    signal.signal(signal.SIGTERM, stop)
    signal.signal(signal.SIGINT, stop)

    peer = Peer(master)
    buf = b""
    try:
        while True:
            ready, _, _ = select.select([master], [], [], 0.1)
            if not ready:
                if buf:
                    buf = peer.feed(buf[1:])  # a frame that never completed
                continue
            try:
                data = os.read(master, 4096)
            except OSError:
                time.sleep(0.05)
                continue
            buf = peer.feed(buf + data)
    finally:
        try:
            if os.path.islink(link):
                os.unlink(link)
        except OSError:
            pass


if __name__ == "__main__":
    if len(sys.argv) != 2:
        print(__doc__, file=sys.stderr)
        sys.exit(2)
    run(sys.argv[1])
