#!/usr/bin/env python3
"""A player of the peer variant written from the wire tables (frames, the
keep-alive, the 20 packet types, the 1,284-byte peer table), to check the
engine's endpoints against. It speaks only to loopback addresses.

  wire_peer.py newcomer PORT ACCEPTOR OWN [late]
      logs in from OWN to the peer listening on ACCEPTOR:PORT, listens on
      OWN:PORT itself, dials the peers of the table it receives (with
      "late", only once its names exchange is done), announces its name
      "python" and asks for the names while one is unknown; stays linked
      until its standard input closes.
  wire_peer.py acceptor PORT OWN TABLES
      player 0 of a peer group listening on OWN:PORT; every newcomer gets
      its number, a peer table and the players' addresses. TABLES is a
      comma-separated list of table kinds (below), one per login in turn.
      Serves until its standard input closes.
  wire_peer.py server PORT OWN
      the server (player 0) of the client-server variant on OWN:PORT. It
      drops a names request while it misses a name, as the dispatch table
      says, and announces its own name "python" again to every player at
      each login. Serves until its standard input closes.
  wire_peer.py client PORT SERVER OWN ROUNDS
      a client of the client-server variant, from OWN to SERVER:PORT, that
      joins ROUNDS times in a row. Each time it logs in, asks for the names
      exactly once, before it announces its own name "python" (so the server
      misses a name when the request comes), waits until it holds every
      name and an ALL_CONNECTED came, sends its status and waits for the server's, sends the data
      "ping R" to everybody, and leaves with a LOGOUT. After the last round
      it waits for its standard input to close.
  wire_peer.py cycler PORT SERVER OWN
      a client of the client-server variant, from OWN to SERVER:PORT, that
      works in cycles, one for each line "cycle" on its standard input:
      it reads every frame that has arrived since the last cycle, several
      at once, and handles them in order; then, as its upkeep, it asks for
      the names only while one of the names it knows of is unknown (one
      request a cycle), and sends a keep-alive. It announces its name
      "python" when it receives its number. A new player count makes it
      wait for a later ALL_CONNECTED. It ends when its input closes.

TABLE: ordinary (count = players before the login, the other links listed),
claims65 (count 65, its 64 entries players 0 to 63 at the acceptor's own
address), negative (count -1), short (1,000 bytes), unended (a
host text of 16 bytes without its NUL), ghosts (count 3 with entries for
players that do not exist, at 127.0.0.250 and 127.0.0.251).

One fact a line on standard output:
  number N            the newcomer received player number N
  table HEX           the payload of the first peer table received
  linked N            the newcomer dialled player N of the table
  all_connected       an ALL_CONNECTED arrived (the names exchange is done)
  login N             the acceptor gave number N to a newcomer
  listening           the acceptor or the server listens
  dropped N           the server dropped a names request of player N
  joined R N          the client's round R logged in as player N
  names R NAMES       the names the client held when its round R was all
                      connected, by number, comma-separated
  status R            the server answered the status of round R
  early R TYPE        round R received a frame of TYPE before its number
  connected           the cycler's link to the server is open
  cycle K players N all A unknown U asked Q frames F
                      the cycler's state after its cycle K: the player
                      count, whether an ALL_CONNECTED came after the last
                      count (1) or not (0), how many of the N names it
                      misses, whether it asked for the names in this cycle,
                      the frames it handled in it
"""
import asyncio
import signal
import socket
import struct
import sys

KEEPALIVE = struct.pack('<h', -666)
(LOGIN, MSG_DATAS_CSC, SERVER_MIGRATED_HERE, LOGOUT, NEWSERVER, RE_LOGIN, CONNECTION_NUMBER, NAME,
 NUMBER_OF_CONNECTED, REQUEST_NAMES, MSGTO, CONNECTIONS, DATAS, ALL_CONNECTED, STATUS, DISABLING,
 WAIT_MESSAGE, MSG_EXCEPT, MSG, IP) = range(1, 21)
TABLE_SIZE = 4 + 64 * 16 + 64 * 4


def frame(ptype, payload=b'', tag=b''):
    return struct.pack('<hh', len(payload), ptype) + tag[:8].ljust(8, b'\0') + payload


def ints(*values):
    return struct.pack('<%di' % len(values), *values)


def say(*words):
    print(*words, flush=True)


class Link:
    """One connection: whole frames in, frames and keep-alives out."""

    def __init__(self, reader, writer):
        self.reader, self.writer = reader, writer
        self.number = -1
        self.alive = asyncio.ensure_future(self.keepalive())

    async def keepalive(self):
        while True:
            self.writer.write(KEEPALIVE)
            await asyncio.sleep(0.02)

    def send(self, ptype, payload=b'', tag=b''):
        self.writer.write(frame(ptype, payload, tag))

    async def next(self):
        while True:
            (length,) = struct.unpack('<h', await self.reader.readexactly(2))
            if length == -666:
                continue
            if not 0 <= length <= 8192:
                raise ValueError('bad length %d' % length)
            rest = await self.reader.readexactly(10 + length)
            return struct.unpack('<h', rest[:2])[0], rest[2:10], rest[10:]

    def close(self):
        self.alive.cancel()
        self.writer.close()


