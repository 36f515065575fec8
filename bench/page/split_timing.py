"""Times the split catalogue's search over every area in headless Chromium,
the site served on loopback by python3's http.server, which this program
starts and stops by its process id. For each query, on a freshly loaded
index.html with the browser's cache off, the time from the input event to
the first results drawn (or, when nothing matches, to the answer that
nothing does). Prints the medians of ROUNDS, in milliseconds, one per query:

    split_timing.py SITE_DIR ROUNDS QUERY...  ->  "MS MS ..."
"""
import os
import signal
import statistics
import subprocess
import sys
import tempfile

from selenium import webdriver
from selenium.webdriver.chrome.service import Service

FIRST_RESULTS = """
var done = arguments[arguments.length - 1];
var box = document.getElementById('q');
var list = document.getElementById('results');
var count = document.getElementById('count');
var start;
function drawn() {
  requestAnimationFrame(function () {
    requestAnimationFrame(function () { done(performance.now() - start); });
  });
}
var seen = new MutationObserver(function () {
  if (list.firstChild || count.textContent === 'No file matches') {
    seen.disconnect();
    drawn();
  }
});
seen.observe(document.getElementById('search').parentNode, { childList: true, subtree: true, characterData: true });
start = performance.now();
box.value = arguments[0];
box.dispatchEvent(new Event('input'));
"""


def serve(site):
    server = subprocess.Popen(
        [sys.executable, "-u", "-m", "http.server", "0", "--bind", "127.0.0.1", "--directory", site],
        stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True)
    line = server.stdout.readline()  # "Serving HTTP on 127.0.0.1 port N (...) ..."
    words = line.split()
    if "port" not in words:
        os.kill(server.pid, signal.SIGTERM)
        server.wait()
        raise SystemExit("http.server did not start: " + line)
    return server, int(words[words.index("port") + 1])


def main():
    site, rounds, queries = sys.argv[1], int(sys.argv[2]), sys.argv[3:]
    server, port = serve(site)
    try:
        options = webdriver.ChromeOptions()
        options.binary_location = "/usr/bin/chromium"
        for arg in ("--headless", "--no-sandbox", "--disable-gpu", "--disable-quic", "--no-first-run",
                    "--disable-background-networking", "--disable-component-update", "--disable-sync",
                    "--disable-dev-shm-usage", "--window-size=1000,800",
                    "--user-data-dir=" + tempfile.mkdtemp(prefix="split-bench-")):
            options.add_argument(arg)
        browser = webdriver.Chrome(service=Service("/usr/bin/chromedriver"), options=options)
        browser.set_script_timeout(120)
        browser.execute_cdp_cmd("Network.enable", {})
        browser.execute_cdp_cmd("Network.setCacheDisabled", {"cacheDisabled": True})
        times = {q: [] for q in queries}
        try:
            for _ in range(rounds):
                for q in queries:
                    browser.get("about:blank")
                    browser.get("http://127.0.0.1:%d/index.html" % port)
                    times[q].append(browser.execute_async_script(FIRST_RESULTS, q))
        finally:
            browser.quit()
    finally:
        os.kill(server.pid, signal.SIGTERM)
        server.wait()
    print(" ".join("%.0f" % statistics.median(times[q]) for q in queries))


if __name__ == "__main__":
    main()
