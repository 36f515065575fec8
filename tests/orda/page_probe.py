"""Drives headless Chromium through a running chromedriver for the catalogue
page's browser test, and reports what the browser shows.

    page_probe.py DRIVER_URL PROFILE_DIR [--no-script]  < commands

Each line of standard input is a command, its fields separated by tabs;
each command answers with its lines on standard output, then a line ".".
The test that starts this program decides what is right: this program only
looks.

    open URL                  load the page
    type TEXT                 put TEXT into the search box as keys typed
    rows                      the visible rows: "AREA<tab>NAME" each
    count                     the text of the match count
    click SELECTOR            click the element
    match QUERY NAME          the page's matcher: 1 or 0
    text SELECTOR             an element's text content
    attr SELECTOR NAME        an element's attribute value
    data                      the names in the page's script data, one a line
    shown SELECTOR            1 when the element is displayed, else 0
    tab N                     press Tab N times: the focused element's tag,
                              id and text
    key ENTER|SPACE           press a key on the focused element
    media print|screen        show the page as for printing, or the screen
    screenshot PATH           save a PNG of the page
    phone                     show the page as a phone does: 390 x 844 CSS
                              pixels, touch, three device pixels to one
    scroll end|top            scroll the page to its end or its top
    pointer SELECTOR          move a real pointer to the element's centre and
                              click there: the element found at that point
                              and the focused element, "TAG#ID" each
    keys TEXT                 type TEXT as key presses into the focused element
    check SELECTOR            click a checkbox by its label, as a person does
    bar                       the search bar's height and the viewport's
    inview                    1 when the first visible row lies in the viewport
                              below the search bar, else 0; then its name
    wrapped                   the texts of values (cells other than
                              descriptions, headings, the bar's labels)
                              laid out on more than one line, one a line
"""
import sys

from selenium import webdriver
from selenium.webdriver.common.by import By
from selenium.webdriver.chromium.remote_connection import ChromiumRemoteConnection
from selenium.webdriver.common.keys import Keys

VISIBLE_ROWS = """
return Array.from(document.querySelectorAll('table.files tbody tr'))
  .filter(function (tr) { return tr.offsetParent !== null; })
  .map(function (tr) {
    return tr.closest('section').id + '\\t' + tr.cells[0].textContent;
  });
"""


FIRST_ROW_IN_VIEW = """
var bar = document.getElementById('search').getBoundingClientRect().bottom;
var rows = document.querySelectorAll('table.files tbody tr');
for (var i = 0; i < rows.length; ++i) {
  if (rows[i].offsetParent === null) continue;
  var r = rows[i].getBoundingClientRect();
  return [(r.top >= bar - 1 && r.bottom <= window.innerHeight + 1) ? '1' : '0', rows[i].cells[0].textContent];
}
return ['0', ''];
"""

# A value wraps when one of its text nodes is laid out on more than one
# line (between two nodes, such as a size and its unit, it may). Text that
# is only there for screen readers (a box of one pixel) does not count.
WRAPPED = """
var out = [];
var roots = document.querySelectorAll('table.files td:not(.desc), table.files th, #search label, #count');
for (var i = 0; i < roots.length; ++i) {
  var walker = document.createTreeWalker(roots[i], NodeFilter.SHOW_TEXT);
  for (var node = walker.nextNode(); node; node = walker.nextNode()) {
    if (!node.textContent.trim() || node.parentElement.getBoundingClientRect().width <= 1) continue;
    var range = document.createRange();
    range.selectNodeContents(node);
    var tops = {};
    var rects = range.getClientRects();
    for (var k = 0; k < rects.length; ++k) if (rects[k].width > 0) tops[Math.round(rects[k].top)] = true;
    if (Object.keys(tops).length > 1) out.push(node.textContent);
  }
}
return out;
"""

POINT_AND_FOCUS = """
var e = document.querySelector(arguments[0]);
var r = e.getBoundingClientRect();
var at = document.elementFromPoint(r.left + r.width / 2, r.top + r.height / 2);
function name(n) { return n ? n.tagName.toLowerCase() + '#' + n.id : 'none'; }
return [name(at), name(document.activeElement)];
"""


def chromium(driver_url, profile, script):
    options = webdriver.ChromeOptions()
    options.binary_location = "/usr/bin/chromium"
    for arg in ("--headless", "--no-sandbox", "--disable-gpu", "--disable-quic", "--no-first-run",
                "--disable-background-networking", "--disable-component-update", "--disable-sync",
                "--disable-dev-shm-usage", "--window-size=1000,800", "--user-data-dir=" + profile):
        options.add_argument(arg)
    if not script:
        options.add_experimental_option("prefs", {"profile.managed_default_content_settings.javascript": 2})
    # Chromium's own connection knows its DevTools command (for "media").
    connection = ChromiumRemoteConnection(driver_url, vendor_prefix="goog", browser_name="chrome")
    return webdriver.Remote(command_executor=connection, options=options)


