#!/usr/bin/env python3
"""A scripted HTTP(S) server on 127.0.0.1 for the service tests. Standard library only.

Usage: http_test_server.py ROUTES_JSON LOG_FILE [CERT_FILE KEY_FILE]

ROUTES_JSON maps a path to one reply or a list of replies (the n-th request to the path
gets the n-th reply, the last repeats). A reply holds:
  status (200), body (""), headers ({}), body_size (0: pad the body with 'x' to this size),
  hang (false: never answer), trickle_ms (0: send the body one byte every trickle_ms),
  redirect (a Location for a 302).
Unknown paths answer 404. Every request is appended to LOG_FILE as one JSON line
(method, path, headers, body) before it is answered. The port is printed on stdout.
The server serves until it is killed, and never runs longer than ten minutes.
"""
import json
import os
import ssl
import sys
import threading
import time
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer

routes = json.loads(open(sys.argv[1]).read())
log_path = sys.argv[2]
counts = {}
lock = threading.Lock()


class Handler(BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"

    def log_message(self, *args):
        pass

    def handle_any(self):
        length = int(self.headers.get("Content-Length") or 0)
        body = self.rfile.read(length).decode("utf-8", "replace") if length else ""
        path = self.path.split("?")[0]
        with lock:
            with open(log_path, "a") as log:
                log.write(json.dumps({"method": self.command, "path": path,
                                      "headers": {k: v for k, v in self.headers.items()},
                                      "body": body}) + "\n")
            n = counts.get(path, 0)
            counts[path] = n + 1
        reply = routes.get(path, {"status": 404, "body": "{\"error\": \"not found\"}"})
        if isinstance(reply, list):
            reply = reply[min(n, len(reply) - 1)]
        if reply.get("hang"):
            time.sleep(600)
            return
        status = reply.get("status", 200)
        data = reply.get("body", "").encode("utf-8")
        if reply.get("body_size", 0) > len(data):
            data += b"x" * (reply["body_size"] - len(data))
        self.send_response(status)
        if "redirect" in reply:
            self.send_header("Location", reply["redirect"])
        for key, value in reply.get("headers", {}).items():
            self.send_header(key, value)
        self.send_header("Content-Type", "application/json")
        self.send_header("Content-Length", str(len(data)))
        self.end_headers()
        trickle = reply.get("trickle_ms", 0)
        try:
            if trickle:
                for i in range(len(data)):
                    self.wfile.write(data[i:i + 1])
                    self.wfile.flush()
                    time.sleep(trickle / 1000.0)
            else:
                self.wfile.write(data)
        except (BrokenPipeError, ConnectionResetError):
            pass

    do_GET = handle_any
    do_POST = handle_any


server = ThreadingHTTPServer(("127.0.0.1", 0), Handler)
server.daemon_threads = True
if len(sys.argv) > 4:
    context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
    context.load_cert_chain(sys.argv[3], sys.argv[4])
    server.socket = context.wrap_socket(server.socket, server_side=True)

print(server.server_address[1], flush=True)
threading.Timer(600, lambda: os._exit(0)).start()
server.serve_forever()
