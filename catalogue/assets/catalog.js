// The catalogue page's search and sorting. The page is whole without this
// script: it shows the search bar, hides the rows that do not match what the
// visitor types (and the areas left without a match), brings the first
// match into view, counts the matches, offers the new files alone, newest
// first, and turns the column headings into sort buttons.
(function () {
  'use strict';

  // Names match by the rule every catalogue page shares (name_match.js,
  // placed before this script).
  var rule = window.ordaNameMatch;

  function matches(query, name) { return rule.matcher(query)(name); }

  window.ordaCatalog = { matches: matches };

  var island = document.getElementById('catalog-data');
  var form = document.getElementById('search');
  if (!island || !form) return;
  // data.areas[t][r] is [name, size, date key, new] of row r of the t-th
  // table.
  var data = JSON.parse(island.textContent);
  var input = document.getElementById('q');
  var count = document.getElementById('count');
  var help = document.getElementById('search-help');
  var inDescriptions = document.getElementById('in-desc');
  var newOnly = document.getElementById('new-only');
  var tables = document.querySelectorAll('table.files');
  var areas = [];
  var total = 0;
  var navItems = {};
  var links = document.querySelectorAll('nav li > a[href^="#area-"]');
  for (var l = 0; l < links.length; ++l) navItems[links[l].getAttribute('href').slice(1)] = links[l].parentNode;
  for (var t = 0; t < tables.length; ++t) {
    var body = tables[t].tBodies[0];
    var rows = [];
    for (var r = 0; r < body.rows.length; ++r) {
      var f = data.areas[t][r];
      rows.push({ tr: body.rows[r], name: f[0], size: f[1], date: f[2], fresh: f[3] === 1, order: r, desc: null });
    }
    var section = tables[t].parentNode;
    areas.push({ section: section, nav: navItems[section.id], body: body, rows: rows });
    total += rows.length;
  }

  // A row's description in lower case, read from its cell when first
  // searched.
  function description(row) {
    if (row.desc === null) {
      var cell = row.tr.querySelector('td.desc');
      row.desc = cell ? cell.textContent.toLowerCase() : '';
    }
    return row.desc;
  }

  // A count as the page writes it: 1,200 files.
  function files(n) { return n.toLocaleString('en-US') + (n === 1 ? ' file' : ' files'); }

  // Brings the first shown row into view below the sticky bar, when it is
  // not in view already.
  function showFirst(first) {
    var bar = form.getBoundingClientRect().bottom;
    var top = first.section.getBoundingClientRect().top;
    var rowTop = first.row.tr.getBoundingClientRect().top;
    if (rowTop >= bar && rowTop < window.innerHeight - 40) return;
    window.scrollTo(0, window.pageYOffset + top - bar - 8);
  }

  function filter() {
    var query = input.value.trim();
    var test = rule.matcher(query);
    var words = !rule.isPattern(query) && inDescriptions && inDescriptions.checked ? query.toLowerCase() : null;
    var onlyNew = newOnly && newOnly.checked;
    var shown = 0;
    var first = null;
    for (var a = 0; a < areas.length; ++a) {
      var inArea = 0;
      var rows = areas[a].rows;
      for (var r = 0; r < rows.length; ++r) {
        var row = rows[r];
        var on = (query === '' || test(row.name) || (words !== null && description(row).indexOf(words) >= 0)) &&
                 (!onlyNew || row.fresh);
        if (row.tr.hidden === on) row.tr.hidden = !on;
        if (on) ++inArea;
      }
      areas[a].section.hidden = inArea === 0;
      if (areas[a].nav) areas[a].nav.hidden = inArea === 0;
      if (inArea > 0 && first === null) first = areas[a];
      shown += inArea;
    }
    var what = onlyNew ? ' new' : '';
    count.textContent = query === '' && !onlyNew ? files(total)
                                                 : shown.toLocaleString('en-US') + what + ' of ' + files(total) + ' match';
    if (first !== null && (query !== '' || onlyNew)) {
      var rowsOf = first.body.rows;
      for (var i = 0; i < rowsOf.length; ++i) {
        if (!rowsOf[i].hidden) {
          showFirst({ section: first.section, row: { tr: rowsOf[i] } });
          break;
        }
      }
    }
  }

  form.addEventListener('submit', function (e) { e.preventDefault(); });
  input.addEventListener('input', filter);
  if (inDescriptions) inDescriptions.addEventListener('change', filter);
  form.hidden = false;
  help.hidden = false;

  // Sorting: the page comes sorted by name; ties keep that order.
  var orders = {
    name: function (a, b) { return a.order - b.order; },
    size: function (a, b) { return a.size - b.size || a.order - b.order; },
    date: function (a, b) { return a.date - b.date || a.order - b.order; }
  };
  var sorted = { key: 'name', ascending: true };

  function sortBy(key, ascending) {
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
    button.addEventListener('click', function (key) {
      sortBy(key, sorted.key === key ? !sorted.ascending : true);
    }.bind(null, th.getAttribute('data-sort')));
  }

  // The new files alone come newest first; all files again by name.
  if (newOnly) {
    newOnly.addEventListener('change', function () {
      sortBy(newOnly.checked ? 'date' : 'name', !newOnly.checked);
      filter();
    });
    if (newOnly.checked) sortBy('date', false);
  }
  filter();  // a browser may have kept the last query in the box
})();