def text(payload):
    return payload.split(b'\0', 1)[0].decode('latin-1')


class Player:
    """The tables every player keeps: names by number, the player count."""

    def __init__(self):
        self.names = {}
        self.players = 0
        self.own = -1

    def unknown(self):
        return any(n not in self.names for n in range(self.players))


async def newcomer(port, acceptor, own_ip, late):
    me = Player()
    links = []
    done = asyncio.Event()
    asked = [False]
    table = [None]

    async def serve(link):
        """Packets of one link, as the dispatch table says."""
        try:
            while True:
                ptype, tag, payload = await link.next()
                if ptype == CONNECTION_NUMBER and me.own < 0:
                    me.own = struct.unpack('<i', payload[:4])[0]
                    me.names[me.own] = 'python'
                    say('number', me.own)
                    links[0].send(NAME, ints(me.own), b'python')
                elif ptype == NUMBER_OF_CONNECTED:
                    me.players = struct.unpack('<i', payload[:4])[0]
                elif ptype == NAME:
                    me.names[struct.unpack('<i', payload[:4])[0]] = tag.rstrip(b'\0').decode('latin-1')
                elif ptype == CONNECTIONS:
                    say('table', payload.hex())
                    table[0] = payload
                    if not late:
                        await dial_table(payload)
                elif ptype == ALL_CONNECTED:
                    say('all_connected')
                    done.set()
                elif ptype == STATUS and link is links[0]:
                    pass
                asked[0] = False
        except (asyncio.IncompleteReadError, ConnectionError):
            pass

    async def dial_table(table):
        count = struct.unpack('<i', table[:4])[0]
        # The sender fills entries 0 to count - 2: the players it is linked to.
        for e in range(max(0, min(count - 1, 64))):
            host = text(table[4 + 16 * e:20 + 16 * e])
            number = struct.unpack('<i', table[1028 + 4 * e:1032 + 4 * e])[0]
            if number == me.own or any(l.number == number for l in links):
                continue
            r, w = await asyncio.open_connection(host, port, local_addr=(own_ip, 0))
            link = Link(r, w)
            link.number = number
            links.append(link)
            link.send(RE_LOGIN, ints(number, me.own))
            asyncio.ensure_future(serve(link))
            say('linked', number)

    async def accept(reader, writer):
        link = Link(reader, writer)
        links.append(link)
        await serve(link)

    listener = await asyncio.start_server(accept, own_ip, port)
    r, w = await asyncio.open_connection(acceptor, port, local_addr=(own_ip, 0))
    first = Link(r, w)
    links.append(first)
    first.send(LOGIN, own_ip.encode() + b'\0')
    asyncio.ensure_future(serve(first))
    # Client upkeep: one names request at a time while a name is unknown.
    while not done.is_set():
        if me.own >= 0 and me.unknown() and not asked[0]:
            first.send(REQUEST_NAMES)
            asked[0] = True
        try:
            await asyncio.wait_for(done.wait(), 0.02)
        except asyncio.TimeoutError:
            asked[0] = False
    if late and table[0]:
        await dial_table(table[0])
    await asyncio.get_running_loop().run_in_executor(None, sys.stdin.read)
    for link in links:
        link.close()
    listener.close()


def peer_table(kind, links, new):
    table = bytearray(TABLE_SIZE)
    others = [l for l in links if l is not new and l.number >= 0]
    count = len(others) + 1
    for e, l in enumerate(others):
        host = l.writer.get_extra_info('peername')[0].encode()
        table[4 + 16 * e:4 + 16 * e + len(host)] = host
        table[1028 + 4 * e:1032 + 4 * e] = ints(l.number)
    if kind == 'claims65':
        # 64 entries, every one this acceptor's own address.
        host = new.writer.get_extra_info('sockname')[0].encode()
        for e in range(64):
            table[4 + 16 * e:4 + 16 * e + len(host)] = host
            table[1028 + 4 * e:1032 + 4 * e] = ints(e)
        count = 65
    elif kind == 'negative':
        count = -1
    elif kind == 'unended':
        table[4:20] = b'127.0.0.1234567'[:15] + b'9'
        table[1028:1032] = ints(7)
        count = 2
    elif kind == 'ghosts':
        for e, (host, number) in enumerate([(b'127.0.0.250', 5), (b'127.0.0.251', 6)]):
            table[4 + 16 * e:4 + 16 * e + len(host)] = host
            table[1028 + 4 * e:1032 + 4 * e] = ints(number)
        count = 3
    table[0:4] = ints(count)
    return bytes(table[:1000]) if kind == 'short' else bytes(table)


