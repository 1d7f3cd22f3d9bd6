#!/usr/bin/env python3
"""Loopback fake of the product web service, for tests (C++ side: fake_service.h).

Start:   python3 fake_service.py
         Serves HTTP on 127.0.0.1 at a free port and prints "PORT <n>" as its first line on
         standard output. It ends when standard input closes or on {"cmd": "quit"}.

Control: one JSON object per line on standard input; each gets one JSON line back on standard
         output, always holding "ok": true.

  {"cmd": "reply", "path": "/version.php", "status": 200, "body": "{...}",
   "headers": {"Content-Type": "application/json"}, "delay": 0.0, "mode": "normal",
   "once": false}
      Scripts the reply for a path (the request target before "?"). With "once": true the
      reply is queued for one request; queued replies are used first, in order, then the
      standing one. A path without any script answers 404 with an empty body.
      "body_base64" instead of "body" gives raw bytes (a truncated or binary body).
      "delay": seconds to wait before answering.
      "mode": "normal" answers; "hang" never answers (the connection stays open until the
      fake ends, so the client times out); "drop" closes the connection without answering.
  {"cmd": "requests"}
      -> {"ok": true, "requests": [{"method", "path", "query", "query_items", "headers",
          "body", "form"}, ...]} in arrival order: "query" is the raw text after "?",
          "query_items" and "form" are [[name, value], ...] decoded the way a form decoder
          does ("+" is a blank, %XX are UTF-8 bytes), "headers" maps lower-case names to
          values, "body" is the body as text.
  {"cmd": "clear"}    forgets the recorded requests and every script.
  {"cmd": "quit"}
"""

import base64
import json
import sys
import threading
import time
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer
from urllib.parse import parse_qsl

lock = threading.Lock()
requests = []
standing = {}
queued = {}
stopping = threading.Event()


def decode_form(text):
    return [[k, v] for k, v in parse_qsl(text, keep_blank_values=True, errors="replace")]


def next_reply(path):
    with lock:
        queue = queued.get(path)
        if queue:
            return queue.pop(0)
        return standing.get(path, {"status": 404, "body": ""})


class Handler(BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"

    def log_message(self, *args):
        pass

    def handle_any(self):
        target = self.path
        path, _, query = target.partition("?")
        length = int(self.headers.get("Content-Length") or 0)
        raw = self.rfile.read(length) if length > 0 else b""
        body = raw.decode("utf-8", errors="replace")
        record = {
            "method": self.command,
            "path": path,
            "query": query,
            "query_items": decode_form(query),
            "headers": {k.lower(): v for k, v in self.headers.items()},
            "body": body,
            "form": decode_form(body),
        }
        with lock:
            requests.append(record)

        reply = next_reply(path)
        if reply.get("delay"):
            time.sleep(float(reply["delay"]))
        mode = reply.get("mode", "normal")
        if mode == "hang":
            stopping.wait()
            self.close_connection = True
            return
        if mode == "drop":
            self.close_connection = True
            return
        if "body_base64" in reply:
            payload = base64.b64decode(reply["body_base64"])
        else:
            payload = reply.get("body", "").encode("utf-8")
        self.send_response(int(reply.get("status", 200)))
        headers = reply.get("headers") or {}
        for name, value in headers.items():
            self.send_header(name, value)
        if not any(name.lower() == "content-type" for name in headers):
            self.send_header("Content-Type", "application/json")
        self.send_header("Content-Length", str(len(payload)))
        self.send_header("Connection", "close")
        self.end_headers()
        self.wfile.write(payload)
        self.close_connection = True

    do_GET = handle_any
    do_POST = handle_any
    do_PUT = handle_any
    do_DELETE = handle_any


def answer(obj):
    sys.stdout.write(json.dumps(obj) + "\n")
    sys.stdout.flush()


def main():
    server = ThreadingHTTPServer(("127.0.0.1", 0), Handler)
    server.daemon_threads = True
    threading.Thread(target=server.serve_forever, daemon=True).start()
    sys.stdout.write("PORT %d\n" % server.server_address[1])
    sys.stdout.flush()

    for line in sys.stdin:
        line = line.strip()
        if not line:
            continue
        try:
            command = json.loads(line)
        except ValueError:
            answer({"ok": False, "error": "not JSON"})
            continue
        cmd = command.get("cmd")
        if cmd == "reply":
            reply = {k: v for k, v in command.items() if k not in ("cmd", "path", "once")}
            with lock:
                if command.get("once"):
                    queued.setdefault(command["path"], []).append(reply)
                else:
                    standing[command["path"]] = reply
            answer({"ok": True})
        elif cmd == "requests":
            with lock:
                answer({"ok": True, "requests": list(requests)})
        elif cmd == "clear":
            with lock:
                requests.clear()
                standing.clear()
                queued.clear()
            answer({"ok": True})
        elif cmd == "quit":
            answer({"ok": True})
            break
        else:
            answer({"ok": False, "error": "unknown command"})

    # Releases hung requests; the serving threads are daemons and end with the process.
    stopping.set()


if __name__ == "__main__":
    main()
