"""Drives headless Chromium for the split catalogue's browser test: the
commands of page_probe.py, and these for the index page's search over
every area. Reports what the browser shows; the test decides.

    split_probe.py DRIVER_URL PROFILE_DIR  < commands

    paste TEXT                puts TEXT into the search box at once, as
                              pasted: one input event
    results                   waits (up to 20 s) for the search to finish:
                              the count's text, then a line per result,
                              "NAME<tab>AREA TEXT<tab>HREF"
    follow NAME               clicks the result link showing NAME and waits
                              for the page it leads to: its URL
    ontop SELECTOR            1 when the element is in the window, clear
                              of the search bar, and what a pointer at its
                              centre touches, else 0
    fetched                   the name files the page has fetched, sorted
    disabled SELECTOR         1 when the form control is disabled, else 0
    url                       the page's URL
    rule QUERY NAME           the pages' shared search rule: 1 or 0
"""
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import page_probe  # noqa: E402
from selenium.webdriver.common.by import By  # noqa: E402
from selenium.webdriver.support.ui import WebDriverWait  # noqa: E402

RESULTS = """
return Array.from(document.querySelectorAll('#results li')).map(function (li) {
  var a = li.querySelector('a');
  return a.textContent + '\\t' + li.textContent.slice(a.textContent.length + 4) + '\\t' + a.getAttribute('href');
});
"""

ON_TOP = """
var e = document.querySelector(arguments[0]);
if (!e) return false;
var r = e.getBoundingClientRect();
if (r.bottom <= 0 || r.top >= window.innerHeight || r.height === 0) return false;
var bar = document.getElementById('search');
if (bar && bar.offsetParent !== null) {
  var b = bar.getBoundingClientRect();
  if (r.top < b.bottom && b.top < r.bottom) return false;
}
var hit = document.elementFromPoint(r.left + Math.min(r.width, 40) / 2, (r.top + r.bottom) / 2);
return hit !== null && e.contains(hit);
"""


def run(browser, fields):
    command, args = fields[0], fields[1:]
    if command == "paste":
        browser.execute_script(
            "var q = document.getElementById('q'); q.value = arguments[0];"
            "q.dispatchEvent(new Event('input'));", args[0])
        return []
    if command == "results":
        count = browser.find_element(By.ID, "count")
        WebDriverWait(browser, 20).until(
            lambda b: count.text and not count.text.endswith("\u2026"))
        return [count.text] + browser.execute_script(RESULTS)
    if command == "follow":
        before = browser.current_url
        link = [a for a in browser.find_elements(By.CSS_SELECTOR, "#results li a") if a.text == args[0]]
        if not link:
            return ["no result " + args[0]]
        link[0].click()
        WebDriverWait(browser, 20).until(
            lambda b: b.current_url != before and b.execute_script("return document.readyState") == "complete")
        # The scroll to the row may follow the load: wait until it rests.
        last = [None]

        def resting(b):
            y = b.execute_script("return window.scrollY")
            still = y == last[0]
            last[0] = y
            return still
        WebDriverWait(browser, 5, poll_frequency=0.2).until(resting)
        return [browser.current_url]
    if command == "ontop":
        return ["1" if browser.execute_script(ON_TOP, args[0]) else "0"]
    if command == "fetched":
        return sorted(browser.execute_script(
            "return performance.getEntriesByType('resource').map(function (e) {"
            "  return e.name.slice(e.name.lastIndexOf('/') + 1); })"
            ".filter(function (n) { return /^names-/.test(n); });"))
    if command == "disabled":
        return ["1" if not browser.find_element(By.CSS_SELECTOR, args[0]).is_enabled() else "0"]
    if command == "rule":
        hit = browser.execute_script("return ordaNameMatch.matcher(arguments[0])(arguments[1]);", args[0], args[1])
        return ["1" if hit else "0"]
    if command == "url":
        return [browser.current_url]
    return page_probe.run(browser, fields)


def main():
    page_probe.serve(page_probe.chromium(sys.argv[1], sys.argv[2], True), run)


if __name__ == "__main__":
    main()
