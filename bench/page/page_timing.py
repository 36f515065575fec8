"""Times the catalogue page in headless Chromium: the load (navigation start
to the end of the load event, the page's script included) and one filter
(a pattern typed into the search box until the browser has drawn the
result). Prints the medians of ROUNDS fresh loads, in milliseconds:

    page_timing.py PAGE.html ROUNDS  ->  "LOAD FILTER"
"""
import statistics
import sys
import tempfile

from selenium import webdriver
from selenium.webdriver.chrome.service import Service

FILTER = """
var done = arguments[arguments.length - 1];
var box = document.getElementById('q');
var start = performance.now();
box.value = 'F0123*.ZIP';
box.dispatchEvent(new Event('input'));
requestAnimationFrame(function () {
  requestAnimationFrame(function () { done(performance.now() - start); });
});
"""


def main():
    page, rounds = sys.argv[1], int(sys.argv[2])
    options = webdriver.ChromeOptions()
    options.binary_location = "/usr/bin/chromium"
    for arg in ("--headless", "--no-sandbox", "--disable-gpu", "--disable-quic", "--no-first-run",
                "--disable-background-networking", "--disable-component-update", "--disable-sync",
                "--disable-dev-shm-usage", "--window-size=1000,800",
                "--user-data-dir=" + tempfile.mkdtemp(prefix="page-bench-")):
        options.add_argument(arg)
    browser = webdriver.Chrome(service=Service("/usr/bin/chromedriver"), options=options)
    browser.set_script_timeout(120)
    browser.set_page_load_timeout(300)
    loads, filters = [], []
    try:
        for _ in range(rounds):
            browser.get("about:blank")
            browser.get("file://" + page)
            loads.append(browser.execute_script(
                "var t = performance.getEntriesByType('navigation')[0]; return t.loadEventEnd - t.startTime;"))
            filters.append(browser.execute_async_script(FILTER))
    finally:
        browser.quit()
    print("%.0f %.0f" % (statistics.median(loads), statistics.median(filters)))


if __name__ == "__main__":
    main()
