#!/usr/bin/env python3
"""The web server of the code-table download tests, on Python's http.server.

Serves the files of a folder on 127.0.0.1 at a free port (written to a file),
logs every request line and its headers, and also answers as a proxy: a
request line with an absolute URI is served from the URI's path. A few names
misbehave on purpose:
  corte.dat        announces 100000 bytes, sends 10000 and closes
  lento.dat        announces 10 MB and trickles it out
  semtamanho.dat   200 without Content-Length, closed at the end
usage: servidor_http.py <folder> <port file> <log file>
"""
import http.server
import os
import sys
import time
import urllib.parse

if sys.argv[1:] == ["--help"]:
    print(__doc__.strip())
    sys.exit(0)
if len(sys.argv) != 4:
    sys.exit("usage: servidor_http.py <folder> <port file> <log file>")
pasta, arquivo_porta, arquivo_registro = sys.argv[1:4]


class Tratador(http.server.SimpleHTTPRequestHandler):
    def __init__(self, *args, **kwargs):
        super().__init__(*args, directory=pasta, **kwargs)

    def log_message(self, format, *args):
        pass

    def registrar(self):
        with open(arquivo_registro, "a", encoding="latin-1") as f:
            f.write(self.requestline + "\n")
            for nome, valor in self.headers.items():
                f.write("%s: %s\n" % (nome, valor))
            f.write("\n")

    def do_GET(self):
        self.registrar()
        if self.path.startswith("http://"):
            self.path = urllib.parse.urlsplit(self.path).path or "/"
        nome = self.path.rsplit("/", 1)[-1]
        try:
            if nome == "corte.dat":
                self.send_response(200)
                self.send_header("Content-Length", "100000")
                self.end_headers()
                self.wfile.write(b"x" * 10000)
                self.wfile.flush()
                self.close_connection = True
                return
            if nome == "lento.dat":
                self.send_response(200)
                self.send_header("Content-Length", str(10 * 1024 * 1024))
                self.end_headers()
                for _ in range(2000):
                    self.wfile.write(b"y" * 4096)
                    self.wfile.flush()
                    time.sleep(0.02)
                return
            if nome == "semtamanho.dat":
                self.send_response(200)
                self.end_headers()
                for i in range(50):
                    self.wfile.write(bytes([i]) * 1000)
                self.close_connection = True
                return
        except (BrokenPipeError, ConnectionResetError):
            return
        super().do_GET()


servidor = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Tratador)
servidor.daemon_threads = True
temporario = arquivo_porta + ".tmp"
with open(temporario, "w") as f:
    f.write(str(servidor.server_address[1]))
os.replace(temporario, arquivo_porta)
servidor.serve_forever()
