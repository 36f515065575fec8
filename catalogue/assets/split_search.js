// The index page of a split catalogue: one search over every area. The
// names of all areas are in shard files beside the page, sorted by their
// upper-cased text; a search fetches only the shards it needs (those a
// pattern's first letters can fall in; all of them, in order, for a part of
// a name), keeps them for the next one, and shows the matches of each
// shard as soon as it has arrived, each linked to its row on its area's
// page. Browsers do not let a page opened as a file fetch files, so there
// the box says that it needs a web server; the area links work anyway.
(function () {
  'use strict';

  var form = document.getElementById('search');
  var island = document.getElementById('name-index');
  if (!form || !island || typeof ordaNameMatch === 'undefined') return;
  // index.shards[i] is [file, first key]; index.files counts the names.
  var index = JSON.parse(island.textContent);
  var input = document.getElementById('q');
  var count = document.getElementById('count');
  var list = document.getElementById('results');
  var SHOWN = 100;  // results shown at most
  var AHEAD = 6;    // shards fetched at once (what a browser asks of one server)

  form.addEventListener('submit', function (e) { e.preventDefault(); });
  form.hidden = false;
  if (location.protocol === 'file:') {
    input.disabled = true;
    count.textContent = 'Searching every area needs the pages served by a web server: opened as files, ' +
                        'choose an area below and search it there.';
    return;
  }

  function plural(n) { return n === 1 ? ' file' : ' files'; }

  // Shard i's text, fetched once, and read (once a search comes to it, so
  // that shards arriving ahead do not hold up drawing the results before
  // them) into its names block, the same upper-cased (the keys), where each
  // line starts, and its areas, split only when a result needs them. A
  // part of a name is looked for in the whole block at once.
  var fetched = [], read = [];
  function fetchShard(i) {
    if (!fetched[i]) {
      fetched[i] = fetch(index.shards[i][0]).then(function (response) {
        if (!response.ok) throw new Error(response.status);
        return response.text();
      });
      fetched[i].catch(function () { fetched[i] = null; });
    }
    return fetched[i];
  }

  function Shard(text) {
    // A marker line, the names a line each, an empty line, their areas.
    var start = text.indexOf('\n') + 1;
    var end = text.indexOf('\n\n', start) + 1;
    this.names = text.slice(start, end);
    this.keys = ordaNameMatch.upperAscii(this.names);
    this.areaText = text.slice(end + 1);
    this.areas = null;
    var starts = [0];
    for (var at = this.names.indexOf('\n'); at >= 0 && at + 1 < this.names.length; at = this.names.indexOf('\n', at + 1))
      starts.push(at + 1);
    starts.push(this.names.length);  // one past the last line's end
    this.starts = starts;
    this.lines = starts.length - 1;
  }
  Shard.prototype.key = function (line) {
    return this.keys.slice(this.starts[line], this.starts[line + 1] - 1);
  };
  Shard.prototype.name = function (line) {
    return this.names.slice(this.starts[line], this.starts[line + 1] - 1);
  };
  Shard.prototype.area = function (line) {
    if (!this.areas) this.areas = this.areaText.trim().split(' ');
    return +this.areas[line];
  };
  // The line that holds offset `at` of the block.
  Shard.prototype.lineAt = function (at) {
    var lo = 0, hi = this.lines - 1;
    while (lo < hi) {
      var mid = (lo + hi + 1) >> 1;
      if (this.starts[mid] <= at) lo = mid;
      else hi = mid - 1;
    }
    return lo;
  };
  // The first line whose key can begin with `prefix`.
  Shard.prototype.firstAt = function (prefix) {
    var lo = 0, hi = this.lines;
    while (lo < hi) {
      var mid = (lo + hi) >> 1;
      if (this.key(mid) < prefix) lo = mid + 1;
      else hi = mid;
    }
    return lo;
  };
  // Calls hit(line) for each line the query matches, in order.
  Shard.prototype.scan = function (query, hit) {
    var part = ordaNameMatch.keyPart(query);
    if (part !== null) {
      for (var at = this.keys.indexOf(part); at >= 0;) {
        var line = this.lineAt(at);
        hit(line);
        at = this.keys.indexOf(part, this.starts[line + 1]);
      }
      return;
    }
    var test = ordaNameMatch.keyMatcher(query);
    var prefix = ordaNameMatch.keyPrefix(query);
    for (var l = prefix === '' ? 0 : this.firstAt(prefix); l < this.lines; ++l) {
      var key = this.key(l);
      if (prefix !== '' && key.lastIndexOf(prefix, 0) !== 0) break;
      if (test(key)) hit(l);
    }
  };

  function readShard(i, text) {
    if (!read[i]) read[i] = new Shard(text);
    return read[i];
  }

  // The shards whose keys can begin with `prefix`: shard i holds the keys
  // from its first up to the next shard's first.
  function shardsFor(prefix) {
    var wanted = [];
    for (var i = 0; i < index.shards.length; ++i) {
      var next = i + 1 < index.shards.length ? index.shards[i + 1][1] : null;
      if (prefix !== '' && index.shards[i][1] > prefix && index.shards[i][1].lastIndexOf(prefix, 0) !== 0) break;
      if (next === null || next >= prefix) wanted.push(i);
    }
    return wanted;
  }

  var areaLinks = null;
  function areaLink(area) {
    if (!areaLinks) areaLinks = document.querySelectorAll('nav li > a');
    return areaLinks[area];
  }

  function row(name, area) {
    var link = areaLink(area);
    var li = document.createElement('li');
    var a = document.createElement('a');
    a.href = link.getAttribute('href') + '#' + encodeURIComponent(name);
    a.textContent = name;
    li.appendChild(a);
    li.appendChild(document.createTextNode(' in ' + link.textContent));
    return li;
  }

  var search = 0;  // the newest search; older ones stop at their next step

  function run() {
    var query = input.value.trim();
    var mine = ++search;
    list.textContent = '';
    list.hidden = true;
    if (query === '') {
      count.textContent = index.files + plural(index.files) + ' in every area';
      return;
    }
    var wanted = shardsFor(ordaNameMatch.keyPrefix(query));
    var found = 0;
    count.textContent = 'Searching\u2026';

    function step(k) {
      if (mine !== search) return;
      if (k === wanted.length) {
        count.textContent = found === 0 ? 'No file matches'
          : found + ' of ' + index.files + plural(index.files) + ' match' +
            (found > SHOWN ? '; the first ' + SHOWN + ' are shown' : '');
        return;
      }
      // A few shards ahead are on their way while this one is read; a
      // newer search stops asking for more, so its own come next.
      var current = fetchShard(wanted[k]);
      for (var ahead = k + 1; ahead < Math.min(wanted.length, k + AHEAD); ++ahead) fetchShard(wanted[ahead]);
      current.then(function (text) {
        if (mine !== search) return;
        var s = readShard(wanted[k], text);
        var fragment = document.createDocumentFragment();
        s.scan(query, function (line) {
          if (++found <= SHOWN) fragment.appendChild(row(s.name(line), s.area(line)));
        });
        if (k + 1 < wanted.length) count.textContent = found + plural(found) + ' found, searching\u2026';
        if (!fragment.firstChild) {
          step(k + 1);
          return;
        }
        list.appendChild(fragment);
        list.hidden = false;
        // New rows are drawn before the next shard is read.
        requestAnimationFrame(function () { setTimeout(step, 0, k + 1); });
      }, function () {
        if (mine === search)
          count.textContent = 'The name index could not be read (the catalogue may have been renewed: ' +
                              'reload the page).';
      });
    }
    step(0);
  }

  input.addEventListener('input', run);
  run();  // a browser may have kept the last query in the box
})();
