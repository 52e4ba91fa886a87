// Both directions of a translation's line map, built once in the worker:
// each script line's source line, and for each source line the script lines
// it became, as flat arrays (a Map of arrays for a million lines costs the
// page's thread too long).

/// {scripttosource, first, scriptlines}: scripttosource[n - 1] is script line
/// n's source line; the script lines of source line s are
/// scriptlines[first[s]] up to scriptlines[first[s + 1]], in order.
export function bothways(scripttosource) {
  let last = 0;
  for (const source of scripttosource) last = Math.max(last, source);
  const first = new Int32Array(last + 2);
  for (const source of scripttosource) first[source + 1] += 1;
  for (let s = 1; s < first.length; s += 1) first[s] += first[s - 1];
  const scriptlines = new Int32Array(scripttosource.length);
  const filled = first.slice(0, last + 1);
  scripttosource.forEach((source, index) => {
    scriptlines[filled[source]++] = index + 1;
  });
  return { scripttosource, first, scriptlines };
}

/// The script lines of a source line.
export function scriptlinesof(map, source) {
  if (source < 0 || source + 1 >= map.first.length) return [];
  return Array.from(map.scriptlines.subarray(map.first[source], map.first[source + 1]));
}
