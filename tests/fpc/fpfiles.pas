{ Files through the System unit: a text file written and appended to, read back as an
  untyped file with BlockRead, its size, a seek and a BlockWrite, a rename and an erase; a
  typed file written, read at a seek and cut by Truncate.
  Each step prints IOResult, so that a wrong answer shows where it went wrong. }
program fpfiles;
{$I-}
var
  t: text;
  f: file;
  buf: array[0..63] of char;
  n: word;
  i: integer;
  line: string;
  nums: file of longint;
  v: longint;

{ IOResult is taken first: while an error is pending, Write does nothing. }
procedure step(const what: string);
var
  r: word;
begin
  r := IOResult;
  WriteLn(what, ': ', r);
end;

begin
  Assign(t, 'NEW.TXT');
  Rewrite(t);
  step('rewrite');
  WriteLn(t, 'hello, world');
  Close(t);
  Append(t);
  step('append');
  WriteLn(t, 'again');
  Close(t);
  Reset(t);
  ReadLn(t, line);
  step('readln');
  WriteLn('[', line, ']');
  Close(t);

  Assign(f, 'NEW.TXT');
  Reset(f, 1);
  step('reset');
  WriteLn('size ', FileSize(f));
  BlockRead(f, buf, SizeOf(buf), n);
  step('blockread');
  Write('read ', n, ' [');
  for i := 0 to n - 1 do
    if buf[i] >= ' ' then Write(buf[i]) else Write('.');
  WriteLn(']');
  Seek(f, 7);
  buf[0] := 'W';
  BlockWrite(f, buf, 1, n);
  step('blockwrite');
  Close(f);
  Rename(f, 'MOVED.TXT');
  step('rename');

  Assign(f, 'GONE.TXT');
  Erase(f);
  step('erase');

  Assign(nums, 'NUMS.DAT');
  Rewrite(nums);
  for v := 1 to 3 do
    Write(nums, v * 100000);
  Seek(nums, 1);
  Read(nums, v);
  WriteLn('record 1: ', v, ', at ', FilePos(nums));
  Truncate(nums);
  step('truncate');
  WriteLn('records ', FileSize(nums));
  Close(nums);
end.
