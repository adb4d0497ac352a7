/* The same job in plain REXX: the first bytes and the last 128 with CHARIN. */
parse arg dir count
rates = '0 32 40 48 56 64 80 96 112 128 160 192 224 256 320 0'
sum = 0
do i = 0 to count - 1
  name = dir'/t'right(i, 5, 0)'.mp3'
  size = stream(name, 'c', 'query size')
  call stream name, 'c', 'open read'
  head = charin(name, 1, 4)
  if head == 'RIFF' then do
    riff = charin(name, 5, 512)
    at = pos('FF'x, riff)
    if at > 0 then head = substr(riff, at, 4)
  end
  bitrate = word(rates, c2d(bitand(substr(head, 3, 1), 'F0'x)) % 16 + 1)
  block = ''
  if size >= 128 then block = charin(name, size - 127, 128)
  call stream name, 'c', 'close'
  if left(block, 3) == 'TAG' then
    sum = sum + length(strip(substr(block, 4, 30), 'T', '00'x) || strip(substr(block, 34, 30), 'T', '00'x),
      || strip(substr(block, 64, 30), 'T', '00'x) || substr(block, 94, 4))
  sum = sum + bitrate
end
say sum
