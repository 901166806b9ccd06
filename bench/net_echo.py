#!/usr/bin/env python3
"""The asyncio reference of bench_net: reads player-protocol frames on
127.0.0.1 and echoes each one back (echo), or answers one frame once it has
counted COUNT of them (count). Prints its port, then serves one client.

  net_echo.py echo
  net_echo.py count COUNT
"""
import asyncio
import struct
import sys


async def serve(reader, writer, mode, count, done):
    seen = 0
    try:
        while True:
            head = await reader.readexactly(12)
            (length,) = struct.unpack('<h', head[:2])
            body = await reader.readexactly(length) if length > 0 else b''
            seen += 1
            if mode == 'echo':
                writer.write(head + body)
            elif seen == count:
                writer.write(head + body)
                seen = 0
    except asyncio.IncompleteReadError:
        pass
    writer.close()
    done.set_result(None)


async def main():
    mode = sys.argv[1]
    count = int(sys.argv[2]) if len(sys.argv) > 2 else 0
    done = asyncio.get_running_loop().create_future()
    server = await asyncio.start_server(
        lambda r, w: serve(r, w, mode, count, done), '127.0.0.1', 0)
    print(server.sockets[0].getsockname()[1], flush=True)
    await done
    server.close()


asyncio.run(main())
