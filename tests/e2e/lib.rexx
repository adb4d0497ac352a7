
/* ---- appended to every end-to-end script by run.sh ---- */

/* check actual, expected: one comparison, byte for byte */
check:
  parse arg snt.actual, snt.expected
  snt.checks = snt.checks + 1
  if snt.actual == snt.expected then return
  snt.failed = snt.failed + 1
  say 'FAIL line' sigl':' strip(sourceline(sigl))
  say '  got      ['snt.actual'] (x'c2x(snt.actual)')'
  say '  expected ['snt.expected'] (x'c2x(snt.expected)')'
  return

/* try(expression): its value, or 'ERROR n' when the call fails with error n */
try:
  signal on syntax name snt.tryFailed
  interpret 'snt.tryResult =' arg(1)
  signal off syntax
  return snt.tryResult
snt.tryFailed:
  return 'ERROR' rc

/* Writes bytes to a new file, replacing any old one. */
writeFile: procedure
  parse arg name, bytes
  call stream name, 'c', 'open write replace'
  call charout name, bytes
  call stream name, 'c', 'close'
  return

readFile: procedure
  parse arg name
  size = stream(name, 'c', 'query size')
  call stream name, 'c', 'open read'
  bytes = charin(name, 1, size)
  call stream name, 'c', 'close'
  return bytes

finish:
  say snt.checks - snt.failed 'passed,' snt.failed 'failed'
  exit snt.failed > 0

/* The line of `text` that holds `needle`. */
lineWith: procedure
  parse arg text, needle
  at = pos(needle, text)
  if at = 0 then return ''
  start = lastpos('0a'x, text, at) + 1
  parse value substr(text, start) with line '0a'x
  return line

countOf: procedure
  parse arg needle, haystack
  n = 0; at = pos(needle, haystack)
  do while at > 0
    n = n + 1; at = pos(needle, haystack, at + 1)
  end
  return n
