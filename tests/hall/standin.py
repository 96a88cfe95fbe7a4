#!/usr/bin/env python3
"""A stand-in hall of fame for the game's tests, over Python's http.server.

standin.py MODE FOLDER: serves on 127.0.0.1 at a free port, written into
FOLDER/port once it listens; every connection is counted in FOLDER/connections
and every request as a line "METHOD PATH SECONDS" in FOLDER/requests (the time
since the epoch), and every game posted is kept as FOLDER/game-N.zvr (its ?name= in
FOLDER/game-N.name). MODE:
  take     201 {"id","name","score","stage","rank"} (the score and stage read
           from the replay's header), the table at /api/v1/scores
  refuse   422 {"error": "..."}
  busy     503 with Retry-After: 1
  silent   takes the connection and never answers
"""
import http.server
import json
import os
import socketserver
import struct
import sys
import threading
import time
import urllib.parse

mode, folder = sys.argv[1], sys.argv[2]
lock = threading.Lock()
games = []


def count_connection():
    with lock:
        path = os.path.join(folder, "connections")
        n = int(open(path).read()) if os.path.exists(path) else 0
        with open(path, "w") as f:
            f.write(str(n + 1))


def header_score(body):
    # magic(4) format(u16) length(u32) version(u8 n + n bytes) checksum(u64)
    # startedAt(i64) score(i32) stage(i32)
    try:
        at = 4 + 2 + 4
        at += 1 + body[at]
        at += 8 + 8
        return struct.unpack_from("<ii", body, at)
    except (IndexError, struct.error):
        return (0, 0)


class Hall(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"

    def log_message(self, *args):
        pass

    def answer(self, status, value, extra=()):
        body = json.dumps(value).encode()
        self.send_response(status)
        self.send_header("Content-Type", "application/json")
        self.send_header("Content-Length", str(len(body)))
        for k, v in extra:
            self.send_header(k, v)
        self.end_headers()
        self.wfile.write(body)

    def note(self):
        with lock:
            with open(os.path.join(folder, "requests"), "a") as f:
                f.write("%s %s %.3f\n" % (self.command, self.path, time.time()))

    def do_POST(self):
        self.note()
        length = int(self.headers.get("Content-Length", "0"))
        body = self.rfile.read(length)
        if mode == "silent":
            threading.Event().wait()
        url = urllib.parse.urlparse(self.path)
        if url.path != "/api/v1/games":
            return self.answer(404, {"error": "no such page"})
        if mode == "refuse":
            return self.answer(422, {"error": "the replay does not verify"})
        if mode == "busy":
            return self.answer(503, {"error": "queue full"}, [("Retry-After", "1")])
        name = urllib.parse.parse_qs(url.query).get("name", [""])[0]
        score, stage = header_score(body)
        with lock:
            games.append((score, stage, name))
            n = len(games)
            with open(os.path.join(folder, "game-%d.zvr" % n), "wb") as f:
                f.write(body)
            with open(os.path.join(folder, "game-%d.name" % n), "w") as f:
                f.write(name)
            rank = 1 + sum(1 for g in games if g[0] > score)
        self.answer(201, {"id": n, "name": name, "score": score, "stage": stage, "rank": rank})

    def do_GET(self):
        self.note()
        if mode == "silent":
            threading.Event().wait()
        with lock:
            rows = sorted(enumerate(games, 1), key=lambda g: -g[1][0])
        self.answer(200, {"total": len(rows), "scores": [
            {"rank": r + 1, "id": i, "name": g[2], "score": g[0], "stage": g[1], "date": 0}
            for r, (i, g) in enumerate(rows[:10])]})


class Server(socketserver.ThreadingMixIn, http.server.HTTPServer):
    daemon_threads = True

    def get_request(self):
        request = super().get_request()
        count_connection()
        return request


server = Server(("127.0.0.1", 0), Hall)
with open(os.path.join(folder, "port.part"), "w") as f:
    f.write(str(server.server_address[1]))
os.rename(os.path.join(folder, "port.part"), os.path.join(folder, "port"))
server.serve_forever()