def run(browser, fields):
    command, args = fields[0], fields[1:]
    if command == "open":
        browser.get(args[0])
        return []
    if command == "type":
        box = browser.find_element(By.ID, "q")
        box.clear()
        if args and args[0]:
            box.send_keys(args[0])
        else:
            # clear() sends no input event; an emptied box must show all.
            box.send_keys("x", Keys.BACKSPACE)
        return []
    if command == "rows":
        return browser.execute_script(VISIBLE_ROWS)
    if command == "count":
        return [browser.find_element(By.ID, "count").text]
    if command == "click":
        browser.find_element(By.CSS_SELECTOR, args[0]).click()
        return []
    if command == "match":
        hit = browser.execute_script("return window.ordaCatalog.matches(arguments[0], arguments[1]);",
                                     args[0], args[1])
        return ["1" if hit else "0"]
    if command == "text":
        return [browser.execute_script("return document.querySelector(arguments[0]).textContent;", args[0])]
    if command == "attr":
        return [browser.find_element(By.CSS_SELECTOR, args[0]).get_attribute(args[1])]
    if command == "data":
        return browser.execute_script(
            "var d = JSON.parse(document.getElementById('catalog-data').textContent);"
            "return [].concat.apply([], d.areas).map(function (f) { return f[0]; });")
    if command == "shown":
        found = browser.find_elements(By.CSS_SELECTOR, args[0])
        return ["1" if found and found[0].is_displayed() else "0"]
    if command == "tab":
        actions = webdriver.ActionChains(browser)
        for _ in range(int(args[0])):
            actions.send_keys(Keys.TAB)
        actions.perform()
        return [browser.execute_script(
            "var e = document.activeElement;"
            "return e.tagName.toLowerCase() + '\\t' + e.id + '\\t' + e.textContent;")]
    if command == "key":
        key = {"ENTER": Keys.ENTER, "SPACE": Keys.SPACE}[args[0]]
        webdriver.ActionChains(browser).send_keys(key).perform()
        return []
    if command == "media":
        browser.execute("executeCdpCommand", {"cmd": "Emulation.setEmulatedMedia", "params": {"media": args[0]}})
        return []
    if command == "phone":
        browser.execute("executeCdpCommand", {"cmd": "Emulation.setDeviceMetricsOverride", "params": {
            "width": 390, "height": 844, "deviceScaleFactor": 3, "mobile": True}})
        browser.execute("executeCdpCommand", {"cmd": "Emulation.setTouchEmulationEnabled",
                                              "params": {"enabled": True}})
        return []
    if command == "scroll":
        browser.execute_script("window.scrollTo(0, arguments[0] === 'end' ? document.body.scrollHeight : 0);",
                               args[0])
        return []
    if command == "pointer":
        element = browser.find_element(By.CSS_SELECTOR, args[0])
        before = browser.execute_script(POINT_AND_FOCUS, args[0])
        webdriver.ActionChains(browser).move_to_element(element).click().perform()
        after = browser.execute_script(POINT_AND_FOCUS, args[0])
        return [before[0], after[1]]
    if command == "keys":
        webdriver.ActionChains(browser).send_keys(args[0]).perform()
        return []
    if command == "check":
        browser.find_element(By.CSS_SELECTOR, "label:has(" + args[0] + ")").click()
        return []
    if command == "bar":
        return [str(x) for x in browser.execute_script(
            "return [document.getElementById('search').getBoundingClientRect().height, window.innerHeight];")]
    if command == "inview":
        return browser.execute_script(FIRST_ROW_IN_VIEW)
    if command == "wrapped":
        return browser.execute_script(WRAPPED)
    if command == "screenshot":
        browser.save_screenshot(args[0])
        return []
    raise ValueError("unknown command " + command)


def main():
    driver_url, profile = sys.argv[1], sys.argv[2]
    script = "--no-script" not in sys.argv[3:]
    serve(chromium(driver_url, profile, script), run)


def serve(browser, answer):
    """Answers each command line of standard input (tab-separated fields)
    with answer(browser, fields), each answer ended by a line ".", then
    quits the browser."""
    try:
        for line in sys.stdin:
            for reply in answer(browser, line.rstrip("\n").split("\t")):
                print(reply)
            print(".", flush=True)
    finally:
        browser.quit()


if __name__ == "__main__":
    main()
