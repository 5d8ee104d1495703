"""A time-stamping authority for the signing test: answers RFC 3161 requests
posted to it on the loopback address with `openssl ts -reply` under the
configuration $1, and prints the port it took. It serves until it is killed."""
import http.server
import os
import subprocess
import sys
import tempfile

CONFIG = sys.argv[1]


class Authority(http.server.BaseHTTPRequestHandler):
    def do_POST(self):
        request = self.rfile.read(int(self.headers["Content-Length"]))
        with tempfile.TemporaryDirectory() as scratch:
            query = os.path.join(scratch, "query")
            reply = os.path.join(scratch, "reply")
            with open(query, "wb") as out:
                out.write(request)
            subprocess.run(["openssl", "ts", "-reply", "-config", CONFIG, "-queryfile", query,
                            "-out", reply], check=True, capture_output=True)
            with open(reply, "rb") as answer:
                data = answer.read()
        self.send_response(200)
        self.send_header("Content-Type", "application/timestamp-reply")
        self.send_header("Content-Length", str(len(data)))
        self.end_headers()
        self.wfile.write(data)

    def log_message(self, *args):
        pass


server = http.server.HTTPServer(("127.0.0.1", 0), Authority)
print(server.server_address[1], flush=True)
server.serve_forever()
