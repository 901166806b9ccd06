#!/usr/bin/env python3
"""A player-protocol peer written from the packet tables, to check the engine's
endpoints against. It speaks only to loopback addresses.

  peer.py clients PORT COUNT   COUNT clients log in to a server on
                               127.0.0.1:PORT from 127.0.0.20, .21 ...

Each client prints what it saw, one fact a line:
  number I N          client I received player number N
  frame I TYPE HEX    the first frame of TYPE that client I received, in hex
  data I TEXT         application data (MSG) that client I received
"""
import asyncio
import struct
import sys

KEEPALIVE = struct.pack('<h', -666)


def frame(ptype, payload=b'', tag=b''):
    return struct.pack('<hh', len(payload), ptype) + tag[:8].ljust(8, b'\0') + payload


class Reader:
    """Cuts a stream into frames; a length outside 0..8192 is an error."""

    def __init__(self, stream):
        self.stream = stream

    async def next(self):
        while True:
            head = await self.stream.readexactly(2)
            (length,) = struct.unpack('<h', head)
            if length == -666:
                continue
            if not 0 <= length <= 8192:
                raise ValueError('bad length %d' % length)
            rest = await self.stream.readexactly(10 + length)
            ptype = struct.unpack('<h', rest[:2])[0]
            return ptype, rest[2:10], rest[10:], head + rest


async def keepalive(writer, lock):
    """Keep-alives go between frames, never inside one."""
    while True:
        async with lock:
            writer.write(KEEPALIVE)
            await writer.drain()
        await asyncio.sleep(0.02)


async def client(index, port, out, numbered):
    reader, writer = await asyncio.open_connection(
        '127.0.0.1', port, local_addr=('127.0.0.%d' % (20 + index), 0))
    lock = asyncio.Lock()
    alive = asyncio.ensure_future(keepalive(writer, lock))
    frames = Reader(reader)
    writer.write(frame(1, b'127.0.0.%d\0' % (20 + index)))
    seen = set()
    number = None
    while True:
        # An upper bound only: the first client hears nothing between its
        # login and the server's "go", which waits for the later logins.
        ptype, tag, payload, raw = await asyncio.wait_for(frames.next(), 120)
        if ptype not in seen:
            seen.add(ptype)
            out.append('frame %d %d %s' % (index, ptype, raw.hex()))
        if ptype == 7 and number is None:
            number = struct.unpack('<i', payload[:4])[0]
            out.append('number %d %d' % (index, number))
            numbered.set()
            writer.write(frame(8, struct.pack('<i', number), b'python-%d-long' % index))
            writer.write(frame(15, struct.pack('<i', number)))
        elif ptype == 19:
            text = payload.decode()
            out.append('data %d %s' % (index, text))
            if text == 'go':
                if index == 1:
                    # Sent five bytes at a time: the engine takes frames whole.
                    data = frame(2, b'split hello', b'chan')
                    async with lock:
                        for at in range(0, len(data), 5):
                            writer.write(data[at:at + 5])
                            await writer.drain()
                            await asyncio.sleep(0.005)
            if text == 'bye':
                break
    alive.cancel()
    writer.close()


async def main():
    mode, port, count = sys.argv[1], int(sys.argv[2]), int(sys.argv[3])
    assert mode == 'clients'
    out = []
    tasks = []
    for i in range(1, count + 1):
        # One after the other: the next logs in once this one has its number.
        numbered = asyncio.Event()
        tasks.append(asyncio.ensure_future(client(i, port, out, numbered)))
        await asyncio.wait_for(numbered.wait(), 120)
    await asyncio.wait_for(asyncio.gather(*tasks), 240)
    print('\n'.join(sorted(out)))


asyncio.run(main())
