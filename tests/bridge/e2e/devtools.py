"""A small client of Chromium's DevTools protocol: start a headless browser, open pages, run script
in them and take screenshots. The browser is always killed, whatever happens."""

import base64
import json
import os
import signal
import subprocess
import time
import urllib.request

import websocket


class DevToolsError(Exception):
    pass


def wait_for(condition, timeout, what):
    """Polls condition until it returns something true; raises with what after timeout seconds."""
    deadline = time.monotonic() + timeout
    while True:
        value = condition()
        if value:
            return value
        if time.monotonic() > deadline:
            raise DevToolsError(f"timed out after {timeout} s waiting for {what}")
        time.sleep(0.1)


class Page:
    def __init__(self, ws_url):
        self._ws = websocket.create_connection(ws_url, timeout=120, suppress_origin=True)
        self._next_id = 1

    def send(self, method, **params):
        message_id = self._next_id
        self._next_id += 1
        self._ws.send(json.dumps({"id": message_id, "method": method, "params": params}))
        while True:
            message = json.loads(self._ws.recv())
            if message.get("id") != message_id:
                continue  # an event we did not ask for
            if "error" in message:
                raise DevToolsError(f"{method}: {message['error']}")
            return message["result"]

    def evaluate(self, expression):
        result = self.send("Runtime.evaluate", expression=expression, returnByValue=True,
                           awaitPromise=True)
        if "exceptionDetails" in result:
            raise DevToolsError(f"{expression}: {result['exceptionDetails']}")
        return result["result"].get("value")

    def wait(self, expression, timeout, what=None):
        return wait_for(lambda: self.evaluate(expression), timeout, what or expression)

    def screenshot(self, path):
        data = self.send("Page.captureScreenshot", format="png", captureBeyondViewport=True)["data"]
        with open(path, "wb") as out:
            out.write(base64.b64decode(data))

    def close(self):
        self._ws.close()


class Browser:
    def __init__(self, binary, profile_dir, log_path):
        os.makedirs(profile_dir, exist_ok=True)
        self._log = open(log_path, "wb")
        self._process = subprocess.Popen(
            [binary, "--headless", "--no-sandbox", "--disable-gpu", "--no-first-run",
             "--disable-dev-shm-usage", "--window-size=1280,1400", "--remote-debugging-port=0",
             f"--user-data-dir={profile_dir}", "about:blank"],
            stdout=self._log, stderr=subprocess.STDOUT, start_new_session=True)
        port_file = os.path.join(profile_dir, "DevToolsActivePort")
        try:
            wait_for(lambda: self._read_port(port_file), 120, "Chromium's DevTools port")
        except Exception:
            self.kill()
            raise

    def _read_port(self, port_file):
        if self._process.poll() is not None:
            raise DevToolsError(f"Chromium exited with {self._process.returncode}")
        try:
            with open(port_file) as lines:
                self.port = int(lines.readline().strip())
                return True
        except (OSError, ValueError):
            return False

    def open(self, url):
        """A new tab showing url, once its document has loaded."""
        request = urllib.request.Request(
            f"http://127.0.0.1:{self.port}/json/new?about:blank", method="PUT")
        with urllib.request.urlopen(request, timeout=60) as reply:
            target = json.load(reply)
        page = Page(target["webSocketDebuggerUrl"])
        page.send("Page.navigate", url=url)
        page.wait(f"location.href === {json.dumps(url)} && document.readyState === 'complete'", 60,
                  f"{url} to load")
        return page

    def kill(self):
        if self._process.poll() is None:
            os.killpg(self._process.pid, signal.SIGKILL)
            self._process.wait()
        self._log.close()
