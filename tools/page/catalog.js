// The catalogue page's search and sorting. The page is whole without this
// script: it shows the search box, hides the rows whose names do not match
// what the visitor types, counts the matches, and turns the column headings
// into sort buttons.
(function () {
  'use strict';

  // File names are compared upper-cased in ASCII only, as the tool compares
  // them: a name's other characters are bytes of the DOS code page.
  function upperAscii(text) {
    return text.replace(/[a-z]/g, function (c) { return c.toUpperCase(); });
  }

  function splitName(name) {
    var dot = name.indexOf('.');
    return dot < 0 ? [name, ''] : [name.slice(0, dot), name.slice(dot + 1)];
  }

  // One part (name or extension): '*' matches the rest, '?' one character
  // or the end.
  function partMatch(pattern, text) {
    var i = 0;
    for (; i < pattern.length; ++i) {
      var p = pattern.charAt(i);
      if (p === '*') return true;
      if (i >= text.length) {
        if (p !== '?') return false;
        continue;
      }
      if (p !== '?' && p !== text.charAt(i)) return false;
    }
    return i >= text.length;
  }

  // What the search box means, made once per query: a DOS pattern when it
  // holds * or ? (without a dot it matches only names without an
  // extension), else a part of the name in any case.
  function matcher(query) {
    if (/[*?]/.test(query)) {
      var p = splitName(upperAscii(query));
      return function (name) {
        var n = splitName(upperAscii(name));
        return partMatch(p[0], n[0]) && partMatch(p[1], n[1]);
      };
    }
    var part = query.toLowerCase();
    return function (name) { return name.toLowerCase().indexOf(part) >= 0; };
  }

  function matches(query, name) { return matcher(query)(name); }

  window.ordaCatalog = { matches: matches };

  var island = document.getElementById('catalog-data');
  var form = document.getElementById('search');
  if (!island || !form) return;
  // data.areas[t][r] is [name, size, date key] of row r of the t-th table.
  var data = JSON.parse(island.textContent);
  var input = document.getElementById('q');
  var count = document.getElementById('count');
  var tables = document.querySelectorAll('table.files');
  var areas = [];
  var total = 0;
  for (var t = 0; t < tables.length; ++t) {
    var body = tables[t].tBodies[0];
    var rows = [];
    for (var r = 0; r < body.rows.length; ++r) {
      var f = data.areas[t][r];
      rows.push({ tr: body.rows[r], name: f[0], size: f[1], date: f[2], order: r });
    }
    areas.push({ section: tables[t].parentNode, body: body, rows: rows });
    total += rows.length;
  }

  function plural(n) { return n === 1 ? ' file' : ' files'; }

  function filter() {
    var query = input.value.trim();
    var test = matcher(query);
    var shown = 0;
    for (var a = 0; a < areas.length; ++a) {
      var inArea = 0;
      var rows = areas[a].rows;
      for (var r = 0; r < rows.length; ++r) {
        var on = query === '' || test(rows[r].name);
        if (rows[r].tr.hidden === on) rows[r].tr.hidden = !on;
        if (on) ++inArea;
      }
      areas[a].section.hidden = inArea === 0;
      shown += inArea;
    }
    count.textContent = query === '' ? total + plural(total)
                                     : shown + ' of ' + total + plural(total) + ' match';
  }

  form.addEventListener('submit', function (e) { e.preventDefault(); });
  input.addEventListener('input', filter);
  form.hidden = false;
  filter();  // a browser may have kept the last query in the box

  // Sorting: the page comes sorted by name; ties keep that order.
  var orders = {
    name: function (a, b) { return a.order - b.order; },
    size: function (a, b) { return a.size - b.size || a.order - b.order; },
    date: function (a, b) { return a.date - b.date || a.order - b.order; }
  };
  var sorted = { key: 'name', ascending: true };

  function sortBy(key) {
    var ascending = sorted.key === key ? !sorted.ascending : true;
    sorted = { key: key, ascending: ascending };
    for (var a = 0; a < areas.length; ++a) {
      var rows = areas[a].rows.slice().sort(orders[key]);
      if (!ascending) rows.reverse();
      var fragment = document.createDocumentFragment();
      for (var r = 0; r < rows.length; ++r) fragment.appendChild(rows[r].tr);
      areas[a].body.appendChild(fragment);
    }
    var headings = document.querySelectorAll('th[data-sort]');
    for (var h = 0; h < headings.length; ++h) {
      if (headings[h].getAttribute('data-sort') === key)
        headings[h].setAttribute('aria-sort', ascending ? 'ascending' : 'descending');
      else
        headings[h].removeAttribute('aria-sort');
    }
  }

  var sortable = document.querySelectorAll('th[data-sort]');
  for (var s = 0; s < sortable.length; ++s) {
    var th = sortable[s];
    var button = document.createElement('button');
    button.type = 'button';
    button.title = 'Sort by ' + th.textContent.toLowerCase();
    while (th.firstChild) button.appendChild(th.firstChild);
    th.appendChild(button);
    button.addEventListener('click', sortBy.bind(null, th.getAttribute('data-sort')));
  }
})();
