#!/usr/bin/env python3
"""An HTTP/1.0 lobby and file server on 127.0.0.1 for the engine's web
built-ins, written from the request and reply forms they use.

  http_peer.py FOLDER    serves the files of FOLDER; prints "port N" once it
                         listens and serves until its standard input closes.

Requests come in absolute form ("GET http://host/path HTTP/1.0"). Paths:
  /party/party.php?...   the lobby: SETIP=1 with NAME registers the name,
                         DELIP=1 removes it; the reply is the tag line
                         "TARNWICK", the caller's address, then one
                         registered name a line
  /short                 announces 100 body bytes and sends 10
  /lower                 a 5-byte body under a lower-case content-length
  anything else          a file of FOLDER, or 404
"""
import http.server
import sys
import threading
import urllib.parse

names = []


class Handler(http.server.SimpleHTTPRequestHandler):
    def log_message(self, *args):
        pass

    def reply(self, body, length=None, header='Content-Length'):
        self.send_response(200)
        self.send_header(header, str(len(body) if length is None else length))
        self.end_headers()
        self.wfile.write(body)

    def do_GET(self):
        if self.path.startswith('http://'):
            self.path = '/' + self.path[7:].split('/', 1)[1]
        url = urllib.parse.urlsplit(self.path)
        if url.path == '/party/party.php':
            q = dict(urllib.parse.parse_qsl(url.query))
            name = q.get('NAME', '')
            if q.get('SETIP') == '1' and name not in names:
                names.append(name)
            if q.get('DELIP') == '1' and name in names:
                names.remove(name)
            lines = ['TARNWICK', self.client_address[0]] + names
            return self.reply(('\r\n'.join(lines) + '\r\n').encode())
        if url.path == '/short':
            return self.reply(b'0123456789', length=100)
        if url.path == '/lower':
            return self.reply(b'abcde', header='content-length')
        return super().do_GET()


def main():
    folder = sys.argv[1]
    handler = lambda *a, **k: Handler(*a, directory=folder, **k)
    server = http.server.ThreadingHTTPServer(('127.0.0.1', 0), handler)
    print('port', server.server_address[1], flush=True)
    # The server runs on a daemon thread and ends with the process once the
    # input closes: a shutdown() would wait for serve_forever's next poll
    # (half a second). The caller closes the input only after its requests
    # were answered.
    threading.Thread(target=server.serve_forever, daemon=True).start()
    sys.stdin.read()


if __name__ == '__main__':
    main()