async def acceptor(port, own_ip, kinds):
    kinds = kinds.split(',')
    logins = [0]
    me = Player()
    me.own, me.players, me.names[0] = 0, 1, 'acceptor'
    links = []

    def answer(link):
        for l in links:
            if l is not link and l.number in me.names:
                link.send(NAME, ints(l.number), me.names[l.number].encode())
        link.send(NAME, ints(0), b'acceptor')
        for l in links:
            l.send(ALL_CONNECTED)

    async def serve(reader, writer):
        link = Link(reader, writer)
        links.append(link)
        try:
            while True:
                ptype, tag, payload = await link.next()
                if ptype == LOGIN:
                    n = me.players
                    link.number = n
                    link.send(CONNECTION_NUMBER, ints(n, 0))
                    for l in links:
                        l.send(NUMBER_OF_CONNECTED, ints(n + 1))
                    kind = kinds[logins[0] % len(kinds)]
                    logins[0] += 1
                    link.send(CONNECTIONS, peer_table(kind, links, link))
                    me.players = n + 1
                    # Every player's address, the newcomer's last.
                    for l in links:
                        if l.number >= 0:
                            ip = l.writer.get_extra_info('peername')[0].encode()
                            link.send(IP, ints(l.number) + ip + b'\0')
                    say('login', n)
                elif ptype == RE_LOGIN:
                    link.number = struct.unpack('<i', payload[4:8])[0]
                    link.send(CONNECTION_NUMBER, ints(link.number, 0))
                elif ptype == NAME:
                    me.names[struct.unpack('<i', payload[:4])[0]] = tag.rstrip(b'\0').decode('latin-1')
                    for l in links:
                        if l is not link:
                            l.send(NAME, payload, tag)
                elif ptype == REQUEST_NAMES and not me.unknown():
                    answer(link)
                elif ptype == LOGOUT:
                    break
        except (asyncio.IncompleteReadError, ConnectionError):
            pass
        links.remove(link)
        if link.number >= 0:
            me.players -= 1
            me.names.pop(link.number, None)
        link.close()

    listener = await asyncio.start_server(serve, own_ip, port)
    say('listening')
    await asyncio.get_running_loop().run_in_executor(None, sys.stdin.read)
    listener.close()


async def server(port, own_ip):
    me = Player()
    me.own, me.players, me.names[0] = 0, 1, 'python'
    links = []

    def to_all(ptype, payload=b'', tag=b'', but=None):
        for l in links:
            if l is not but and l.number >= 0:
                l.send(ptype, payload, tag)

    def addresses():
        for l in links:
            if l.number >= 0:
                to_all(IP, ints(l.number) + l.writer.get_extra_info('peername')[0].encode() + b'\0')

    async def serve(reader, writer):
        link = Link(reader, writer)
        links.append(link)
        try:
            while True:
                ptype, tag, payload = await link.next()
                if ptype == LOGIN:
                    n = me.players
                    link.number = n
                    link.send(CONNECTION_NUMBER, ints(n, 0))
                    me.players = n + 1
                    to_all(NUMBER_OF_CONNECTED, ints(n + 1))
                    addresses()
                    to_all(NAME, ints(0), b'python')
                    say('login', n)
                elif ptype == NAME:
                    me.names[struct.unpack('<i', payload[:4])[0]] = tag.rstrip(b'\0').decode('latin-1')
                    to_all(NAME, payload, tag, but=link)
                elif ptype == REQUEST_NAMES:
                    if me.unknown():
                        say('dropped', link.number)
                        continue
                    for l in links:
                        if l is not link and l.number in me.names:
                            link.send(NAME, ints(l.number), me.names[l.number].encode())
                    link.send(NAME, ints(0), b'python')
                    to_all(ALL_CONNECTED)
                    addresses()
                elif ptype == STATUS:
                    to_all(STATUS, payload[:4], but=link)
                    link.send(STATUS, ints(0))
        except (asyncio.IncompleteReadError, ConnectionError):
            pass
        links.remove(link)
        link.close()

    listener = await asyncio.start_server(serve, own_ip, port)
    say('listening')
    await asyncio.get_running_loop().run_in_executor(None, sys.stdin.read)
    listener.close()


