#!/bin/sh
# Builds the game for the browser, serves it on 127.0.0.1 at a free port and opens it in the
# user's browser where one is set ($BROWSER, else xdg-open on a desktop).
set -eu
cd "$(dirname "$0")/.."

scripts/build-web.sh
exec /usr/bin/python3 - build-web/site <<'SERVE'
import functools, http.server, os, shutil, subprocess, sys

handler = functools.partial(http.server.SimpleHTTPRequestHandler, directory=sys.argv[1])
server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), handler)
url = f"http://127.0.0.1:{server.server_address[1]}/"
print(f"porukami: playing at {url} (only this machine can reach it); Ctrl+C stops the server", flush=True)
opener = os.environ.get("BROWSER") or (shutil.which("xdg-open") if os.environ.get("DISPLAY") or
                                       os.environ.get("WAYLAND_DISPLAY") else None)
if opener:
    subprocess.Popen([opener, url], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
else:
    print("porukami: no browser set ($BROWSER); open the address in one", flush=True)
# The page's requests are not worth a line each.
http.server.SimpleHTTPRequestHandler.log_message = lambda *_: None
try:
    server.serve_forever()
except KeyboardInterrupt:
    print("\nporukami: server stopped")
SERVE
