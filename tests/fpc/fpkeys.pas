{ Keys through the Crt unit: KeyPressed polled until a key comes, ReadKey's codes (0 then the
  scan code for an extended key) printed until q. }
program fpkeys;
uses Crt;
var
  c: char;
  polls: longint;
begin
  WriteLn('ready');
  repeat
    polls := 0;
    while not KeyPressed do
      Inc(polls);
    c := ReadKey;
    if c = #0 then
      WriteLn('key 0 ', Ord(ReadKey))
    else
      WriteLn('key ', Ord(c));
  until c = 'q';
end.
