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
  var AHEAD = 4;    // shards fetched at once

  form.addEventListener('submit', function (e) { e.preventDefault(); });
  form.hidden = false;
  if (location.protocol === 'file:') {
    input.disabled = true;
    count.textContent = 'Searching every area needs the pages served by a web server: opened as files, ' +
                        'choose an area below and search it there.';
    return;
  }

  function plural(n) { return n === 1 ? ' file' : ' files'; }

  // Shard i as {keys, names, areas}, fetched once.
  var loaded = [];
  function shard(i) {
    if (!loaded[i]) {
      loaded[i] = fetch(index.shards[i][0]).then(function (response) {
        if (!response.ok) throw new Error(response.status);
        return response.text();
      }).then(function (text) {
        var lines = text.split('\n');
        var s = { keys: [], names: [], areas: [] };
        for (var l = 1; l < lines.length; ++l) {
          var tab = lines[l].lastIndexOf('\t');
          if (tab < 0) continue;
          var name = lines[l].slice(0, tab);
          s.names.push(name);
          s.keys.push(/[a-z]/.test(name) ? ordaNameMatch.upperAscii(name) : name);
          s.areas.push(+lines[l].slice(tab + 1));
        }
        return s;
      });
      loaded[i].catch(function () { loaded[i] = null; });
    }
    return loaded[i];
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

  // The first row of keys that can begin with `prefix` (binary search).
  function firstAt(keys, prefix) {
    var lo = 0, hi = keys.length;
    while (lo < hi) {
      var mid = (lo + hi) >> 1;
      if (keys[mid] < prefix) lo = mid + 1;
      else hi = mid;
    }
    return lo;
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
    var test = ordaNameMatch.keyMatcher(query);
    var prefix = ordaNameMatch.keyPrefix(query);
    var wanted = shardsFor(prefix);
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
      for (var ahead = k + 1; ahead < Math.min(wanted.length, k + AHEAD); ++ahead) shard(wanted[ahead]);
      shard(wanted[k]).then(function (s) {
        if (mine !== search) return;
        var fragment = document.createDocumentFragment();
        var r = prefix === '' ? 0 : firstAt(s.keys, prefix);
        for (; r < s.keys.length; ++r) {
          var key = s.keys[r];
          if (prefix !== '' && key.lastIndexOf(prefix, 0) !== 0) break;
          if (!test(key)) continue;
          if (++found <= SHOWN) fragment.appendChild(row(s.names[r], s.areas[r]));
        }
        if (fragment.firstChild) {
          list.appendChild(fragment);
          list.hidden = false;
        }
        if (k + 1 < wanted.length) count.textContent = found + plural(found) + ' found, searching\u2026';
        step(k + 1);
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