async def client(port, server_ip, own_ip, rounds):
    for r in range(1, rounds + 1):
        reader, writer = await asyncio.open_connection(server_ip, port, local_addr=(own_ip, 0))
        link = Link(reader, writer)
        me = Player()
        link.send(LOGIN, own_ip.encode() + b'\0')
        everybody = connected = status = False
        while not status:
            ptype, tag, payload = await link.next()
            if me.own < 0 and ptype != CONNECTION_NUMBER:
                # Nothing is for a player without a number: an ALL_CONNECTED
                # taken now would announce a status under no number.
                say('early', r, ptype)
                continue
            if ptype == CONNECTION_NUMBER and me.own < 0:
                me.own = struct.unpack('<i', payload[:4])[0]
                me.names[me.own] = 'python'
                say('joined', r, me.own)
                # One request, and only then the name it depends on.
                link.send(REQUEST_NAMES)
                link.send(NAME, ints(me.own), b'python')
            elif ptype == NUMBER_OF_CONNECTED:
                # A new count makes the players connected again only with
                # a later ALL_CONNECTED.
                me.players = struct.unpack('<i', payload[:4])[0]
                everybody = False
            elif ptype == NAME:
                me.names[struct.unpack('<i', payload[:4])[0]] = tag.rstrip(b'\0').decode('latin-1')
            elif ptype == ALL_CONNECTED:
                # May come from the answer to another player's request.
                everybody = True
            if everybody and me.own >= 0 and not connected and not me.unknown():
                connected = True
                say('names', r, ','.join(me.names.get(n, '?') for n in range(me.players)))
                link.send(STATUS, ints(me.own))
            elif ptype == STATUS and connected and struct.unpack('<i', payload[:4])[0] == 0:
                status = True
                say('status', r)
                link.send(MSG_DATAS_CSC, b'ping %d' % r, b'python')
        link.send(LOGOUT)
        await link.writer.drain()
        link.close()
    await asyncio.get_running_loop().run_in_executor(None, sys.stdin.read)


def cycler(port, server_ip, own_ip):
    sock = socket.create_connection((server_ip, port), timeout=5, source_address=(own_ip, 0))
    sock.setblocking(False)
    sock.sendall(frame(LOGIN, own_ip.encode() + b'\0'))
    say('connected')
    me = Player()
    everybody = False
    pending = b''
    for k, line in enumerate(sys.stdin, 1):
        if line.strip() != 'cycle':
            break
        # Everything that has arrived: the cycle reads before it handles.
        while True:
            try:
                chunk = sock.recv(65536)
            except BlockingIOError:
                break
            if not chunk:
                return
            pending += chunk
        frames = 0
        while len(pending) >= 2:
            (length,) = struct.unpack('<h', pending[:2])
            if length == -666:
                pending = pending[2:]
                continue
            if not 0 <= length <= 8192:
                raise ValueError('bad length %d' % length)
            if len(pending) < 12 + length:
                break
            ptype, tag, payload = struct.unpack('<h', pending[2:4])[0], pending[4:12], pending[12:12 + length]
            pending = pending[12 + length:]
            frames += 1
            if ptype == CONNECTION_NUMBER and me.own < 0:
                me.own = struct.unpack('<i', payload[:4])[0]
                me.names[me.own] = 'python'
                sock.sendall(frame(NAME, ints(me.own), b'python'))
            elif me.own < 0:
                continue
            elif ptype == NUMBER_OF_CONNECTED:
                me.players = struct.unpack('<i', payload[:4])[0]
                everybody = False
            elif ptype == NAME:
                me.names[struct.unpack('<i', payload[:4])[0]] = tag.rstrip(b'\0').decode('latin-1')
            elif ptype == DISABLING:
                # The names above the departed player move down over it.
                gone = struct.unpack('<i', payload[:4])[0]
                me.names = {(n - 1 if n > gone else n): v for n, v in me.names.items() if n != gone}
            elif ptype == ALL_CONNECTED:
                everybody = True
        unknown = sum(1 for n in range(me.players) if n not in me.names)
        asked = me.own >= 0 and unknown > 0
        if asked:
            sock.sendall(frame(REQUEST_NAMES))
        sock.sendall(KEEPALIVE)
        say('cycle', k, 'players', me.players, 'all', int(everybody), 'unknown', unknown, 'asked', int(asked),
            'frames', frames)
    sock.close()


def main():
    mode, port = sys.argv[1], int(sys.argv[2])
    if mode == 'newcomer':
        run = newcomer(port, sys.argv[3], sys.argv[4], sys.argv[5:] == ['late'])
    elif mode == 'server':
        run = server(port, sys.argv[3])
    elif mode == 'client':
        run = client(port, sys.argv[3], sys.argv[4], int(sys.argv[5]))
    elif mode == 'cycler':
        # Driven by its input, one cycle a line; bounded as the others.
        signal.alarm(20)
        cycler(port, sys.argv[3], sys.argv[4])
        return
    else:
        run = acceptor(port, sys.argv[3], sys.argv[4])
    asyncio.run(asyncio.wait_for(run, 20))


main()
