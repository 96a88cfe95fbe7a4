#!/usr/bin/env python3
"""Serves the browser build on this machine only, as ./setup.sh web does.

    web/serve.py PORT FOLDER     serve FOLDER at http://127.0.0.1:PORT/ until Ctrl+C
    web/serve.py --check PORT    exit 0 if PORT can be served on, else say why and exit 1

A file that has a gzip copy beside it (FILE.gz, made by the build) is sent as
that copy to a browser that accepts gzip: the page is a quarter of its size
that way. Everything else is python3's own http.server.
"""
import errno
import http.server
import os
import sys

PROGRAM = "setup.sh web"


class Handler(http.server.SimpleHTTPRequestHandler):
    extensions_map = {
        **http.server.SimpleHTTPRequestHandler.extensions_map,
        ".js": "text/javascript",
        ".wasm": "application/wasm",
        ".data": "application/octet-stream",
        ".webmanifest": "application/manifest+json",
    }

    def accepts_gzip(self):
        # "gzip", "gzip;q=0.5", "*": accepted unless its weight is 0.
        for item in self.headers.get("Accept-Encoding", "").split(","):
            name, _, params = item.strip().partition(";")
            if name.strip().lower() not in ("gzip", "x-gzip", "*"):
                continue
            weight = params.strip().lower()
            if weight.startswith("q="):
                try:
                    return float(weight[2:]) > 0
                except ValueError:
                    return False
            return True
        return False

    def send_head(self):
        path = self.translate_path(self.path)
        if os.path.isdir(path) and self.path.split("?")[0].endswith("/"):
            path = os.path.join(path, "index.html")
        packed = path + ".gz"
        # Either way the answer depends on what the browser accepts.
        self.varies = os.path.isfile(path) and os.path.isfile(packed)
        if not self.varies or not self.accepts_gzip():
            return super().send_head()
        try:
            f = open(packed, "rb")
        except OSError:
            return super().send_head()
        st = os.fstat(f.fileno())
        self.send_response(200)
        self.send_header("Content-Type", self.guess_type(path))
        self.send_header("Content-Encoding", "gzip")
        self.send_header("Content-Length", str(st.st_size))
        self.send_header("Last-Modified", self.date_time_string(st.st_mtime))
        self.end_headers()
        return f

    def end_headers(self):
        if getattr(self, "varies", False):
            self.send_header("Vary", "Accept-Encoding")
        super().end_headers()

    def log_message(self, format, *args):
        pass  # a line per request would bury the address


def open_server(port, folder):
    handler = lambda *a, **k: Handler(*a, directory=folder, **k)
    try:
        return http.server.ThreadingHTTPServer(("127.0.0.1", port), handler)
    except OSError as e:
        if e.errno == errno.EADDRINUSE:
            print(f"{PROGRAM}: port {port} is taken (another program listens there); "
                  "choose another with --port N", file=sys.stderr)
        else:
            print(f"{PROGRAM}: port {port} cannot be served on ({e.strerror}); "
                  "choose another with --port N", file=sys.stderr)
        sys.exit(1)


def main(args):
    check = len(args) == 2 and args[0] == "--check"
    port = args[1 if check else 0] if len(args) == 2 else ""
    if not port.isdigit() or not 1 <= int(port) <= 65535:
        print("usage: web/serve.py PORT FOLDER | web/serve.py --check PORT (PORT 1 to 65535)",
              file=sys.stderr)
        return 2
    port = int(port)
    if check:
        open_server(port, ".").server_close()
        return 0
    server = open_server(port, args[1])
    print(f"{PROGRAM}: the game is at http://127.0.0.1:{port}/ (Ctrl+C stops the server)",
          flush=True)
    try:
        server.serve_forever()
    except KeyboardInterrupt:
        pass
    server.server_close()
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
