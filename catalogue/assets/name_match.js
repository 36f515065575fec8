// What a search on the catalogue pages matches, one rule for every page:
// a query with * or ? is a file pattern read as DIR reads it in DOS ('*'
// takes the rest of the name or of the extension, '?' one character or none
// at the end of a part; without a dot PK* means PK*.*), anything else finds
// the names that contain it, in any case. Names are compared upper-cased in
// ASCII only: their other characters are bytes of the DOS code page.
var ordaNameMatch = (function () {
  'use strict';

  // (Runs of ASCII letters only: toUpperCase alone would also change the
  // code page's letters, and ß into two.)
  function upperAscii(text) {
    return text.replace(/[a-z]+/g, function (run) { return run.toUpperCase(); });
  }

  function splitName(name) {
    var dot = name.indexOf('.');
    return dot < 0 ? [name, ''] : [name.slice(0, dot), name.slice(dot + 1)];
  }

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

  function isPattern(query) { return /[*?]/.test(query); }

  // The query as DIR reads it, upper-cased: a pattern without a dot gains
  // ".*".
  function dirPattern(query) {
    var p = upperAscii(query);
    return p.indexOf('.') < 0 ? p + '.*' : p;
  }

  // A test of a name's upper-cased text (its search key), made once per
  // query.
  function keyMatcher(query) {
    if (isPattern(query)) {
      var p = splitName(dirPattern(query));
      return function (key) {
        var n = splitName(key);
        return partMatch(p[0], n[0]) && partMatch(p[1], n[1]);
      };
    }
    var part = upperAscii(query);
    return function (key) { return key.indexOf(part) >= 0; };
  }

  // A test of a name as shown.
  function matcher(query) {
    var test = keyMatcher(query);
    return function (name) { return test(upperAscii(name)); };
  }

  // The upper-cased start that every key the query matches begins with:
  // a pattern's letters before its first *, ? or dot; "" for a part of a
  // name, which may stand anywhere.
  function keyPrefix(query) {
    return isPattern(query) ? /^[^*?.]*/.exec(upperAscii(query))[0] : '';
  }

  // What a query that is a part of a name looks for in the keys; null for
  // a pattern.
  function keyPart(query) {
    return isPattern(query) ? null : upperAscii(query);
  }

  return { isPattern: isPattern, upperAscii: upperAscii, matcher: matcher, keyMatcher: keyMatcher, keyPrefix: keyPrefix, keyPart: keyPart };
})();
